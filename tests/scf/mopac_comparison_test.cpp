// Single points against MOPAC 22 (MNDO, AM1, PM3, RM1, MNDO/d) and MOPAC 7 (MINDO/3) on the
// fixed geometries of tests/scf/fixtures. Our unit constants (27.211396 eV/hartree, 0.52917725
// A/bohr) are MOPAC 22's CODATA ones to 4e-7, so the CODATA rows are the reference: total
// energies agree to about 1e-4 eV. Heats of formation then differ by 23.061 against MOPAC's
// 23.0605 kcal/(mol eV) times the binding energy: -0.004 (water) to -0.026 kcal/mol (benzene).
// MOPAC runs MNDO/d with its older constants (27.21 eV/hartree), which makes our integrals
// larger by 5e-5 and our MNDO/d heats of formation lower by 0.01 (water) to 0.12 kcal/mol
// (benzene); the acceptance of 0.1 kcal/mol applies to MNDO/d for the molecules with S, Cl, P,
// Br and I, for which the method exists, and the others are held to 0.15.
#include <cmath>
#include <set>
#include <string>

#include "reference_support.hpp"
#include "scf_job_fixture.hpp"
#include "semiempirical/ci/ci_integrals.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace scf_test {
namespace {

class MopacComparison : public ScfJob {
 protected:
  // A single point of the reference row's molecule, method and shell.
  EMD Run(const ReferenceRow &r, int method) {
    JobSpec spec;
    spec.method = method;
    spec.atoms = ReadXyz(GeometryPath(r.molecule));
    if (r.molecule == "hydronium") spec.charge = 1;
    if (r.shell != "closed") spec.multiplicity = 2;
    spec.uhf = r.shell == "uhf";
    Prepare(spec);
    InstallCIIntegrals();
    const EMD e = RunSinglePoint();
    gScfSeams = ScfSeams{};
    return e;
  }

  void ExpectMatches(const ReferenceRow &r, double hofTolerance, bool orbitals) {
    EXPECT_EQ(ComResults.fConverged, 1);
    EXPECT_NEAR(ComResults.rHeatOfFormation, r.hof, hofTolerance);
    EXPECT_NEAR(ComResults.rDipoleTotal, r.dipole, 0.02);
    ASSERT_EQ(r.charges.size(), atom.size());
    for (size_t i = 0; i < atom.size(); ++i) EXPECT_NEAR(atom[i].charge, r.charges[i], 0.002) << "atom " << i + 1;
    if (orbitals) {
      const std::vector<double> &e = MAOResults->eigenvalues;
      EXPECT_NEAR(e[NumClosedShell - 1], r.homo, 0.01);
      EXPECT_NEAR(e[NumClosedShell], r.lumo, 0.01);
    }
  }
};

TEST_F(MopacComparison, Mopac22SinglePoints) {
  const std::set<std::string> dElements = {"hydrogen_sulfide", "dimethyl_sulfide", "chloromethane", "bromomethane",
                                           "phosphine",        "iodomethane",      "hydrogen_iodide", "iodine"};
  int rows = 0;
  for (const ReferenceRow &r : Mopac22Rows(FixturePath("mopac/reference.tsv"))) {
    if (r.constants != "codata") continue;
    SCOPED_TRACE(r.molecule + " " + r.method + " " + r.shell);
    ASSERT_EQ(Run(r, MethodCode(r.method)), 0u) << Texts();
    const bool mndod = r.method == "MNDOD";
    ExpectMatches(r, mndod && !dElements.count(r.molecule) ? 0.15 : 0.1, r.shell == "closed");
    ++rows;
  }
  EXPECT_EQ(rows, 105);
}

TEST_F(MopacComparison, Mopac7Mindo3SinglePoints) {
  int rows = 0;
  for (const ReferenceRow &r : Mopac7Rows(FixturePath("mopac7/reference.tsv"))) {
    SCOPED_TRACE(r.molecule);
    ASSERT_EQ(Run(r, 3), 0u) << Texts();
    ExpectMatches(r, 0.1, false);
    EXPECT_NEAR(ComResults.rTotalEnergy / 23.061, r.total, 0.005);
    ++rows;
  }
  EXPECT_EQ(rows, 13);
}

}  // namespace
}  // namespace scf_test
