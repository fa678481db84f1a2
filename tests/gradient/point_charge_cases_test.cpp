// Mixed models at their edges: a charge on an atom whose element the method has no parameters
// for, and a quantum region of a single atom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gradient_job_fixture.hpp"
#include "semiempirical/integrals/gamma_integrals_derivatives.hpp"
#include "semiempirical/integrals/point_charges_classical.hpp"
#include "semiempirical/scf/cindo_fock.hpp"

namespace gradient_test {
namespace {

class PointChargeCases : public GradientJob {
 protected:
  void SetUp() override {
    GradientJob::SetUp();
    InstallGammaFamily();
    GradientSeams &d = gGradientSeams;
    d.CoreDerivatives = CoreDerivatives;
    d.INDOSCoreDerivatives = INDOSCoreDerivatives;
    d.ClassicalCoreDerivative = ClassicalCoreDerivative;
    d.INDO1ClassicalCoreDerivative = INDO1ClassicalCoreDerivative;
    d.INDOSClassicalCoreDerivative = INDOSClassicalCoreDerivative;
    d.NNDOClassicalCoreDerivative = NNDOClassicalCoreDerivative;
    d.MINDO3ClassicalCoreDerivative = MINDO3ClassicalCoreDerivative;
  }

  // The first `quantum` atoms form the quantum region; the others are classical charges.
  void MakeMixed(int quantum, const std::vector<double> &charges) {
    for (int i = quantum; i < natoms; ++i) {
      atom[static_cast<size_t>(i)].unselected = 1;
      atom[static_cast<size_t>(i)].charge = charges[static_cast<size_t>(i - quantum)];
      AtomIndex[static_cast<size_t>(i)] = -1;
    }
    SelectedAtoms = FreeAtoms = quantum;
    task->indexreal.resize(static_cast<size_t>(quantum));
    task->iatend = quantum;
  }
};

// Hydroxide in the field of a lanthanum ion: none of the NDDO parameter sets has lanthanum, so
// its charge has no distribution to act through. The job stops and says which atom it is; with a
// zero charge the atom is no charge at all and the job runs.
TEST_F(PointChargeCases, ChargeOnAnElementWithoutParametersStopsTheJob) {
  for (int method : {4, 5, 7, 10, 3}) {
    SCOPED_TRACE(method);
    for (double q : {1.0, 0.0}) {
      JobSpec spec = Tight(method, {{8, 0.0, 0.0, 0.0}, {1, 0.1, 0.0, 0.96}, {57, 2.5, 0.3, -0.4}});
      spec.charge = -1;
      spec.printLevel = 1;
      Prepare(spec);
      atom[2].mass = 138.905;
      MakeMixed(2, {q});
      const EMD emd = RunSinglePoint();
      if (q == 0.0) {
        EXPECT_EQ(emd, 0u) << Texts();
        continue;
      }
      EXPECT_EQ(emd, 0x6154u) << Texts();
      EXPECT_NE(Texts().find("Atom 3 (atomic number 57) outside the quantum region carries the charge 1.0000"),
                std::string::npos)
          << Texts();
    }
  }
}

// One atom as the whole quantum region, beside a water molecule of point charges: the charges
// pull on it, and its gradient is the derivative of the energy. A fluoride ion for the NDDO
// methods; a lithium anion (s2, empty p shell) for the CNDO/INDO/ZINDO family.
TEST_F(PointChargeCases, OneQuantumAtomFeelsTheCharges) {
  const struct {
    int method, z;
  } cases[] = {{4, 9}, {5, 9}, {7, 9}, {10, 9}, {3, 9}, {1, 3}, {2, 3}, {9, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.method);
    JobSpec spec =
        Tight(c.method, {{c.z, 0.05, -0.1, 0.2}, {8, 2.7, 0.1, -0.2}, {1, 1.76, 0.05, -0.1}, {1, 3.0, 0.9, 0.35}});
    spec.charge = -1;
    Prepare(spec);
    MakeMixed(1, {-0.8, 0.4, 0.4});
    ASSERT_EQ(RunSinglePoint(), 0u) << Texts();
    double size = 0;
    for (int k = 0; k < 3; ++k) size += gradient[static_cast<size_t>(k)] * gradient[static_cast<size_t>(k)];
    EXPECT_GT(size, 1.0);
    ExpectMatchesDifferences();
  }
}

}  // namespace
}  // namespace gradient_test
