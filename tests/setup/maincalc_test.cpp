// The calculation set-up of whole molecules: orbital tables, initial populations, sizes and
// arrays, working coordinates, the orbital basis, the node split and the hybrid constants.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/hybrid_params.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/maincalc.hpp"
#include "semiempirical/setup/node_split.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"
#include "semiempirical/setup/parameter_files.hpp"
#include "semiempirical/setup/setup_errors.hpp"
#include "setup_fixture.hpp"

using namespace setup_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class MainCalc : public SetupTest {
 protected:
  EMD Pelmo3(const std::vector<TestAtom> &atoms) {
    SetMolecule(atoms, 5);
    UseRm1();
    return RunFrame([] { maincalc(); });
  }
  EMD Pelmo1(const std::vector<TestAtom> &atoms, int code = 1) {
    SetMolecule(atoms, code);
    return RunFrame([] { maincalc(); });
  }
};

TEST_F(MainCalc, WaterUnderPelmo3) {
  debug = 1;
  ComResults.rTotalEnergy = 5;
  ComResults.nCycle = 7;
  ComResults.rRmsGradientX = 3;
  ASSERT_EQ(Pelmo3(Water()), 0u) << Texts();
  EXPECT_EQ(ComResults.rTotalEnergy, 0.0);  // a job starts from a cleared results record ...
  EXPECT_EQ(ComResults.nCycle, 0);
  EXPECT_EQ(ComResults.rRmsGradientX, 3.0);  // ... but for the parts of the RMS gradient
  const OrbitalMap &m = *molorb;
  EXPECT_THAT(m.icolb, ElementsAre(1, 5, 6));
  EXPECT_THAT(m.icolsp, ElementsAre(4, 5, 6));
  EXPECT_THAT(m.icole, ElementsAre(4, 5, 6));
  EXPECT_EQ(TotalOrbitals, 6);
  EXPECT_EQ(LocalOrbitals, 6);
  EXPECT_EQ(m.nheavy, 1);
  EXPECT_EQ(m.ndheavy, 0);
  EXPECT_THAT(m.popinit, ElementsAre(1.5, 1.5, 1.5, 1.5, 1.0, 1.0));
  EXPECT_EQ(m.uterm[0], -96.9494807);
  EXPECT_EQ(m.uterm[3], -77.8909298);
  EXPECT_EQ(m.uterm[5], -11.9606770);
  EXPECT_EQ(NumElecs, 8);
  EXPECT_NEAR(AtomTotalEnergy, 23.061 * (-312.0403541 - 2 * 11.9606770), 1e-9);
  EXPECT_NEAR(AtomHeatFormation, 59.559 + 2 * 52.102 - AtomTotalEnergy, 1e-9);
  // The orbital basis.
  EXPECT_THAT(orbtyp, ElementsAre(1, 2, 3, 4, 1, 1));
  EXPECT_THAT(OwnerAtom, ElementsAre(1, 1, 1, 1, 2, 3));
  EXPECT_THAT(nc, ElementsAre(2, 2, 2, 2, 1, 1));
  EXPECT_THAT(mua, ElementsAre(3.1793691, 2.5536191, 2.5536191, 2.5536191, 1.0826737, 1.0826737));
  EXPECT_THAT(MAOResults->occupancies, ElementsAre(2, 2, 2, 2, 0, 0));
  // Sizes: one 10 x 1 block per ordered O-H pair and one 1 x 1 block per H-H pair.
  EXPECT_EQ(CoulombBuffer, 42);
  EXPECT_EQ(IndexBuffer, 9);
  EXPECT_EQ(g.size(), 42u);
  EXPECT_EQ(indexg.size(), 9u);
  EXPECT_EQ(BufferSize, 16 * (3 * 6 + 3 + 1));
  EXPECT_EQ(ResultBuffer, 6);
  EXPECT_EQ(fa.size(), 36u);
  EXPECT_EQ(s.size(), 36u);
  EXPECT_TRUE(fb.empty());
  EXPECT_TRUE(pb.empty());
  EXPECT_TRUE(fppfa.empty());
  EXPECT_TRUE(hdiag.empty());
  EXPECT_EQ(datom[3], 0.9572);  // Angstrom
  EXPECT_EQ(fPreviousLocalOrbitals, 6);
  // Hybrid constants per task position: twice 2.5416 D per e bohr times the s-p charge
  // separation of oxygen's 2s and 2p Slater orbitals (exponents 3.1793691 and 2.5536191 of its
  // row), (2n + 1) (4 zs zp)^(n + 1/2) / ((zs + zp)^(2n + 2) sqrt(3)) bohr with n = 2.
  const double zs = 3.1793691, zp = 2.5536191;
  const double separation = 5 * std::pow(4 * zs * zp, 2.5) / (std::pow(zs + zp, 6) * std::sqrt(3.0));
  EXPECT_NEAR(HybridParam->sp[0], 2 * 2.5416 * separation, 1e-6);
  EXPECT_EQ(HybridParam->sp[1], 0.0);
  EXPECT_THAT(HybridParam->pd, ElementsAre(0, 0, 0));
  // Texts: the banner and the debug lines of the tables, the node split and the basis.
  const std::string t = Texts();
  EXPECT_THAT(t, HasSubstr("Starting AM1 calculation for LINUX/i386 versions 8.0 with 6 orbitals\n"));
  EXPECT_THAT(t, HasSubstr("Im at start of maincalc\n"));
  EXPECT_THAT(t, HasSubstr("atom = 0 icolb = 1 icole = 4\natom = 1 icolb = 5 icole = 5\natom = 2 icolb = 6 icole = 6\n"));
  EXPECT_THAT(t, HasSubstr("orbital = 5 one-elec term = -11.960677 init atom orb popul = 1.000000\n"));
  EXPECT_THAT(t, HasSubstr("m=6\nma=3\nmb=3\nindexa=1\nindexb=4\nvaoff=6\nvboff=6\n"));
  EXPECT_THAT(t, HasSubstr("i=0 mua=3.179369 nc=2 belong=1 orbtype=1\n"));
  EXPECT_THAT(t, HasSubstr("i=5 mua=1.082674 nc=1 belong=3 orbtype=1\n"));
  EXPECT_THAT(t, HasSubstr("Number of Real Atoms = 3\nNumber of d Orbitals = 0\nNumber of Total Atoms = 3\n"));
}

TEST_F(MainCalc, ACationSpreadsItsChargeOverEveryOrbital) {
  QuantumInfo.nTotalCharge = 1;
  SetMolecule(Water(), 5);
  QuantumInfo.nMultiplicity = 2;
  UseRm1();
  ASSERT_EQ(RunFrame([] { maincalc(); }), 0u) << Texts();
  double total = 0;
  for (double p : molorb->popinit) total += p;
  EXPECT_NEAR(total, 7.0, 1e-12);
  EXPECT_NEAR(molorb->popinit[0], 1.5 - 1.0 / 6, 1e-15);
}

TEST_F(MainCalc, TwoElectronStoreSizes) {
  EXPECT_EQ(NddoCoulombBufferSize(1, 1, 1), 100);
  EXPECT_EQ(NddoCoulombBufferSize(0, 0, 0), 100);
  EXPECT_EQ(NddoCoulombBufferSize(3, 2, 0), 240);   // two sp atoms and a hydrogen
  EXPECT_EQ(NddoCoulombBufferSize(2, 2, 1), 1872);  // a d atom and an sp atom: at least 2 x 450
  EXPECT_EQ(NddoCoulombBufferSize(2, 2, 2), 7416);
  // Never below the blocks themselves, for any mixture: one block per ordered pair of atoms, of
  // 45, 10 or 1 charge distributions (9, 4 or 1 orbitals) on each side, counted pair by pair.
  const auto blocks = [](long long c, long long a, long long h) {
    std::vector<long long> distributions;
    distributions.insert(distributions.end(), static_cast<size_t>(c), 9 * 10 / 2);
    distributions.insert(distributions.end(), static_cast<size_t>(a), 4 * 5 / 2);
    distributions.insert(distributions.end(), static_cast<size_t>(h), 1);
    long long sum = 0;
    for (size_t i = 0; i < distributions.size(); ++i)
      for (size_t j = 0; j < distributions.size(); ++j)
        if (i != j) sum += distributions[i] * distributions[j];
    return sum;
  };
  EXPECT_EQ(blocks(0, 2, 1), 2 * (10 * 10 + 2 * 10 * 1));  // the two sp atoms and a hydrogen above
  for (long long c = 0; c < 6; ++c)
    for (long long a = 0; a < 6; ++a)
      for (long long h = 0; h < 6; ++h) {
        const long long S = a + c + h;
        if (S < 2) continue;
        EXPECT_GE(NddoCoulombBufferSize(S, a + c, c), blocks(c, a, h)) << c << " " << a << " " << h;
      }
  // Large molecules are counted in 64 bits: 2000 d atoms need 2025 x 2000 x 1999 values.
  const long long big = NddoCoulombBufferSize(2000, 2000, 2000);
  EXPECT_GE(big, 2025LL * 2000 * 1999);
  EXPECT_GT(big, 0x7fffffffLL);
}

TEST_F(MainCalc, AHydrogenAtomUnderPelmo1) {
  QuantumInfo.nMultiplicity = 2;
  ASSERT_EQ(Pelmo1({{1, 1.0, 0.0, 0.0, tH, 0, 1.008}}), 0u) << Texts();
  EXPECT_EQ(TotalOrbitals, 1);
  EXPECT_EQ(BufferSize, 64);  // never below 64 bytes
  EXPECT_EQ(CoulombBuffer, 1);
  EXPECT_EQ(IndexBuffer, 0);
  EXPECT_EQ(hdiag.size(), 1u);
  EXPECT_TRUE(indexg.empty());
  EXPECT_NEAR(datom[0], 1.889725985, 1e-15);  // bohr
  EXPECT_EQ(myjob->ma, 1);
  EXPECT_EQ(myjob->mb, 0);
  EXPECT_EQ(myjob->vaoff, 2);
  EXPECT_EQ(vsip[0], -7.176);
  EXPECT_EQ(mua[0], 1.2);
  EXPECT_THAT(Texts(), HasSubstr("Starting PELMO/1(CNDO) calculation for LINUX/i386 versions 8.0 with 1 orbitals\n"));
}

TEST_F(MainCalc, HybridConstantsOfPelmo1) {
  // Methane: carbon's s-p constant 7.33697 / 1.625 and no p-d constant; hydrogen nothing.
  ASSERT_EQ(Pelmo1(Methane()), 0u) << Texts();
  EXPECT_NEAR(HybridParam->sp[0], 4.5150585, 1e-7);
  EXPECT_EQ(HybridParam->pd[0], 0.0);
  EXPECT_EQ(HybridParam->sp[1], 0.0);
  // A third-row atom gets a p-d constant from xp and xd.
  ResetAll();
  ComputeMode = 1;
  outputfile = std::fopen("texts.txt", "w+");
  ASSERT_EQ(Pelmo1({{16, 0, 0, 0, tS2, 0, 32.06}, {1, 1.3, 0, 0, tH, 0, 1}, {1, 0, 1.3, 0, tH, 0, 1}}), 0u) << Texts();
  const double x = 1.816666666667;
  EXPECT_NEAR(HybridParam->sp[0], 10.27175 / x, 1e-12);
  EXPECT_NEAR(HybridParam->pd[0], 2036.8554 * std::sqrt(std::pow(x * x, 7)) / std::pow(2 * x, 8), 1e-10);
}

TEST_F(MainCalc, UnrestrictedAndCIArrays) {
  QuantumInfo.nHFMethod = 1;
  QuantumInfo.fAccelerator = 1;
  ASSERT_EQ(Pelmo3(Water()), 0u) << Texts();
  EXPECT_EQ(ResultBuffer, 12);
  EXPECT_EQ(MAOResults->labels.size(), 12u);
  for (auto *v : {&fb, &cb, &pb, &pbold1}) EXPECT_EQ(v->size(), 36u);
  for (auto *v : {&eigenb, &seigenb}) EXPECT_EQ(v->size(), 6u);
  EXPECT_EQ(pbold2.size(), 6u);
  EXPECT_EQ(fppfa.size(), 105u);  // five packed 6 x 6 triangles
  EXPECT_EQ(fockb.size(), 105u);
  EXPECT_THAT(MAOResults->occupancies, ElementsAre(1, 1, 1, 1, 0, 0, -1, -1, -1, -1, 0, 0));

  ResetAll();
  ComputeMode = 1;
  outputfile = std::fopen("texts.txt", "w+");
  QuantumInfo.nCIMethod = 1;
  QuantumInfo.nCIOrbitalCriterion = 1;
  QuantumInfo.nCIOccupied = 2;
  QuantumInfo.nCIUnoccupied = 2;
  ASSERT_EQ(Pelmo3(Water()), 0u) << Texts();
  EXPECT_EQ(pb.size(), 36u);
  EXPECT_TRUE(fb.empty());
  EXPECT_TRUE(pbold1.empty());
  EXPECT_EQ(CIOption, 1);
}

// A size that cannot be allocated is the fatal error 0x6000, before anything is allocated for it.
TEST_F(MainCalc, SizesBeyondMemoryAreRefused) {
  SetMolecule(Water(), 5);
  UseRm1();
  MaxLocalAtoms = 1 << 30;  // A x S no longer fits
  EXPECT_EQ(RunFrame([] { maincalc(); }), kEmdSetupMemory);
  EXPECT_THAT(Texts(), HasSubstr("The molecule selected for calculation is too large and has consumed all available memory.\n"));
  std::vector<double> v;
  EXPECT_EQ(RunFrame([&] { AllocJobArray(v, kMaxArrayBytes / 8 + 1); }), kEmdSetupMemory);
  EXPECT_EQ(RunFrame([&] { AllocJobArray(v, -1); }), kEmdSetupMemory);
  EXPECT_TRUE(v.empty());
}

// Every element of a per-job array starts at zero, whatever the vector held before: small and
// large arrays (the large ones get their pages in one request), into a vector with room to spare,
// one with too little, and one that shrinks.
TEST_F(MainCalc, JobArraysAreZeroedWhateverTheVectorHeld) {
  const size_t large = (kPrefaultBytes / sizeof(double)) * 3 + 7;  // not a whole number of pages
  struct Case {
    size_t before, reserved, count;
  } cases[] = {{0, 0, 10}, {0, 0, large}, {20, 20, 10}, {large / 2, large / 2, large},
               {large, large + 100, large - 3}, {large * 2, large * 2, large}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.reserved) + " " + std::to_string(c.count));
    std::vector<double> v(c.before, 1.5);
    v.reserve(c.reserved);
    ASSERT_EQ(RunFrame([&] { AllocJobArray(v, static_cast<long long>(c.count)); }), 0u);
    ASSERT_EQ(v.size(), c.count);
    EXPECT_EQ(std::count(v.begin(), v.end(), 0.0), static_cast<long>(c.count));
  }
}

TEST_F(MainCalc, NodeSplitOfAnOrbitalCount) {
  struct Case {
    int T, ma, mb, indexb, vaoff;
  };
  const Case cases[] = {{7, 4, 3, 5, 8}, {6, 3, 3, 4, 6}, {1, 1, 0, 2, 2}, {0, 0, 0, 1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.T);
    task->icolbegin = 1;
    *myjob = NodeJob{99, 99, 99, 99, 99, 99, 99, 99, 0};  // as another count left it
    TotalOrbitals = c.T;
    orbtask();
    EXPECT_EQ(myjob->m, c.T);
    EXPECT_EQ(myjob->ma, c.ma);
    EXPECT_EQ(myjob->mb, c.mb);
    EXPECT_EQ(myjob->indexa, 1);
    EXPECT_EQ(myjob->indexm, 1);
    EXPECT_EQ(myjob->indexb, c.indexb);
    EXPECT_EQ(myjob->vaoff, c.vaoff);
    EXPECT_EQ(myjob->vboff, c.T);
    EXPECT_EQ(LocalOrbitals, c.T);
    EXPECT_EQ(MaxLocalOrbitals, c.T);
    EXPECT_EQ(task->icolend, c.T);
  }
}

TEST_F(MainCalc, CloseAtomsAreReported) {
  SetMolecule({{1, 0, 0, 0}, {1, 0.0005, 0, 0}, {1, 0.002, 0, 0}}, 5);
  datom = {0, 0, 0, 0.0005, 0, 0, 0.002, 0, 0};
  CheckAtomDistances();
  EXPECT_EQ(Texts(), "The distance between atoms 2 and 1 (0.0005000000) is too small.\n");
}

}  // namespace
