// The gradient of the correction that a restricted open shell (half-electron) or a CI adds to
// the SCF energy, for the gradient of the energy the job reports. The half-electron correction's
// and a CI state's come from the orbital response behind the seams; the SCF takes it from
// differences at displaced geometries here only for the jobs those do not cover.
#pragma once
#include <functional>
#include <vector>

// Whether the job's energy carries a correction that is not stationary in the orbitals: a CI, or
// the half-electron correction of a restricted open shell.
bool CorrectionIsNonVariational();

// The derivative of the correction with respect to the working coordinates of the node's task
// positions (3 per position, position - iatbegin; capping atoms zero), in the gradient's unit
// before the conversion to kcal (eV/A for the NDDO family, hartree/bohr for CNDO/INDO/ZINDO).
// Call after the SCF has converged at the working geometry and before its correction is formed:
// it runs displaced SCFs and leaves the densities, orbitals and integrals of that geometry.
// allConverged is false when a displaced SCF did not converge.
std::vector<double> CorrectionGradient(bool *allConverged);

// value() with each working coordinate of the node's task positions (3 per position, as
// CorrectionGradient; capping atoms 0) moved by +h and by -h (working unit), the atom put back
// after each pair.
struct DisplacedValues {
  std::vector<double> plus, minus;
};
DisplacedValues ValuesAtDisplacements(double h, const std::function<double()> &value);

// Sets working coordinate `axis` (0-2) of atom `number` (1-based) to value, in both stores the
// SCF reads.
void MoveAtom(int number, int axis, double value);

// gradient += correction, entry by entry.
void AddCorrectionGradient(const std::vector<double> &correction);

// Energy-only SCFs: while one of these lives, an SCF leaves the correction's part out of its
// gradient (its differences cost six SCFs per atom). For the searches that read only energies;
// the gradient in hand then lacks the correction until a full SCF at the same geometry.
class EnergyOnlyScf {
 public:
  EnergyOnlyScf();
  ~EnergyOnlyScf();
  EnergyOnlyScf(const EnergyOnlyScf &) = delete;
  EnergyOnlyScf &operator=(const EnergyOnlyScf &) = delete;

 private:
  bool before_;
};
bool EnergyOnly();

// Whether the last SCF was energy-only with a correction, so that its gradient is incomplete.
bool GradientLacksCorrection();
void SetGradientLacksCorrection(bool lacks);
