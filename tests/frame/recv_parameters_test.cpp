// Reception of the byte-order probe, the method word and the parameter blocks.
#include <cmath>

#include "frame/recv_fixture.hpp"

using frontend::Script;
using recv_test::RecvTest;

namespace {

// A script of the probe, the method word and a block of `bytes` bytes whose doubles count up
// from 1 (so every value tells where on the wire it came from).
Script ParameterScript(int32_t word, size_t bytes, bool foreign = false) {
  // The order is fixed by the receiver: the probe settles the byte order for the word and the
  // block after it.
  Script s;
  s.Answer(MSG_DATA, EncodeInt32(BYTE_ORDER_PROBE, foreign));
  s.Answer(MSG_DATA, EncodeInt32(word, foreign));
  // The size must be a multiple of 8. As the values count from 1, the last one equals bytes / 8.
  std::vector<double> v(bytes / 8);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i + 1);
  s.Answer(MSG_DATA, EncodeDoubleArray(v, foreign));
  return s;
}

struct BlockCase {
  Edition edition;
  // The word as it arrives; code below is the method it is turned into. They differ in the PELMO
  // edition, where word 10 stands for 1, and are equal in the NDO cases here.
  int32_t word;
  int32_t code;
  size_t bytes;
  std::vector<double> *lastTable;  // the table that the block's last value fills
  size_t lastIndex;                // where the last value lands
};

}  // namespace

TEST_F(RecvTest, EachMethodWordDrawsItsBlockAndFillsItsTablesToTheLastValue) {
  // The last slots of tables with 210 rows of 25 and of 30 values: 5249 and 6299.
  const size_t nddoLast = 209 * 25 + 24, gaussLast = 209 * 30 + 29;
  // A 10368-byte block has 1296 doubles, 108 rows of 12. Its last row lands in table row 158, not
  // 107, because the second half belongs to the capping atoms from row 105 on. Method 3 is absent,
  // since it draws further blocks and has its own tests.
  const BlockCase cases[] = {
      {Edition::Pelmo, 10, 1, 10368, &CINDOParam, 158 * 12 + 11},
      {Edition::Pelmo, 11, 2, 10368, &CINDOParam, 158 * 12 + 11},
      {Edition::Pelmo, 7, 5, 92400, &AM1Param, gaussLast},
      {Edition::Pelmo, 4, 5, 92400, &AM1Param, gaussLast},
      {Edition::Ndo, 1, 1, 10368, &CINDOParam, 158 * 12 + 11},
      {Edition::Ndo, 2, 2, 10368, &CINDOParam, 158 * 12 + 11},
      {Edition::Ndo, 4, 4, 42000, &KELVOParam, nddoLast},
      {Edition::Ndo, 5, 5, 92400, &AM1Param, gaussLast},
      {Edition::Ndo, 6, 6, 92400, &AM1Param, gaussLast},
      {Edition::Ndo, 7, 7, 92400, &AM1Param, gaussLast},
      {Edition::Ndo, 8, 8, 27648, &ZINDOParam, 158 * 32 + 31},
      {Edition::Ndo, 9, 9, 30240, &ZINDOSParam, 158 * 3 + 2},
      {Edition::Ndo, 10, 10, 42000, &KELVOParam, nddoLast},
  };
  for (const BlockCase &c : cases) {
    SCOPED_TRACE("word " + std::to_string(c.word) + (c.edition == Edition::Ndo ? " NDO" : " PELMO"));
    // Clears the tables of the case before, so a value found below must have come from this block.
    ResetReceptionState();
    gEdition = c.edition;
    EXPECT_EQ(ParameterBlockDoubles(c.code, c.edition == Edition::Ndo) * 8, c.bytes);
    ASSERT_EQ(Receive(ParameterScript(c.word, c.bytes), [] { RecvParameters(); }), 0u);
    EXPECT_EQ(fPreviousMethod, c.code);
    ASSERT_GT(c.lastTable->size(), c.lastIndex);
    // The block's last double at the last slot shows that nothing was skipped or shifted: for
    // 92400 bytes it is 11550, which is 5250 values of the first table plus 6300 of the second.
    EXPECT_EQ((*c.lastTable)[c.lastIndex], static_cast<double>(c.bytes / 8));
  }
  // Thirteen cases with three requests each: probe, word and block. The fixture's count runs on
  // across conversations.
  EXPECT_EQ(Requests(), 3 * 13);
}

TEST_F(RecvTest, PelmoNddoBlockFillsTheReceivedTableNotTheWorkingOne) {
  gEdition = Edition::Pelmo;
  ASSERT_EQ(Receive(ParameterScript(5, 92400), [] { RecvParameters(); }), 0u);
  ASSERT_EQ(OLDKELVOParam.size(), 210u * 25);
  // The first pass carries 210 * 12 = 2520 values, so row 0, slot 12 gets number 2521, and row 1,
  // slot 12 comes 13 later. The second table starts after 5250 values.
  EXPECT_TRUE(KELVOParam.empty());
  // First pass: slots 0-11 of every row; second pass: slots 12-24.
  EXPECT_EQ(OLDKELVOParam[0], 1.0);
  EXPECT_EQ(OLDKELVOParam[11], 12.0);
  EXPECT_EQ(OLDKELVOParam[25], 13.0);
  EXPECT_EQ(OLDKELVOParam[12], 210.0 * 12 + 1);
  EXPECT_EQ(OLDKELVOParam[25 + 12], 210.0 * 12 + 14);
  EXPECT_EQ(AM1Param[0], 5250.0 + 1);
}

TEST_F(RecvTest, CndoWireRowsSwapG1AndG2AndCoverElementsOneToFiftyFourAndTheirCappingRows) {
  gEdition = Edition::Pelmo;
  ASSERT_EQ(Receive(ParameterScript(11, 10368), [] { RecvParameters(); }), 0u);
  EXPECT_EQ(fPreviousMethod, 2);
  ASSERT_EQ(CINDOParam.size(), 210u * 12);
  // The value expected from a wire row and slot, both counted from 0.
  auto wire = [](int row, int k) { return static_cast<double>(row * 12 + k + 1); };
  // Carbon (row 5) holds the sixth wire row: xs xp xd hs hp hd beta g2 g1 eisolCNDO eisolINDO h.
  const double *c = &CINDOParam[5 * 12];
  EXPECT_EQ(c[kXs], wire(5, 0));
  EXPECT_EQ(c[kXp], wire(5, 1));
  EXPECT_EQ(c[kXd], wire(5, 2));
  EXPECT_EQ(c[kHs], wire(5, 3));
  EXPECT_EQ(c[kHd], wire(5, 5));
  EXPECT_EQ(c[kBeta], wire(5, 6));
  // Wire slot 7 holds g2 and slot 8 g1, so copying the row straight across would exchange the two.
  EXPECT_EQ(c[kG2], wire(5, 7));
  EXPECT_EQ(c[kG1], wire(5, 8));
  EXPECT_EQ(c[kH], wire(5, 11));
  // Rows that no wire row reaches: the gap from 54 to 104 and the rows after 158. They must stay
  // zero.
  for (int row : {54, 60, 104, 159, 209})
    for (int k = 0; k < 12; ++k) EXPECT_EQ(CINDOParam[static_cast<size_t>(row * 12 + k)], 0.0) << row;
  // Capping carbon (row 110) holds wire row 59.
  EXPECT_EQ(CINDOParam[110 * 12 + kXs], wire(59, 0));
  EXPECT_EQ(CINDOParam[110 * 12 + kG1], wire(59, 8));
  EXPECT_EQ(CINDOParam[53 * 12 + kH], wire(53, 11));
  EXPECT_EQ(CINDOParam[105 * 12 + kXs], wire(54, 0));
}

TEST_F(RecvTest, ZindoBlockFillsItsTablesInThreePassesAndTheGammasLast) {
  // The set-up selects the NDO edition, so word 9 is used unchanged.
  ASSERT_EQ(Receive(ParameterScript(9, 30240), [] { RecvParameters(); }), 0u);
  ASSERT_EQ(ZINDOParam.size(), 210u * 32);
  ASSERT_EQ(ZINDOSParam.size(), 210u * 3);
  EXPECT_EQ(ZINDOParam[0], 1.0);                        // wire row 0, slot 0
  EXPECT_EQ(ZINDOParam[12], 13.0);                      // slot 12 ends the first pass
  EXPECT_EQ(ZINDOParam[32], 14.0);                      // wire row 1 starts at slot 0
  // The passes carry 13, 10 and 9 slots of all 108 rows. A pass starting at slot k therefore
  // begins with number 108 * k + 1.
  EXPECT_EQ(ZINDOParam[13], 108.0 * 13 + 1);            // second pass
  EXPECT_EQ(ZINDOParam[23], 108.0 * 23 + 1);            // third pass
  // The 32 slots are complete by now; three gammas per row follow.
  EXPECT_EQ(ZINDOSParam[0], 108.0 * 32 + 1);
  EXPECT_EQ(ZINDOParam[105 * 32], 54.0 * 13 + 1);      // wire row 54 is capping hydrogen
}

TEST_F(RecvTest, Mindo3PairsGoToTheRecordOfTheirSlotsAndInvalidOnesAreDropped) {
  Script s = ParameterScript(3, 42000);
  // A negative number means the capping atom of that element and takes slot 105 plus the element,
  // so -6 is slot 111. The order within a pair does not matter.
  const Mindo3Pair pairs[] = {
      {6, 1, 0.5, 0.25},        // slots 1 and 6: record 15
      {-6, 1, 1.5, 1.25},       // slots 1 and 111: record 6105
      {-105, -105, 2.5, 2.25},  // the last record
      {0, 6, 9, 9},             // no element
      {106, 1, 9, 9},           // beyond the table
      {1, -106, 9, 9},
      {std::nan(""), 1, 9, 9},
  };
  // The count covers all entries sent, including those that will be dropped.
  s.Answer(MSG_DATA, EncodeInt32(7));
  s.Answer(MSG_DATA, EncodeMindo3Pairs(pairs));
  ASSERT_EQ(Receive(s, [] { RecvParameters(); }), 0u);
  EXPECT_EQ(Requests(), 5);
  ASSERT_EQ(MINDO3Param.size(), 22155u * 2);
  // With the larger slot h and the smaller slot l the record is h * (h - 1) / 2 + l - 1: for 6 and
  // 1 that is 15, for 111 and 1 it is 6105. All 210 slots give 22155 records.
  EXPECT_EQ(Mindo3Record(6, 1), 15);
  EXPECT_EQ(Mindo3Record(1, 111), 6105);
  EXPECT_EQ(MINDO3Param[2 * 15], 0.5);
  EXPECT_EQ(MINDO3Param[2 * 15 + 1], 0.25);
  EXPECT_EQ(MINDO3Param[2 * 6105], 1.5);
  EXPECT_EQ(MINDO3Param[2 * 6105 + 1], 1.25);
  EXPECT_EQ(MINDO3Param[2 * 22154], 2.5);
  size_t filled = 0;
  for (double v : MINDO3Param) filled += v != 0.0;
  // Three valid pairs with two values each; a stray 9 from a dropped pair would raise the number.
  EXPECT_EQ(filled, 6u);
  const auto errors = Texts(MSG_ERROR);
  // One message for each dropped pair, yet the reception goes on and returns normally.
  ASSERT_EQ(errors.size(), 4u);
  for (const std::string &e : errors) EXPECT_EQ(e, "Invalid parameter(s) in mindo3_3.abp");
  EXPECT_EQ(KELVOParam.size(), 210u * 25);
}

TEST_F(RecvTest, Mindo3PairCountOutsideTheTableIsRefused) {
  // One below the lowest count and one above the table's 22155 records.
  for (int32_t n : {-1, 22156}) {
    ResetReceptionState();
    Script s = ParameterScript(3, 42000);
    s.Answer(MSG_DATA, EncodeInt32(n));
    EXPECT_EQ(Receive(s, [] { RecvParameters(); }), kEmdPairCount) << n;
  }
}

TEST_F(RecvTest, NdoMethodWordOutsideOneToTenIsRefusedBeforeAnyBlock) {
  // In the PELMO edition 11 is a valid word, but here it is refused like 0 and -3.
  for (int32_t word : {0, 11, -3}) {
    ResetReceptionState();
    Script s;
    s.Answer(MSG_DATA, EncodeInt32(BYTE_ORDER_PROBE));
    s.Answer(MSG_DATA, EncodeInt32(word));
    EXPECT_EQ(Receive(s, [] { RecvParameters(); }), kEmdUnknownMethod) << word;
    EXPECT_TRUE(KELVOParam.empty() && CINDOParam.empty() && ZINDOParam.empty());
  }
  // Two requests for each word, probe and method; the block is not asked for.
  EXPECT_EQ(Requests(), 6);
  EXPECT_EQ(Texts(MSG_ERROR).size(), 3u);
}

TEST_F(RecvTest, AFrontEndOfTheOtherByteOrderHasEveryValueConvertedIntact) {
  // Runs the whole job and not a cut script, because the byte order is learned from the probe at
  // its start.
  frontend::SemiJob job = Job("AM1");
  job.foreign = true;
  job.debugWord = frontend::DebugWord(1, 0, 5);
  job.quantum.X0 = 1.0;
  job.quantum.rCIMaxExcitation = 7.25;
  // With its bytes reversed this would read 0x02000100, so a missed conversion cannot pass
  // unnoticed.
  job.quantum.PrintLevel = 0x00010002;
  job.compute.rBoxX = 10.5;
  job.compute.nRefreshCycles = 3;
  job.atoms[1].charge = 0.125;
  job.compute.fRestraints = 1;
  // Mixes 4-byte integers and doubles in one record, which have to be swapped each at its own
  // width.
  job.restraints[kTether].push_back({0, {2, 0, 0, 0}, 5.5, 1.0, -2.0, 3.0});
  ASSERT_EQ(Receive(frontend::ScriptOf(job), ReceiveJob), 0u);
  EXPECT_EQ(fByteOrder, 1);
  EXPECT_EQ(fPreviousMethod, 5);
  EXPECT_EQ(debug, 1);
  EXPECT_EQ(BatchIndex, 5);
  EXPECT_EQ(KELVOParam, job.tables.kelvo);
  EXPECT_EQ(AM1Param, job.tables.am1);
  // X0 was sent as 1.0 and is converted from angstroms to bohrs, while the box length and the atom
  // coordinates below keep their values.
  EXPECT_EQ(QuantumInfo.X0, 1.889725985);
  EXPECT_EQ(QuantumInfo.rCIMaxExcitation, 7.25);
  EXPECT_EQ(WillStatusPrint, 1);
  EXPECT_EQ(ComputeInfo.rBoxX, 10.5);
  EXPECT_EQ(ComputeInfo.nRefreshCycles, 3);
  ASSERT_EQ(natoms, 3);
  EXPECT_EQ(atom[2].x, 1.8);
  EXPECT_EQ(atom[2].z, -0.4);
  EXPECT_EQ(atom[1].mass, frontend::ElementMass(1));
  // Only atom 1 was given a charge, and all three atoms are in the quantum region.
  EXPECT_EQ(ExtraCharge, 0.125);
  ASSERT_EQ(preRestraint[kTether].size(), 1u);
  EXPECT_EQ(preRestraint[kTether][0].atoms[0], 2);
  EXPECT_EQ(preRestraint[kTether][0].rForceConstant, 5.5);
  EXPECT_EQ(preRestraint[kTether][0].rTargetZ, 3.0);
  EXPECT_EQ(task->indexreal, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(extra->method, 5);
}

TEST_F(RecvTest, ProjectParameterFilesGiveTheBlocksAndCappingRowsCopyTheElements) {
  const std::string dir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  // Method 8 is left out, as loading it throws; this is checked at the end.
  for (int code : {1, 2, 3, 4, 5, 6, 7, 9, 10}) {
    SCOPED_TRACE(code);
    frontend::MethodParameters m = frontend::LoadParameters(dir, code);
    // Ties the two sides together: what the front end encodes must have the size the receiver asks
    // for.
    EXPECT_EQ(EncodeParameterBlock(code, true, m.tables).size(), ParameterBlockDoubles(code, true) * 8);
  }
  // Carbon in AM1: Uss and the first Gaussian as published; capping carbon the same.
  frontend::MethodParameters am1 = frontend::LoadParameters(dir, 5);
  EXPECT_NEAR(am1.tables.kelvo[5 * 25 + kUss], -52.028658, 1e-9);
  EXPECT_EQ(am1.tables.kelvo[110 * 25 + kUss], am1.tables.kelvo[5 * 25 + kUss]);
  EXPECT_NEAR(am1.tables.am1[5 * 30 + 0], 0.011355, 1e-9);
  // MINDO/3: gammaMINDO3 in slot 23; pairs in every capping combination.
  frontend::MethodParameters m3 = frontend::LoadParameters(dir, 3);
  EXPECT_NEAR(m3.tables.kelvo[0 * 25 + 23], 12.848, 1e-12);
  // Forty element pairs, each with either atom, both or none as a capping atom, give 160.
  EXPECT_EQ(m3.pairs.size(), 4u * 40);
  EXPECT_THROW(frontend::LoadParameters(dir, 8), std::runtime_error);
  EXPECT_THROW(frontend::LoadParameters("/nonexistent", 4), std::runtime_error);
}
