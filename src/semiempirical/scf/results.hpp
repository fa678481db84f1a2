// The results of an SCF: populations, net charges and spins, the energies in kcal/mol, the
// gradient in kcal/(mol length) with the field and restraint terms, the results record and, on
// the last SCF of a task, the report in the log.
#pragma once
#include "semiempirical/frame/printout.hpp"

// ptot, pa, pb: the densities of the SCF; electronic and coreCore: its energies in the method's
// unit (eV for the NDDO family, hartree for CNDO/INDO/ZINDO). The gradient of the geometry is in
// `gradient`, the orbital energies in the orbital results. The last argument is not read.
void FormResults(const double *ptot, const double *pa, const double *pb, double electronic, double coreCore, int T);

// flag non-zero: adds the energy of the electron dipole in the applied fields to *energy; zero:
// forms the orbital populations when none are formed yet, the atoms' electron populations and
// adds their dipole to the point-charge row of Dipole. No task calls it.
void UpdateENtotal(double *energy, int flag);

// The label of a basis orbital for the print-outs: owner atom, orbital type, element.
OrbitalLabel ScfOrbitalLabel(int orbital);
// Points the print-out context at the job's orbital data.
void PreparePrintContext();
