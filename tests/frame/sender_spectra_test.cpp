// The spectrum senders: IR modes with the indexes of their vectors among the vibrational ones,
// the vectors in the front end's atom order without capping atoms, and the UV states without
// those below the reference.
#include "frame/sender_fixture.hpp"

#include <functional>
#include <limits>

using namespace sender_test;

namespace {

class SendSpectraTest : public SenderTest {
 protected:
  // Normal modes of `atoms` task positions: TC = 3 atoms coordinates, column c entry k holds
  // 100 c + k; records of the vibrational modes name the given columns, the translation and
  // rotation records the remaining ones.
  void Modes(int tc, int tr, const std::vector<int> &vibrationalColumns) {
    TotalCoords = LocalCoords = MaxLocalCoords = CoordEnd = tc;
    CoordBegin = 1;
    NumTRModes = tr;
    vector.assign(static_cast<size_t>(tc) * static_cast<size_t>(tc), 0.0);
    for (int c = 0; c < tc; ++c)
      for (int k = 0; k < tc; ++k) vector[static_cast<size_t>(c * tc + k)] = 100.0 * c + k;
    IRResults.assign(static_cast<size_t>(tc), IRModeRecord{});
    std::vector<bool> used(static_cast<size_t>(tc), false);
    size_t r = 0;
    for (int c : vibrationalColumns) {
      IRResults[r].nModeIndex = c;
      IRResults[r].rFrequency = 1000.0 + static_cast<double>(r);
      IRResults[r].szSymLabel[0] = 'A';
      ++r;
      used[static_cast<size_t>(c)] = true;
    }
    for (int c = 0; c < tc; ++c)
      if (!used[static_cast<size_t>(c)]) IRResults[r++].nModeIndex = c;
  }
};

TEST_F(SendSpectraTest, IRModesNameTheirVectorAmongTheVibrationalOnes) {
  // Three atoms, the task lists atom 2, then 3, then 1.
  Molecule({{8, 0, 0, 0}, {1, 1, 0, 0}, {1, 0, 1, 0}}, {2, 3, 1});
  ComputeInfo.nCalType = 4;
  Modes(9, 6, {6, 2, 8});
  const std::vector<IRModeRecord> before = IRResults;
  SendIRSpectrum();
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(GetI32(m[0].body.data()), 3);
  ASSERT_EQ(m[1].body.size(), 3u * 56u);
  EXPECT_EQ(GetI32(m[2].body.data()), 3);
  ASSERT_EQ(m[3].body.size(), 3u * 9u * 8u);
  std::vector<IRModeRecord> modes = DecodeRecordArray<IRModeRecord>(kIRModeWire, m[1].body.data(), 3);
  std::vector<double> vectors = Doubles(m[3].body);
  const size_t atomOrder[] = {6, 7, 8, 0, 1, 2, 3, 4, 5};  // task entries of atoms 1, 2, 3
  for (size_t r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(modes[r].rFrequency, 1000.0 + static_cast<double>(r));
    EXPECT_EQ(modes[r].szSymLabel[0], 'A');
    const int32_t v = modes[r].nModeIndex;
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 3);
    const int column = before[r].nModeIndex;
    for (size_t k = 0; k < 9; ++k)
      EXPECT_EQ(vectors[static_cast<size_t>(v) * 9 + k], 100.0 * column + static_cast<double>(atomOrder[k]));
  }
  // Vectors in column order: columns 2, 6, 8 are the modes 1, 0, 2.
  EXPECT_EQ(modes[0].nModeIndex, 1);
  EXPECT_EQ(modes[1].nModeIndex, 0);
  EXPECT_EQ(modes[2].nModeIndex, 2);
  // The job's records keep their column numbers.
  for (size_t r = 0; r < IRResults.size(); ++r) EXPECT_EQ(IRResults[r].nModeIndex, before[r].nModeIndex);
}

TEST_F(SendSpectraTest, NoVibrationalColumnSendsCountZeroAndNoVectors) {
  Molecule({{1, 0, 0, 0}, {1, 0.7, 0, 0}});
  ComputeInfo.nCalType = 4;
  Modes(6, 6, {});
  SendIRSpectrum();
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(GetI32(m[0].body.data()), 0);
  EXPECT_TRUE(m[1].body.empty());
  EXPECT_EQ(GetI32(m[2].body.data()), 0);
}

TEST_F(SendSpectraTest, CappingAtomsDoNotVibrate) {
  // O and H in the quantum region, a capping carbon (task position 3).
  Molecule({{8, 0, 0, 0}, {1, 1, 0, 0}, {6, 2, 0, 0, {}, -1}});
  ComputeInfo.nCalType = 4;
  Modes(6, 5, {4});
  SendIRSpectrum();
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 4u);
  const std::vector<double> v = Doubles(m[3].body);
  const std::vector<double> want = {400, 401, 402, 403, 404, 405};
  EXPECT_EQ(v, want);

  // Outside a vibrational analysis the capping atom's triple is part of the vectors.
  ComputeInfo.nCalType = 5;
  TotalCoords = 9;
  std::vector<double> src(9), dst(9, -1.0);
  for (size_t i = 0; i < 9; ++i) src[i] = static_cast<double>(i);
  ReOrderingAtoms(src.data(), dst.data(), 1);
  EXPECT_EQ(dst, src);
}

TEST_F(SendSpectraTest, UVStatesBelowTheReferenceAreDropped) {
  QuantumInfo.nCIMethod = 1;
  const double wavelengths[] = {0, 300, -5, 250, -1, 200, 180};
  NumConfig = 7;
  UVResults.assign(7, UVStateRecord{});
  for (size_t i = 0; i < 7; ++i) {
    UVResults[i].nState = static_cast<int32_t>(i);
    UVResults[i].rWavelength = wavelengths[i];
    UVResults[i].rOscillatorStrength = 0.01 * static_cast<double>(i);
  }
  SendUVSpectrum();
  SendUVSpectrum();  // the job's states are as they were: the same again
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(GetI32(m[0].body.data()), 5);
  ASSERT_EQ(m[1].body.size(), 5u * 112u);
  EXPECT_EQ(m[3].body, m[1].body);
  std::vector<UVStateRecord> s = DecodeRecordArray<UVStateRecord>(kUVStateWire, m[1].body.data(), 5);
  const int32_t kept[] = {0, 1, 3, 5, 6};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s[i].nState, kept[i]);
    EXPECT_DOUBLE_EQ(s[i].rOscillatorStrength, 0.01 * kept[i]);
  }
  EXPECT_EQ(NumConfig, 7);
}

TEST_F(SendSpectraTest, UVOnlyAfterTheSinglyExcitedCI) {
  NumConfig = 2;
  UVResults.assign(2, UVStateRecord{});
  for (int ci : {0, 2}) {
    QuantumInfo.nCIMethod = ci;
    SendUVSpectrum();
  }
  EXPECT_TRUE(Results().empty());
}

TEST_F(SendSpectraTest, UVStatesGoInPiecesOfAtMost16384Bytes) {
  QuantumInfo.nCIMethod = 1;
  NumConfig = 200;  // 22400 bytes
  UVResults.assign(200, UVStateRecord{});
  SendUVSpectrum();
  std::vector<frontend::Message> m = Results();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].body.size(), 16384u);
  EXPECT_EQ(m[2].body.size(), 22400u - 16384u);
}

// The last guard of every result sender: one value that is not a finite number anywhere in what
// a sender would send turns the whole block into one error text naming it, and nothing of the
// block leaves.
TEST_F(SendSpectraTest, NoSenderSendsAValueThatIsNotFinite) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *name;
    std::function<void()> spoil;
    std::function<void()> send;
    const char *what;
  } cases[] = {
      {"charge", [&] { atom[1].charge = nan; }, [] { SendCharges(); }, "atomic charges"},
      {"spin", [&] { spinatom.assign(3, AtomSpin{}), spinatom[2].rSpinTotal = inf; }, [] { SendSpins(); }, "spin densities"},
      {"coordinate", [&] { datom[4] = nan; }, [] { SendCoords(); }, "coordinates"},
      {"gradient", [&] { gradient[8] = -inf; }, [] { SendGradients(); }, "gradient"},
      {"velocity", [] {}, [&] { const double v[9] = {0, 0, 0, 0, nan, 0, 0, 0, 0}; SendVelocity(0, 3, v); }, "velocities"},
      {"orbital energy", [&] { MAOResults->eigenvalues[3] = nan; }, [] { SendOrbitalInfo(); }, "orbital energies"},
      {"occupancy", [&] { MAOResults->occupancies[0] = inf; }, [] { SendOrbitalInfo(); }, "orbital occupancies"},
      {"population", [&] { MAOResults->populations[5] = nan; }, [] { SendOrbitalInfo(); }, "orbital populations"},
      {"coefficient", [&] { ca[7] = nan; }, [] { SendEigenvector(); }, "orbital coefficients"},
      {"beta coefficient", [&] { FillOrbitalResults(true), cb[20] = inf; }, [] { SendEigenvector(); }, "orbital coefficients"},
      {"frequency", [&] { IRResults[1].rFrequency = nan; }, [] { SendIRSpectrum(); }, "rFrequency"},
      {"IR intensity", [&] { IRResults[2].rIntensityY = inf; }, [] { SendIRSpectrum(); }, "rIntensityY"},
      {"normal mode", [&] { vector[7 * 9 + 4] = nan; }, [] { SendIRSpectrum(); }, "normal modes"},
      {"UV state", [&] { UVResults[1].rOscillatorStrength = nan; }, [] { SendUVSpectrum(); }, "rOscillatorStrength"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Water in task order 1, 2, 3 with orbitals, three modes and two UV states, all finite.
    Molecule({{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}});
    FillOrbitalResults(false);
    ComputeInfo.nCalType = 4;
    Modes(9, 6, {6, 7, 8});
    QuantumInfo.nCIMethod = 1;
    NumConfig = 2;
    UVResults.assign(2, UVStateRecord{});
    c.spoil();
    const bool returned = RunInErrorFrame("send", 1, c.send);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(Results().empty());
    const std::vector<std::string> errors = Texts(MSG_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::string("The results hold a value that is not a finite number (") + c.what + "); they are not sent.");
  }
}

}  // namespace
