// Matrix and vector print-outs into the log: columns of numbers in blocks of six (five for the
// orbital tables), through Log with the formats of the message table or through LogPrint.
// Matrices and coefficient sets are column-major: element (i, j) of a matrix with R rows is
// entry i + j*R.
#pragma once
#include <cstdint>

// The label of one basis orbital: its atom's 1-based molecule index, its orbital-type name
// ("  S", " Px", ... "Dxy", printed with %.3s) and its atom's element symbol (printed %.2s).
struct OrbitalLabel {
  int atom = 0;
  const char *type = "";
  const char *element = "";
};

// What the print-outs read of the job, filled by the set-up, the SCF and the CI as their data
// come into being. Pointers that are none leave their lines empty or zero.
struct PrintContext {
  int method = 0;         // method code of the job: chooses the energy-unit label
  int nHFMethod = 0;      // 1: unrestricted (alpha and beta orbital sets)
  int TotalOrbitals = 0;  // T: the beta positions of `order` start at T
  const int32_t *order = nullptr;  // position -> storage index of an orbital (0-based; 2T for UHF)
  int OrbsSymmetry = 0;            // orbital symmetry labels are available
  const int32_t *symnumbers = nullptr;  // per position: running number in its representation
  const char *labels = nullptr;         // per position: 4-character symmetry label
  // Label of a 0-based basis orbital.
  OrbitalLabel (*LabelOf)(int orbital) = nullptr;
  // Microstate CI: open-shell count, occupied orbitals in the CI, the spin-up and spin-down
  // occupation rows (n integers per microstate), and the number of CI states (m of myjob).
  int NumOpenShell = 0;
  int nCIOccupied = 0;
  const int32_t *CImicroa = nullptr;
  const int32_t *CImicrob = nullptr;
  int nCIStates = 0;
  // Added to the ids of the matrix and eigenvector rows (0x3390 to 0x3620) for a program whose
  // message table holds those texts under other ids (the extended-Hueckel back end: -0x200).
  int idShift = 0;
};
inline PrintContext gPrint;

// "(a.u.)" for the CNDO/INDO/ZINDO family (method codes 1, 2, 8, 9), " (eV) " otherwise.
const char *InterUnitLabel(int method);

// Any column-major matrix, six columns per line (ids 0x33e0, then 0x3390 + 0x10(k - 1) for the
// last k columns), an empty line after each full block when logging.
void PrintMatrix(const double *values, int rows, int columns);
// The last, partial group of rest (1 to 4) per-orbital values after groups groups of five.
void RestDensityPrintOut(const double *values, int groups, int rest);
// The last, partial group of rest (1 to 4) orbital energies with their symmetry labels
// (4 characters each) and numbers.
void RestEigenPrintOut(const double *energies, const char *labels, const int32_t *symnumbers, int groups,
                       int rest);
// Orbital coefficients: rows basis orbitals, columns orbitals printed; kind 1 ordinary (RHF)
// or alpha orbitals, any other kind beta (UHF) or natural orbitals (RHF).
void PrintCoeffiMatrix(const double *vectors, const double *energies, int rows, int columns, int kind);
// Labelled orbital matrix: kind 0 core Hamiltonian, 1 Fock or alpha Fock, 2 beta Fock,
// 3 density or alpha density, 4 beta density.
// The matrix in blocks of six columns, each block under a header line with the orbital labels of
// its columns and each row led by the label of its orbital.
void PrintLabelledMatrix(const double *matrix, int rows, int columns);
void PrintHaFoDeMatrix(const double *matrix, int rows, int columns, int kind);
// count microstates over n active orbitals (only the title unless n is 1 to 20).
void PrintMicroStates(int n, int count);
// CI eigenvectors over n configurations; state p is column map[p] of vectors.
void PrintCIVectors(const double *vectors, const double *energies, const int32_t *map, int n);
