// Dipole moment of the quantum region (Debye): a point-charge term from the net atomic charges
// about fMassCenter and the one-centre sp and pd hybrid terms of the density, kept in Dipole and
// in the results record.
#pragma once

// Origin of the point-charge term: the centre of mass of the quantum atoms for a charged
// molecule, the coordinate origin for a neutral one; unchanged with fewer than two atoms.
void MassCenter();

// Fills Dipole and the dipole fields of ComResults from the total density (column-major,
// column stride `stride`) and the net charges in the atom records. Does nothing with fewer than
// two quantum atoms.
void FormDipoleMoments(const double *density, int stride);
