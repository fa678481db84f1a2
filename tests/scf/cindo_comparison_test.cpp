// CNDO/2, INDO and ZINDO/S single points on the fixed geometries of tests/scf/fixtures against
// MolDS 0.3.1 (fixtures/molds) and MOPAC 22's INDO, which is ZINDO/S (fixtures/mopac-indo).
//
// MolDS, CNDO/2 and INDO, with MolDS's INDO G1 and F2 of oxygen (nitrogen's, not the published
// ones our table holds): our total energies are lower by 1.2e-4 (water) to 8.4e-4 hartree
// (benzene). Most of it is the resonance factor 0.018375597 where MolDS takes half the betas in
// hartree (0.5 / 27.211396 = 0.0183747): with the betas scaled to MolDS's factor the difference
// falls to 3.7e-5 (water) and 1.6e-4 hartree (benzene); the rest is in unit constants (the
// core repulsions differ by at most 1e-5 hartree, our 1.889725985 bohr per A). Orbital energies
// agree to 8e-5 hartree and charges to 6e-6.
// MolDS, ZINDO/S: different by design. MolDS repels the cores by Z_A Z_B / R and has its own
// ZINDO/S parameters; we repel them by Z_A Z_B gamma_ss and take MOPAC's set. Total energies
// differ by hartrees, orbital energies by up to 0.04 hartree and charges by up to 0.09; only
// these loose bounds are held.
// MOPAC 22 INDO: "FINAL HEAT OF FORMATION" less MOPAC's atomic EHEAT is its total energy; ours
// is lower by 0.06 (water) to 0.36 kcal/mol (benzene), relative 0.7e-5 to 1.6e-5 (unit
// constants); orbital energies agree to 1.5e-3 eV and charges to 7e-5. The methyl radical, a
// restricted half-electron run, is lower by 0.07 kcal/mol.
#include <cmath>
#include <string>

#include "reference_support.hpp"
#include "scf_job_fixture.hpp"
#include "semiempirical/scf/cindo_fock.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace scf_test {
namespace {

constexpr double kKcalPerHartree = 627.509551577;
constexpr double kEvPerHartree = 27.211396;

struct GammaReference {
  std::string molecule, method;
  double total = 0;
  std::vector<double> orbitals, charges;
};

// Rows of a reference table: molecule, method (or none), total energy column, orbitals, charges.
std::vector<GammaReference> Rows(const std::string &path, bool withMethod, size_t totalColumn) {
  std::vector<GammaReference> rows;
  ReadRows(FixturePath(path), 6, [&](const std::vector<std::string> &c) {
    GammaReference r;
    r.molecule = c[0];
    r.method = withMethod ? c[1] : "ZINDOS";
    r.total = std::stod(c[totalColumn]);
    r.orbitals = SplitCharges(c[4]);
    r.charges = SplitCharges(c[5]);
    rows.push_back(r);
    return ReferenceRow{};
  });
  return rows;
}

int Code(const std::string &m) { return m == "CNDO" ? 1 : m == "INDO" ? 2 : 9; }

class GammaComparison : public ScfJob {
 protected:
  void Run(const std::string &molecule, int method, bool moldsOxygen = false) {
    JobSpec spec;
    spec.method = method;
    spec.atoms = ReadXyz(GeometryPath(molecule));
    if (molecule == "hydronium") spec.charge = 1;
    if (molecule == "methyl_radical") spec.multiplicity = 2;
    spec.convergence = 1e-7;
    Prepare(spec);
    if (moldsOxygen) {
      // MolDS gives oxygen nitrogen's INDO G1 and F2; its numbers are compared on its own values.
      CINDOParam[7 * 12 + kG1] = 0.346029;
      CINDOParam[7 * 12 + kG2] = 0.219055;
    }
    InstallGammaFamily();
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    gScfSeams = ScfSeams{};
    EXPECT_EQ(ComResults.fConverged, 1);
  }

  // Largest differences of the orbital energies (in the reference's unit) and of the charges.
  // Orbitals are compared for closed shells only (orbitals < 0 skips them).
  static void ExpectOrbitalsAndCharges(const GammaReference &r, double unit, double orbitals, double charges) {
    const std::vector<double> &e = MAOResults->eigenvalues;
    ASSERT_LE(r.orbitals.size(), e.size());
    for (size_t k = 0; orbitals >= 0 && k < r.orbitals.size(); ++k)
      EXPECT_NEAR(e[k] / unit, r.orbitals[k], orbitals) << "orbital " << k;
    ASSERT_EQ(r.charges.size(), atom.size());
    for (size_t k = 0; k < atom.size(); ++k) EXPECT_NEAR(atom[k].charge, r.charges[k], charges) << "atom " << k + 1;
  }
};

TEST_F(GammaComparison, MoldsCndoIndoAndZindos) {
  int rows = 0;
  for (const GammaReference &r : Rows("molds/reference.tsv", true, 2)) {
    SCOPED_TRACE(r.molecule + " " + r.method);
    Run(r.molecule, Code(r.method), true);
    if (r.method == "ZINDOS") {
      ExpectOrbitalsAndCharges(r, kEvPerHartree, 0.05, 0.1);
    } else {
      EXPECT_NEAR(ComResults.rTotalEnergy / kKcalPerHartree, r.total, 1e-3);
      EXPECT_LT(ComResults.rTotalEnergy / kKcalPerHartree, r.total);
      ExpectOrbitalsAndCharges(r, kEvPerHartree, 1.5e-4, 2e-5);
    }
    ++rows;
  }
  EXPECT_EQ(rows, 27);
}

TEST_F(GammaComparison, MopacIndoIsZindos) {
  int rows = 0;
  for (const GammaReference &r : Rows("mopac-indo/reference.tsv", false, 3)) {
    SCOPED_TRACE(r.molecule);
    Run(r.molecule, 9);
    EXPECT_NEAR(ComResults.rTotalEnergy, r.total, 2e-5 * std::fabs(r.total));
    // The methyl radical is a restricted half-electron run (the correction's integrals come from
    // ZINDOCIIntegrals); MOPAC shows other orbital energies for it, so only energy and charges.
    ExpectOrbitalsAndCharges(r, 1.0, r.molecule == "methyl_radical" ? -1.0 : 2e-3, 1e-4);
    ++rows;
  }
  EXPECT_EQ(rows, 11);
}

}  // namespace
}  // namespace scf_test
