// The SCF's status line of each cycle and its matrix print-outs.
#pragma once

// One status line for cycle `iteration` with the energy change diff (kcal/mol), in the form of
// the task's calculation type.
void StatusMessage(int iteration, double diff);

// Matrix print-outs by PrintLevel: kind 0 core Hamiltonian, 1 and 2 the alpha and beta Fock
// matrices, 3 and 4 the alpha and beta orbitals and densities; final 1 after the loop.
void LogMessage(const double *H, const double *F, const double *C, const double *P, const double *energies, int kind,
                int final);
