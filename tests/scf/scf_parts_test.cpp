// Smaller parts of the SCF on hand-made states: the first-cycle perturbation of the Fock
// matrix, the local energy, the status line, the half-electron formula and the dipole origin.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "scf_fixture.hpp"
#include "lib/commun/serial/link.hpp"
#include "semiempirical/frame/printout.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/scf/dipole.hpp"
#include "semiempirical/scf/half_electron.hpp"
#include "semiempirical/scf/nddo_fock.hpp"
#include "semiempirical/scf/results.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/scf/scf_driver.hpp"
#include "semiempirical/scf/scf_report.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/scf/scf_state.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "frame/scratch_dir.hpp"

namespace {

// Checks single SCF routines against numbers worked out by hand, without running a whole job. Each
// test sets the globals its routine reads, mostly through SetOrbitals and direct assignments,
// calls the routine, and compares the returned values, the result globals or the printed text.
// Because the routines communicate through shared state, the order of assignments and calls within
// a test matters. The tear-down clears the SCF state and the installed hooks before the base class
// resets the rest.
class ScfParts : public OrbitalJob {
 protected:
  void TearDown() override {
    ResetScfState();
    // HalfElectronCorrectionByMultiplicity installs UnitIntegrals here; fresh seams keep it from
    // reaching later tests in the same process.
    gScfSeams = ScfSeams{};
    OrbitalJob::TearDown();
  }
};

TEST_F(ScfParts, FirstCyclesPerturbTheFockMatrixOfTheGammaFamily) {
  // H is symmetric, so row and column order give the same array, and the signs below are mirrored
  // across the diagonal in the same way.
  const std::vector<double> H = {1, 2, 3, 2, 5, 6, 3, 6, 9};
  std::vector<double> F(9);
  // Upper triangle column by column: (0,0) +, (0,1) -, (1,1) +, (0,2) -, (1,2) +, (2,2) -.
  const double sign[9] = {+1, -1, -1, -1, +1, +1, -1, +1, -1};
  // The size of the perturbation depends on the method. With method 1, element 5 (H = 6, sign +)
  // must be 6.000001 in cycles 1 and 2 and exactly 6 in cycle 3; methods 4 and 3 get a plain copy
  // from the start.
  struct Case {
    int method;
    double eps;
  } cases[] = {{1, 1e-6}, {8, 1e-7}, {0, 1e-8}, {4, 0.0}, {3, 0.0}};
  for (const Case &c : cases) {
    // SetOrbitals stores the method in extra->method, so it has to run again for each case.
    SetOrbitals(3, c.method);
    NumScfIter = 0;
    for (int cycle : {1, 2, 3}) {
      CoreHToFock(H.data(), F.data(), cycle);
      for (int k = 0; k < 9; ++k)
        EXPECT_DOUBLE_EQ(F[k], H[k] + (cycle <= 2 ? c.eps * sign[k] : 0.0)) << c.method << " " << cycle << " " << k;
    }
    NumScfIter = 1;  // later runs of a task get a plain copy
    CoreHToFock(H.data(), F.data(), 1);
    EXPECT_EQ(F, H);
  }
}

TEST_F(ScfParts, LocalEnergyOverBothTriangles) {
  SetOrbitals(2);
  const double H[4] = {-10, 1, 1, -5}, F[4] = {-8, 0.5, 0.5, -3}, P[4] = {1, 0.2, 0.2, 0.5};
  double e = 0;
  FormLocalEnergy(H, F, P, &e, 2);
  // Half the sum of P times (H + F) over all four elements, the off-diagonal one counted twice:
  // 0.5 * (-18 + 0.6 - 4) = -10.7.
  EXPECT_DOUBLE_EQ(e, 0.5 * (1 * -18 + 0.2 * 1.5 * 2 + 0.5 * -8));
}

TEST_F(ScfParts, StatusLineByCalculationType) {
  InstallTextSeam();
  ComputeMode = 1;
  outputfile = testing_support::ScratchFile();
  // Returns what was printed since the previous call: it flushes, reads from the start, then
  // reopens the same file with "w+" to empty it. The checks for an empty string depend on that.
  auto lines = [] {
    std::fflush(outputfile);
    std::rewind(outputfile);
    std::string all;
    char buf[512];
    while (std::fgets(buf, sizeof buf, outputfile)) all += buf;
    outputfile = std::freopen(nullptr, "w+", outputfile);
    return all;
  };
  ComputeInfo.nCalType = 0;
  StatusMessage(1, 0.25);
  EXPECT_EQ(lines(), "Iteration = 1 Difference = 0.25000\n");

  // With nRefreshCycles at 10, cycle 3 prints nothing while cycle 20 prints the energy line.
  ComputeInfo.nCalType = 1;
  ComputeInfo.nRefreshCycles = 10;
  ComResults.nCycle = 3;
  StatusMessage(2, 0.5);
  EXPECT_EQ(lines(), "");
  ComResults.nCycle = 20;
  ComResults.nPoints = 7;
  TheEnergyKCal = -12.5;
  StatusMessage(2, 0.5);
  EXPECT_EQ(lines(), "E=-12.5000 Grad=0.000 Conv=NO(20 cycles 7 points) [Iter=2 Diff=0.50000]\n");
  ComputeInfo.nRefreshCycles = 0;  // only the converged cycle is reported
  StatusMessage(2, 0.5);
  EXPECT_EQ(lines(), "");
  // The refresh interval is still 0, so it is the convergence flag alone that brings the line
  // back.
  ComResults.fConverged = 1;
  StatusMessage(2, 0.5);
  EXPECT_NE(lines().find("Conv=YES"), std::string::npos);

  ComputeInfo.nCalType = 4;  // vibrations: only during the first SCF of the task
  NumScfIter = 1;
  StatusMessage(1, 0.1);
  EXPECT_EQ(lines(), "");
  // Type 3 stays silent even at NumScfIter 0, that is, during the first SCF of a task.
  ComputeInfo.nCalType = 3;
  NumScfIter = 0;
  StatusMessage(1, 0.1);
  EXPECT_EQ(lines(), "");
  std::fclose(outputfile);
  outputfile = nullptr;
  ResetTextState();
}

TEST_F(ScfParts, PrintOutsByPrintLevel) {
  SetOrbitals(1, 4, 1);
  InstallTextSeam();
  ComputeMode = 1;
  fLogging = 1;
  MyNode = 0;
  // The print context keeps its own method and orbital count, which SetOrbitals does not fill, so
  // they are set here and put back at the end.
  gPrint.nHFMethod = 1;
  gPrint.TotalOrbitals = 1;
  outputfile = testing_support::ScratchFile();
  const double one = 1.0;
  // What a call printed: 'C' coefficients, 'D' density, 'F' Fock, 'H' core Hamiltonian.
  auto printed = [&] {
    std::fflush(outputfile);
    std::rewind(outputfile);
    std::string all, out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, outputfile)) all += buf;
    outputfile = std::freopen(nullptr, "w+", outputfile);
    // The letters are added in the fixed order C, D, F, H, whatever order the matrices were
    // printed in, so the expected strings must use that order.
    if (all.find("Eigenvectors") != std::string::npos) out += 'C';
    if (all.find("Density Matrix") != std::string::npos) out += 'D';
    if (all.find("Fock Matrix") != std::string::npos) out += 'F';
    if (all.find("Core Hamiltonian") != std::string::npos) out += 'H';
    return out;
  };
  // Kind selects what is offered for printing, and the level, the final flag, the CI method and
  // FinalOutput decide whether it appears. For example, kind 3 at level 4 prints "CD" in a cycle
  // that is not final, nothing in the final one, and "CD" again in the final one when nCIMethod is
  // 2.
  struct Case {
    int level, kind, final, ci, finalOutput;
    const char *want;
  } cases[] = {
      {4, 0, 0, 0, 0, "H"}, {3, 0, 0, 0, 0, ""},  {4, 1, 0, 0, 0, "F"}, {4, 2, 1, 0, 0, "F"},
      {4, 3, 0, 0, 0, "CD"}, {4, 4, 0, 0, 0, "CD"}, {4, 3, 1, 0, 0, ""},  {4, 3, 1, 2, 0, "CD"},
      {1, 3, 1, 0, 0, "C"},  {2, 4, 1, 0, 0, "D"},  {3, 4, 1, 0, 0, "CD"}, {8, 3, 1, 0, 0, "CD"},
      {8, 4, 1, 0, 0, ""},   {9, 3, 1, 0, 0, ""},   {9, 4, 1, 0, 1, "CD"}, {5, 3, 1, 0, 1, ""},
      {4, 5, 0, 0, 0, ""},
  };
  for (const Case &c : cases) {
    QuantumInfo.PrintLevel = c.level;
    QuantumInfo.nCIMethod = c.ci;
    FinalOutput = c.finalOutput;
    LogMessage(&one, &one, &one, &one, &one, c.kind, c.final);
    EXPECT_EQ(printed(), c.want) << c.level << " " << c.kind << " " << c.final;
  }
  std::fclose(outputfile);
  outputfile = nullptr;
  gPrint = PrintContext{};
  ResetTextState();
}

// (pq|pq) of the unit vectors p, q: J_i = 10 + i, K_ij = 1 + i + j.
void UnitIntegrals(const double *p, const double *q, const double *, const double *, const double *, double *out) {
  // The position of the nonzero element identifies each orbital, so both vectors must be unit
  // vectors of length 4. Orbitals 1 and 2 give J of 11 and 12 and a K of 1 + 1 + 2 = 4.
  int i = 0, j = 0;
  for (int k = 0; k < 4; ++k) {
    if (p[k] != 0) i = k;
    if (q[k] != 0) j = k;
  }
  *out = i == j ? 10.0 + i : 1.0 + i + j;
}

TEST_F(ScfParts, HalfElectronCorrectionByMultiplicity) {
  SetOrbitals(4, 4);
  natoms = 1;
  atom.assign(1, AtomRecord{});
  OwnerAtom.assign(4, 1);
  orbtyp = {1, 2, 3, 4};
  MAOResults->order = {0, 1, 2, 3};
  gScfSeams.MyCIIntegrals = UnitIntegrals;
  // Identity coefficients make orbital i the unit vector i, which is what UnitIntegrals expects.
  const std::vector<double> C = Identity(4), eps = {-3, -2, -1, 0};
  // Here open is an upper bound and not a count: the singly occupied orbitals run from closed up
  // to, but not including, open, so {1, 3} means orbitals 1 and 2. The expected values are -2.75,
  // -7.75, 0.25 and 0.
  struct Case {
    int closed, open, multiplicity, excited;
    double want;
  } cases[] = {
      {1, 2, 2, 0, -0.25 * 11},                                  // doublet: -J/4
      {1, 3, 3, 0, -0.25 * (11 + 12) - 0.5 * (1 + 1 + 2)},       // triplet: -(J1 + J2)/4 - K12/2
      {1, 3, 1, 1, -0.25 * (11 + 12) + 1.5 * (1 + 1 + 2)},       // open-shell singlet, excited state
      {1, 3, 1, 0, 0.0},                                         // a singlet without it: none
  };
  for (const Case &c : cases) {
    NumClosedShell = c.closed;
    NumOpenShell = c.open;
    QuantumInfo.nMultiplicity = c.multiplicity;
    QuantumInfo.fExcitedState = c.excited;
    // Starting from 99 shows that the last case really writes 0 and does not leave the result
    // untouched.
    double r = 99;
    HalfElectronEnergyCorrect(eps.data(), nullptr, C.data(), nullptr, nullptr, &r, 4);
    EXPECT_DOUBLE_EQ(r, c.want) << c.multiplicity;
    // The spin density of the singly occupied orbitals, all on the one atom.
    ASSERT_EQ(spinatom.size(), 1u);
    // The spin records are filled even where the correction is 0: the last case still gives 3 - 1
    // = 2.
    EXPECT_DOUBLE_EQ(spinatom[0].rSpinTotal, c.open - c.closed);
    // The s orbital is basis function 0, which belongs to the closed shell, so the open orbitals
    // add no s spin.
    EXPECT_DOUBLE_EQ(spinatom[0].rSpinS, 0.0);
  }
}

// A restricted CNDO run of a hydrogen atom and a capping atom: populations, net charges, the
// units of the hartree family and the capping atom's gradient.
TEST_F(ScfParts, ResultsOfTheGammaFamily) {
  SetOrbitals(5, 1);
  natoms = SelectedAtoms = 2;
  NumOnBoundary = 1;
  atom.assign(2, AtomRecord{});
  atom[0].atnum = 1;
  atom[1].atnum = 1 + 105;  // capping atom with four orbitals
  task->indexreal = {1, 2};
  task->iatbegin = 1;
  task->iatend = 2;
  datom.assign(6, 0.0);
  orbtyp = {1, 1, 2, 3, 4};
  OwnerAtom = {1, 2, 2, 2, 2};
  QuantumInfo.nMultiplicity = 1;
  ComputeInfo.nCalType = 3;
  MAOResults->eigenvalues = {-1.0, -0.5, 0.25, 0.5, 1.0};
  gradient = {1, 2, 3, 4, 5, 6};
  AtomTotalEnergy = -100.0;
  AtomHeatFormation = 40.0;
  // The density is diagonal: hydrogen holds 0.75 electrons and the capping atom 4 * 0.5 = 2.
  std::vector<double> P = Identity(5, 0.5);
  P[0] = 0.75;
  FormResults(P.data(), P.data(), nullptr, -2.0, 1.5, 5);

  const double unit = 627.509551577;
  EXPECT_DOUBLE_EQ(MAOResults->populations[0], 0.75);
  EXPECT_DOUBLE_EQ(atom[0].charge, 1.0 - 0.75);
  EXPECT_DOUBLE_EQ(atom[1].charge, 7.0 - 2.0);  // capping atoms carry core charge 7
  EXPECT_DOUBLE_EQ(MAOResults->eigenvalues[0], -27.211396);
  EXPECT_DOUBLE_EQ(gradient[0], unit);
  // The capping atom's gradient, 4, 5, 6 on input, is cleared, so the sum of squares below is 1 +
  // 4 + 9 = 14 from hydrogen alone.
  EXPECT_EQ(gradient[3], 0.0);
  EXPECT_DOUBLE_EQ(dt, unit * unit * 14 * 3.5710642983842207);
  EXPECT_DOUBLE_EQ(ComResults.rRmsGradientX, std::sqrt(unit * unit * 3.5710642983842207 / 6));
  // The two energies passed in add up to -2.0 + 1.5 = -0.5 before conversion; the binding energy
  // then subtracts AtomTotalEnergy, -100.
  EXPECT_DOUBLE_EQ(ComResults.rTotalEnergy, -0.5 * unit);
  EXPECT_DOUBLE_EQ(ComResults.rBindingEnergy, -0.5 * unit + 100.0);
  EXPECT_DOUBLE_EQ(ComResults.rHeatOfFormation, 1.5 * unit + -2.0 * unit + 40.0);
  EXPECT_EQ(spinatom.size(), 2u);
}

TEST_F(ScfParts, DipoleOriginAndPointCharges) {
  SetOrbitals(2, 4);
  natoms = SelectedAtoms = 2;
  atom.assign(2, AtomRecord{});
  atom[0].atnum = atom[1].atnum = 1;
  atom[0].mass = 1.0;
  atom[1].mass = 3.0;
  atom[0].charge = 0.25;
  atom[1].charge = -0.25;
  task->indexreal = {1, 2};
  task->iatbegin = 1;
  task->iatend = 2;
  datom = {0, 0, 0, 0, 0, 2.0};
  molorb->icolb = {1, 2};
  molorb->icolsp = {1, 2};
  molorb->icole = {1, 2};
  // Zero hybrid parameters leave the point charges as the sole contribution to the dipole.
  HybridParam->sp.assign(210, 0.0);
  HybridParam->pd.assign(210, 0.0);
  gEdition = Edition::Ndo;
  const std::vector<double> P = Identity(2);

  QuantumInfo.nTotalCharge = 0;  // neutral: about the origin
  // MassCenter goes before FormDipoleMoments, which takes its origin from fMassCenter when the
  // molecule is charged.
  MassCenter();
  FormDipoleMoments(P.data(), 2);
  EXPECT_DOUBLE_EQ(ComResults.rDipoleZ, -0.25 * 2.0 * 4.802927563495974);

  // The centre lies at (1 * 0 + 3 * 2) / 4 = 1.5, so the expected sum is -0.375 + 0.375 = 0; about
  // the origin it would be 0.75 * 2 = 1.5 before the unit factor.
  QuantumInfo.nTotalCharge = 1;  // charged: about the centre of mass (z = 1.5)
  atom[1].charge = 0.75;
  MassCenter();
  EXPECT_DOUBLE_EQ(fMassCenter[2], 1.5);
  FormDipoleMoments(P.data(), 2);
  EXPECT_DOUBLE_EQ(Dipole[0][2], (0.25 * -1.5 + 0.75 * 0.5) * 4.802927563495974);

  // One quantum atom: nothing is formed or cleared.
  SelectedAtoms = 1;
  // The marker value 42 must survive, and fMassCenter must keep the 1.5 of the previous step,
  // which shows that both calls return early.
  ComResults.rDipoleZ = 42;
  MassCenter();
  FormDipoleMoments(P.data(), 2);
  EXPECT_EQ(ComResults.rDipoleZ, 42);
  EXPECT_DOUBLE_EQ(fMassCenter[2], 1.5);
}

}  // namespace
