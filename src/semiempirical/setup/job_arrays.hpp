// The per-job arrays that the set-up sizes and allocates for the SCF and its followers, with
// their sizes. Shapes (T = TotalOrbitals, L = LocalOrbitals, V = myjob->vaoff, A = MaxLocalAtoms,
// N = natoms): matrices are row-major slabs, element (a, b) at a * T + b.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

// Sizes.
inline int32_t ResultBuffer = 0;   // entries of each orbital-results array: T (RHF) or 2T (UHF)
inline int32_t CoulombBuffer = 0;  // doubles of the two-electron store g
inline int32_t IndexBuffer = 0;    // entries of indexg: A x S (NDDO family), 0 otherwise
inline int32_t BufferSize = 0;     // bytes of the node exchange buffer outbuffer (in the SCF's scratch)

inline std::vector<double> spCharge, dCharge;  // A each (NDDO family): per local atom s/p and d charges
inline std::vector<double> hdiag;              // L (CNDO/INDO/ZINDO): core Hamiltonian diagonal
inline std::vector<double> fa, ca;             // V x T each: alpha Fock matrix, coefficients
inline std::vector<double> fockov;             // min(V x T, T/2 x (T - T/2)): occupied-empty Fock block
inline std::vector<double> fb, cb;             // V x T each (UHF)
inline std::vector<double> eigena, seigena;    // T each: alpha orbital energies, plain and shifted
inline std::vector<double> eigenb, seigenb;    // T each (UHF)
inline std::vector<double> s, pa, ptot, paold1;  // L x T each (L > 0)
inline std::vector<double> paold2;             // L
inline std::vector<double> fockvo;             // T
inline std::vector<double> fppfa, focka;       // 5 x T (T + 1) / 2 each (DIIS, packed triangles)
inline std::vector<double> pb, pbold1;         // L x T each (UHF; pb also for an RHF CI)
inline std::vector<double> pbold2;             // L (UHF)
inline std::vector<double> fppfb, fockb;       // 5 x T (T + 1) / 2 each (UHF with DIIS)
inline std::vector<double> datom;              // N x 3: working coordinates (bohr for codes 1, 2, 8, 9; else A)
inline std::vector<double> w0, w1, w2, w3, w4; // T each: work vectors of the eigen-solver

// The header of the node exchange buffer of the NDDO family and MINDO/3 (BufferSize bytes, held
// by the Fock build in the SCF's scratch).
struct ExchangeHeader {
  int32_t atbegin = 0;  // first node position (1-based)
  int32_t atend = 0;    // last node position
  int32_t nindex = 0;   // first orbital of the node (1-based)
  int32_t nm = 0;       // orbital columns of the node
};
inline constexpr int kExchangeHeaderBytes = 16;

// Two-electron store size of the NDDO family for S quantum atoms of which n have p orbitals
// (d atoms included) and c a d block; wide enough to hold the 64-bit result.
long long NddoCoulombBufferSize(long long S, long long n, long long c);

inline void ResetJobArrays() {
  ResultBuffer = CoulombBuffer = IndexBuffer = BufferSize = 0;
  for (std::vector<double> *v : {&spCharge, &dCharge, &hdiag, &fa, &ca, &fockov, &fb, &cb, &eigena, &seigena,
                                 &eigenb, &seigenb, &s, &pa, &ptot, &paold1, &paold2, &fockvo, &fppfa, &focka, &pb,
                                 &pbold1, &pbold2, &fppfb, &fockb, &datom, &w0, &w1, &w2, &w3, &w4})
    *v = {};
}
