// Reception of the debug word, the batch directory and the quantum and compute settings.
#include <string>

#include "frame/recv_fixture.hpp"

using frontend::Script;
using recv_test::RecvTest;

namespace {

// Plays the front end's side of the first receptions and checks the globals they leave behind. A
// script holds messages that are pushed unasked, as the debug word is, and answers that are handed
// out on request, as the batch directory and both settings records are. Receive runs the given
// receivers against such a script and yields 0 or the error code they ended with. Tests that
// receive more than once call TearDown and SetUp in between, so that no global carries over.
Script DebugScript(uint32_t word, const std::vector<unsigned char> *dir = nullptr) {
  Script s;
  s.Push(MSG_CONTROL, EncodeInt32(static_cast<int32_t>(word)));
  if (dir) s.Answer(MSG_CONTROL, *dir);
  return s;
}

Script SettingsScript(const QuantumInfoRecord &q, const ComputeInfoRecord &c = {}) {
  Script s;
  // Both answers have type MSG_DATA, so only their order tells them apart: it must match the order
  // of calls in ReceiveSettings.
  s.Answer(MSG_DATA, EncodeToBytes(kQuantumInfoWire, q));
  s.Answer(MSG_DATA, EncodeToBytes(kComputeInfoWire, c));
  return s;
}

void ReceiveSettings() {
  RecvQuantumInfo();
  RecvComputeInfo();
}

}  // namespace

TEST_F(RecvTest, DebugWordSplitsIntoLevelModeAndIndexAndGreets) {
  // The top hex digit is the debug level and the next one the compute mode; the low part is the
  // batch index, so 0x10000005 reads as 1, 0 and 5.
  ASSERT_EQ(Receive(DebugScript(0x10000005), [] { RecvDebug(); }), 0u);
  EXPECT_EQ(debug, 1);
  EXPECT_EQ(ComputeMode, 0);
  EXPECT_EQ(BatchIndex, 5);
  EXPECT_EQ(Requests(), 0);  // pushed, not pulled
  EXPECT_EQ(Texts(MSG_DEBUG), std::vector<std::string>{"hello new world\ndebug=1"});
}

TEST_F(RecvTest, DebugLevelFifteenIsUnsignedAndLevelZeroIsSilent) {
  // With the top bit set the word is negative as an int32_t, and a signed shift would give level
  // -1 instead of 15.
  ASSERT_EQ(Receive(DebugScript(0xF0000000), [] { RecvDebug(); }), 0u);
  EXPECT_EQ(debug, 15);
  EXPECT_EQ(Texts(MSG_DEBUG), std::vector<std::string>{"hello new world\ndebug=15"});
  TearDown();
  SetUp();
  ASSERT_EQ(Receive(DebugScript(0x00000002), [] { RecvDebug(); }), 0u);
  EXPECT_EQ(debug, 0);
  EXPECT_TRUE(Texts(MSG_DEBUG).empty());
}

TEST_F(RecvTest, BatchModePullsTheDirectoryAndBuildsTheThreePaths) {
  const auto dir = frontend::BatchDirectoryMessage("/tmp/run/");
  ASSERT_EQ(Receive(DebugScript(0x01000007, &dir), [] { RecvDebug(); }), 0u);
  EXPECT_EQ(ComputeMode, 1);
  EXPECT_EQ(Requests(), 1);
  EXPECT_STREQ(szLogPath, "/tmp/run/Batch7.txt");
  EXPECT_STREQ(szExtPath, "/tmp/run/Batch7.ext");
  EXPECT_STREQ(szSnpPath, "/tmp/run/Batch7.snp");
}

TEST_F(RecvTest, BatchDirectoryThatFitsExactlyIsTakenOneByteMoreIsRefused) {
  // "Batch7.txt" takes 10 characters; with the zero the path holds at most 255 of text. A
  // directory without its separator gets one, which counts as well.
  std::vector<unsigned char> fits(244, 'a');
  // 244 characters, the added separator and the 10 of "Batch7.txt" make exactly 255.
  fits.push_back(0);
  ASSERT_EQ(Receive(DebugScript(0x01000007, &fits), [] { RecvDebug(); }), 0u);
  EXPECT_EQ(std::string(szLogPath), std::string(244, 'a') + "/Batch7.txt");
  TearDown();
  SetUp();
  // The old zero becomes the separator and a new zero follows, so none is added and the path is
  // again 244 + 1 + 10 = 255 long.
  fits.back() = '/';
  fits.push_back(0);
  ASSERT_EQ(Receive(DebugScript(0x01000007, &fits), [] { RecvDebug(); }), 0u);
  EXPECT_EQ(std::string(szLogPath).size(), 255u);
  TearDown();
  SetUp();
  // One more character makes 245 + 1 + 10 = 256, which leaves no room for the zero.
  std::vector<unsigned char> longer(245, 'a');
  longer.push_back(0);
  EXPECT_EQ(Receive(DebugScript(0x01000007, &longer), [] { RecvDebug(); }), kEmdBatchDirectory);
  EXPECT_EQ(ComputeMode, 0);  // the error goes to the front end, as there is no batch file
  EXPECT_EQ(Texts(MSG_ERROR).size(), 1u);
  EXPECT_STREQ(szLogPath, "");
}

TEST_F(RecvTest, BatchDirectoryWithoutItsZeroIsRefused) {
  // No byte of either message is zero, so the text has no end; the refusal must leave the log path
  // empty.
  for (size_t n : {256u, 300u}) {
    const std::vector<unsigned char> dir(n, 'd');
    EXPECT_EQ(Receive(DebugScript(0x01000000, &dir), [] { RecvDebug(); }), kEmdBatchDirectory) << n;
    EXPECT_STREQ(szLogPath, "");
    TearDown();
    SetUp();
  }
}

TEST_F(RecvTest, QuantumInfoConvertsThePlotToBohrTheFirstFieldAxisAndThePrintLevel) {
  QuantumInfoRecord q;
  q.X0 = 1.0;
  q.Y0 = -2.0;
  q.ZV = 0.5;
  // Only the first axis is lowered by one on reception (3 becomes 2); the second and the magnetic
  // axis, both sent as 2, stay 2.
  q.nFieldAxis1 = 3;
  q.nFieldAxis2 = 2;
  // The low half is the log level (2) and the high half the status level (1). A nonzero log level
  // turns logging on and replaces PrintLevel with itself.
  q.PrintLevel = 0x00010002;
  q.rCIMaxExcitation = 12.5;
  q.nMagneticAxis = 2;
  q.rMagneticField = 0.75;
  ComputeInfoRecord c;
  c.rBoxX = 10;
  c.rBoxY = 21;
  c.rBoxZ = -3;
  c.fSendWarnings = 1;
  c.rFrictionCoefficient = 5.5;
  c.nRefreshCycles = 4;
  ASSERT_EQ(Receive(SettingsScript(q, c), ReceiveSettings), 0u);
  EXPECT_EQ(Requests(), 2);
  // Exact comparison holds because the expected values are formed by the same single
  // multiplication as the conversion.
  EXPECT_EQ(QuantumInfo.X0, 1.889725985);
  EXPECT_EQ(QuantumInfo.Y0, -2.0 * 1.889725985);
  EXPECT_EQ(QuantumInfo.ZV, 0.5 * 1.889725985);
  EXPECT_EQ(QuantumInfo.XH, 0.0);
  EXPECT_EQ(QuantumInfo.nFieldAxis1, 2);
  EXPECT_EQ(QuantumInfo.nFieldAxis2, 2);
  EXPECT_EQ(WillLogPrint, 2);
  EXPECT_EQ(WillStatusPrint, 1);
  EXPECT_EQ(fLogging, 1);
  EXPECT_EQ(QuantumInfo.PrintLevel, 2);
  EXPECT_EQ(QuantumInfo.rCIMaxExcitation, 12.5);
  EXPECT_EQ(QuantumInfo.nMagneticAxis, 2);
  EXPECT_EQ(QuantumInfo.rMagneticField, 0.75);
  EXPECT_EQ(halfBoxX, 5.0);
  EXPECT_EQ(halfBoxY, 10.5);
  // The edges are halved as they come, odd or negative: 21 gives 10.5 and -3 gives -1.5.
  EXPECT_EQ(halfBoxZ, -1.5);
  EXPECT_EQ(fSendWarnings, 1);
  EXPECT_EQ(ComputeInfo.rFrictionCoefficient, 5.5);
  EXPECT_EQ(ComputeInfo.nRefreshCycles, 4);
}

TEST_F(RecvTest, StatusLevelAloneLeavesLoggingOffAndThePrintLevelAsReceived) {
  QuantumInfoRecord q;
  // The log half is 0 here, so PrintLevel keeps its status bits instead of being cut down to the
  // log level.
  q.PrintLevel = 0x00010000;
  ASSERT_EQ(Receive(SettingsScript(q), ReceiveSettings), 0u);
  EXPECT_EQ(fLogging, 0);
  EXPECT_EQ(WillStatusPrint, 1);
  EXPECT_EQ(QuantumInfo.PrintLevel, 0x00010000);
}

TEST_F(RecvTest, HartreeFockSettingOtherThanRhfOrUhfIsRefused) {
  for (int32_t hf : {0, 1, 2, -1}) {
    QuantumInfoRecord q;
    q.nHFMethod = hf;
    EXPECT_EQ(Receive(SettingsScript(q), ReceiveSettings), hf == 0 || hf == 1 ? 0u : kEmdHFMethod) << hf;
    TearDown();
    SetUp();
  }
}

TEST_F(RecvTest, PelmoLevelSetsTheMethodCodeAndMustAgreeWithTheMethodWord) {
  struct Case {
    int32_t word, level, code;
    bool agree;
  };
  // Levels 0 and 1 both give code 1, level 2 gives 2 and level 3 gives 5. A row agrees when that
  // code equals the one its method word maps to, so words 7 and 5 both go with level 3.
  const Case cases[] = {
      {10, 1, 1, true}, {10, 0, 1, true}, {11, 2, 2, true}, {7, 3, 5, true},  {5, 3, 5, true},
      {10, 3, 5, false}, {11, 1, 1, false}, {7, 2, 2, false}, {10, 2, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("word " + std::to_string(c.word) + " level " + std::to_string(c.level));
    gEdition = Edition::Pelmo;
    // The code of the method word has to be in place before the settings arrive, since the level
    // is checked against it.
    fPreviousMethod = MethodCodeOfWord(c.word);
    QuantumInfoRecord q;
    q.nPelmoLevel = c.level;
    EXPECT_EQ(Receive(SettingsScript(q), ReceiveSettings), c.agree ? 0u : kEmdPelmoLevelMismatch);
    // Checked for the refused rows too: the code follows the level even when the reception ends in
    // an error.
    EXPECT_EQ(extra->method, c.code);
    TearDown();
    SetUp();
  }
}

TEST_F(RecvTest, NdoEditionLeavesTheMethodCodeToTheTask) {
  QuantumInfoRecord q;
  // Under the Pelmo edition level 3 would set code 5; here the code must stay 0.
  q.nPelmoLevel = 3;
  ASSERT_EQ(Receive(SettingsScript(q), ReceiveSettings), 0u);
  EXPECT_EQ(extra->method, 0);
}
