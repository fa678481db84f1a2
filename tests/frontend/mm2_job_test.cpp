// The mechanics job as the front end builds it: the parameter file's length in the back end's own
// order, the file in pieces of at most 16384 bytes that rebuild it byte for byte, the debug word
// pushed after the last piece, and bond words carrying the neighbour and the bond type.
#include <gtest/gtest.h>

#include <stdexcept>

#include "frontend/mm2_job.hpp"
#include "lib/commun/serial/link.hpp"

namespace {

frontend::JobRequest Water() {
  frontend::JobRequest req;
  req.method = frontend::FindMethod("MM2");
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  req.molecule = frontend::ParseXyz("3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n", "water");
  frontend::FindBonds(req.molecule);
  req.molecule.atoms[0].type = 6;
  req.molecule.atoms[0].bondTypes = {1, 2};
  req.molecule.atoms[1].type = req.molecule.atoms[2].type = 21;
  return req;
}

TEST(Mm2Job, ParameterFileLengthPiecesAndDebugWordInOrder) {
  frontend::Mm2Job job = frontend::Mm2JobOf(Water());
  job.parFile.assign(40000, 0);
  for (size_t i = 0; i < job.parFile.size(); ++i) job.parFile[i] = static_cast<unsigned char>(i * 7);
  job.foreign = true;  // the length word stays in the back end's own order all the same
  const frontend::Script s = frontend::Mm2ScriptOf(job);
  ASSERT_GE(s.steps.size(), 5u);
  const auto body = [&](size_t k) {
    return std::vector<unsigned char>(s.steps[k].bytes.begin() + CSEND_MSG_BYTES, s.steps[k].bytes.end());
  };
  EXPECT_EQ(DecodeHeader(s.steps[0].bytes.data()).type, MSG_CONTROL);
  EXPECT_EQ(body(0), (std::vector<unsigned char>{0x40, 0x9c, 0, 0}));  // 40000 little-endian
  std::vector<unsigned char> file;
  size_t k = 1;
  for (; s.steps[k].label == "parameter file"; ++k) {
    EXPECT_EQ(s.steps[k].kind, frontend::Step::Answer);
    EXPECT_LE(body(k).size(), 16384u);
    const auto b = body(k);
    file.insert(file.end(), b.begin(), b.end());
  }
  EXPECT_EQ(k, 4u);  // 16384 + 16384 + 7232
  EXPECT_EQ(file, job.parFile);
  EXPECT_EQ(s.steps[k].kind, frontend::Step::Push);
  EXPECT_EQ(s.steps[k].label, "debug word");
  EXPECT_EQ(s.steps[k + 1].label, "ComputeInfo");
  EXPECT_EQ(s.steps[k + 2].label, "MechanicsInfo");
  EXPECT_EQ(body(k + 2).size(), 172u);
}

TEST(Mm2Job, BondWordsCarryNeighbourAndTypeAndAtomsNeedATypeOfTheirOwn) {
  const frontend::JobRequest req = Water();
  const AtomWireRecord o = frontend::Mm2AtomWireOf(req.molecule.atoms[0], 0);
  EXPECT_EQ(o.type, 6);
  ASSERT_EQ(o.nbonds, 2);
  EXPECT_EQ(o.bonds[0], (1 << 16) | 1);
  EXPECT_EQ(o.bonds[1], (2 << 16) | 2);
  const AtomWireRecord h = frontend::Mm2AtomWireOf(req.molecule.atoms[1], 1);
  EXPECT_EQ(h.bonds[0], (1 << 16) | 0);  // no bond type given: single
  frontend::InputAtom untyped = req.molecule.atoms[2];
  untyped.type = 0;
  EXPECT_THROW(frontend::Mm2AtomWireOf(untyped, 2), std::runtime_error);

  frontend::JobRequest opt = Water();
  opt.task = "optimize";
  EXPECT_EQ(frontend::Mm2JobOf(opt).compute.nOptimizer, 3);  // eigenvector following's stand-in
  opt.optimizer = 1;
  EXPECT_EQ(frontend::Mm2JobOf(opt).compute.nOptimizer, 1);
  opt.optimizer = frontend::kOptimizerConjugateDirections;
  EXPECT_THROW(frontend::Mm2JobOf(opt), std::runtime_error);
}

}  // namespace

// The mechanics back end takes at most 16,384 atoms (its pair lists hold at most 2^27 pairs):
// a larger molecule is refused before the run with one line, even one whose atoms have no bonds
// beyond that range; the largest one is taken.
TEST(Mm2Job, AMoleculeBeyondTheBackEndsAtomLimitIsRefusedBeforeTheRun) {
  frontend::JobRequest req = Water();
  frontend::InputAtom argon;
  argon.z = 18;
  argon.type = 51;
  for (size_t n : {size_t{16384}, size_t{16385}, size_t{100000}}) {
    SCOPED_TRACE(n);
    req.molecule.atoms.resize(3);
    for (size_t i = 3; i < n; ++i) {
      argon.x = 4.0 * static_cast<double>(i);
      req.molecule.atoms.push_back(argon);
    }
    try {
      const frontend::Mm2Job job = frontend::Mm2JobOf(req);
      EXPECT_EQ(n, 16384u) << "taken";
      EXPECT_EQ(job.atoms.size(), n);
    } catch (const std::runtime_error &e) {
      EXPECT_NE(n, 16384u) << e.what();
      EXPECT_EQ(std::string(e.what()), "MM2 takes at most 16,384 atoms, the mechanics back end's limit; the molecule has " + std::to_string(n));
    }
  }
}
