// Reception of the atoms, the quantum region with its capping atoms, the restraints, the task,
// the geometries of a synchronous transit and the velocities.
#include <functional>

#include "frame/recv_fixture.hpp"

using frontend::Script;
using recv_test::RecvTest;

namespace {

// The blocks of a job from the atom count on; the settings are put in place as if received.
Script MoleculeScript(const frontend::SemiJob &job) {
  // Building the script also writes the global settings, so it has to happen after SetUp has reset
  // them and before the receivers run.
  Script all = frontend::ScriptOf(job);
  Script s;
  bool after = false;
  for (const frontend::Step &step : all.steps) {
    // The push is tested before the flag is set, so the ComputeInfo step itself is left out and
    // the script begins at the atom count.
    if (after) s.steps.push_back(step);
    if (step.label == "ComputeInfo") after = true;
  }
  // These assignments stand in for the blocks that were cut off. Without them the receivers would
  // work with reset settings, for example with no restraint flag or no method to compare the task
  // against.
  QuantumInfo = job.quantum;
  ComputeInfo = job.compute;
  fPreviousMethod = job.blockCode;
  // In the NDO edition the method starts at 0 and is filled in by the task; the next test but one
  // to use this checks that it ends as 5 for AM1.
  extra->method = job.ndoEdition ? 0 : job.blockCode;
  return s;
}

// The order is that of the script: atoms, restraints, task. The restraints are asked for only when
// the flag is set, because the script holds no such block otherwise and the next answer would be
// taken for it.
void ReceiveMolecule() {
  CleanUp();
  RecvAtoms();
  if (ComputeInfo.fRestraints != 0) RecvRestraints();
  RecvTask();
}

// Bonds are atom indices counted from 0. The list is copied without a length check, so it must fit
// the record's bonds array.
AtomWireRecord Atom(int z, bool selected, std::vector<int> bonds, double charge = 0) {
  AtomWireRecord a;
  a.atnum = z;
  a.selected = selected ? 1 : 0;
  a.nbonds = static_cast<int32_t>(bonds.size());
  for (size_t k = 0; k < bonds.size(); ++k) a.bonds[k] = bonds[k];
  a.charge = charge;
  return a;
}

// The task of the atoms whose wire selected flag is set (all when none is).
void SelectedTask(frontend::SemiJob &job) {
  // Task atoms count from 1, unlike bonds, hence i + 1 below.
  job.task.indexreal.clear();
  for (size_t i = 0; i < job.atoms.size(); ++i)
    if (job.atoms[i].selected) job.task.indexreal.push_back(static_cast<int32_t>(i + 1));
  // An empty selection means the whole molecule, so every atom is listed.
  if (job.task.indexreal.empty())
    for (size_t i = 0; i < job.atoms.size(); ++i) job.task.indexreal.push_back(static_cast<int32_t>(i + 1));
  job.task.iatbegin = 1;
  job.task.iatend = static_cast<int32_t>(job.task.indexreal.size());
  job.task.MaxLocalAtoms = job.task.iatend;
  // Reckons four orbitals for each listed atom, whatever its element.
  job.task.MaxLocalOrbitals = 4 * job.task.iatend;
}

}  // namespace

// Atom 0 is the quantum region, atom 1 its unselected neighbour and atom 2 has no bond to it. The
// body stops before the task, so the counts are those from before the capping atom is appended.
TEST_F(RecvTest, AnUnselectedNeighbourOfTheQuantumRegionBecomesItsCappingAtom) {
  frontend::SemiJob job = Job("AM1");
  job.atoms = {Atom(6, true, {1}, 0.3), Atom(6, false, {0}, -0.2), Atom(8, false, {}, -0.4)};
  // A value other than 0 or 1, to show that the flag is reduced to 1.
  job.atoms[1].fixed = 7;
  SelectedTask(job);
  ASSERT_EQ(Receive(MoleculeScript(job), [] {
              CleanUp();
              RecvAtoms();
            }),
            0u);
  EXPECT_EQ(SelectedAtoms, 1);
  EXPECT_EQ(NumOnBoundary, 1);
  EXPECT_EQ(FreeAtoms, 2);
  // The mark is -1 for a capping atom, 1 for an atom that stays outside and 0 for a quantum atom.
  EXPECT_EQ(atom[1].unselected, -1);
  // Capping atoms use the element number plus 105, which leads to their own rows in the parameter
  // tables: 111 belongs to row 110.
  EXPECT_EQ(atom[1].atnum, 6 + 105);
  EXPECT_EQ(atom[1].fixed, 1);
  EXPECT_EQ(atom[0].boundary, 1);
  EXPECT_EQ(atom[0].charge, 0.0);
  EXPECT_EQ(atom[1].charge, -0.2);  // a capping atom keeps its charge
  EXPECT_EQ(atom[2].unselected, 1);
  EXPECT_EQ(atom[2].atnum, 8);
  EXPECT_EQ(atom[2].charge, -0.4);
  // Sum of the quantum atom and its capping atom, 0.3 - 0.2; the point charge of -0.4 does not
  // count.
  EXPECT_DOUBLE_EQ(ExtraCharge, 0.1);
}

TEST_F(RecvTest, TheTaskAppendsTheCappingAtomsAndIndexesTheAtoms) {
  frontend::SemiJob job = Job("AM1");
  job.atoms = {Atom(6, true, {1}), Atom(6, false, {0}), Atom(8, false, {})};
  SelectedTask(job);
  // The front end counts the orbitals of the one carbon. The capping atom adds four more, so the
  // end moves from 4 to 8.
  job.task.icolend = 4;
  ASSERT_EQ(Receive(MoleculeScript(job), ReceiveMolecule), 0u);
  EXPECT_EQ(task->indexreal, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(SelectedAtoms, 2);
  // Holds for each atom its position in the task, counted from 1, or -1 when it is not part of it.
  EXPECT_EQ(AtomIndex, (std::vector<int32_t>{1, 2, -1}));
  EXPECT_EQ(task->iatbegin, 1);
  EXPECT_EQ(task->iatend, 2);
  EXPECT_EQ(task->icolend, 8);
  EXPECT_EQ(MaxLocalAtoms, 2);
  EXPECT_EQ(MaxLocalOrbitals, 8);
  // Three components for each of the two task atoms, not for all three atoms of the molecule.
  EXPECT_EQ(gradient.size(), 6u);
  EXPECT_EQ(extra->method, 5);
  EXPECT_EQ(fPreviousCalType, 3);
  EXPECT_EQ(QuantumInfo.nLevelShiftStart, -1);
}

TEST_F(RecvTest, AnAtomBondedToTwoQuantumAtomsStaysAPointCharge) {
  frontend::SemiJob job = Job("AM1");
  // The nitrogen is a neighbour of both selected carbons. It is not turned into a capping atom, so
  // it keeps element 7 and its charge and stays out of the task.
  job.atoms = {Atom(6, true, {2}), Atom(6, true, {2}), Atom(7, false, {0, 1}, 0.5)};
  SelectedTask(job);
  ASSERT_EQ(Receive(MoleculeScript(job), ReceiveMolecule), 0u);
  EXPECT_EQ(NumOnBoundary, 0);
  EXPECT_EQ(atom[2].atnum, 7);
  EXPECT_EQ(atom[2].unselected, 1);
  EXPECT_EQ(atom[2].charge, 0.5);
  EXPECT_EQ(AtomIndex, (std::vector<int32_t>{1, 2, -1}));
}

TEST_F(RecvTest, WithNoAtomSelectedTheWholeMoleculeIsTheQuantumRegion) {
  frontend::SemiJob job = Job("AM1");
  job.atoms = {Atom(6, false, {1}, 0.25), Atom(1, false, {0}, -0.5), Atom(1, false, {}, 0.5)};
  SelectedTask(job);
  ASSERT_EQ(Receive(MoleculeScript(job), ReceiveMolecule), 0u);
  EXPECT_EQ(SelectedAtoms, 3);
  EXPECT_EQ(FreeAtoms, 3);
  EXPECT_EQ(NumOnBoundary, 0);
  for (const AtomRecord &a : atom) {
    EXPECT_EQ(a.charge, 0.0);
    EXPECT_EQ(a.unselected, 0);
  }
  // The charges are summed before they are cleared: 0.25 - 0.5 + 0.5 = 0.25.
  EXPECT_DOUBLE_EQ(ExtraCharge, 0.25);
  EXPECT_EQ(AtomIndex, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(RecvTest, AtomsArriveInPiecesOf136Records) {
  frontend::SemiJob job = Job("AM1", 300);
  // Each x gives away the atom's index, so atoms 135 and 136, on either side of the first piece's
  // end, reveal a lost or repeated record.
  for (size_t i = 0; i < job.atoms.size(); ++i) job.atoms[i].x = 0.5 * static_cast<double>(i);
  ASSERT_EQ(Receive(MoleculeScript(job), ReceiveMolecule), 0u);
  EXPECT_EQ(Requests(), 1 + 3 + 1);  // count, 136 + 136 + 28 records, task
  ASSERT_EQ(natoms, 300);
  EXPECT_EQ(atom[135].x, 67.5);
  EXPECT_EQ(atom[136].x, 68.0);
  EXPECT_EQ(atom[299].x, 149.5);
  EXPECT_EQ(atom[299].atnum, 1);
}

TEST_F(RecvTest, RestraintsArriveAsAByteStreamInPiecesOf16384Bytes) {
  frontend::SemiJob job = Job("AM1", 4);
  job.compute.fRestraints = 1;
  // The atom indices wrap at 4 to stay inside the molecule, while force constant and target differ
  // for each record and identify it.
  for (int r = 0; r < 400; ++r)
    job.restraints[kDistance].push_back({1, {r % 4, (r + 1) % 4, 0, 0}, 1.0 + r, 0.5 * r, 0, 0});
  job.restraints[kTorsion].push_back({3, {0, 1, 2, 3}, 2.0, -60.0, 0, 0});
  ASSERT_EQ(Receive(MoleculeScript(job), ReceiveMolecule), 0u);
  EXPECT_EQ(Requests(), 1 + 1 + 1 + 2 + 1 + 1);  // count, atoms, counts, 16384 + 4416 bytes, torsion, task
  // The counts are in the order of the restraint kinds. Kinds with a count of 0 cause no request,
  // which is why the total above has none for them.
  EXPECT_EQ((std::vector<int32_t>(rgcNumRestraints, rgcNumRestraints + 4)), (std::vector<int32_t>{0, 400, 0, 1}));
  ASSERT_EQ(preRestraint[kDistance].size(), 400u);
  EXPECT_TRUE(preRestraint[kTether].empty());
  // Record 315 straddles the two pieces (bytes 16380 to 16431).
  const RestraintRecord &r = preRestraint[kDistance][315];
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.atoms[0], 315 % 4);
  EXPECT_EQ(r.rForceConstant, 316.0);
  EXPECT_EQ(r.rTarget, 157.5);
  EXPECT_EQ(preRestraint[kDistance][399].rTarget, 199.5);
  EXPECT_EQ(preRestraint[kTorsion][0].atoms[3], 3);
  EXPECT_EQ(preRestraint[kTorsion][0].rTarget, -60.0);
}

TEST_F(RecvTest, SynchronousTransitPullsTheTwoGeometriesAfterTheTask) {
  frontend::SemiJob job = Job("AM1", 10);
  job.compute.nCalType = 6;
  for (int i = 0; i < 30; ++i) {
    job.geoR.push_back(0.25 * i);
    job.geoP.push_back(-0.5 * i);
  }
  Script s = MoleculeScript(job);
  // Count, atoms, task and then the two geometries, so these are steps 3 and 4. Ten atoms with
  // three doubles each make 240 bytes.
  ASSERT_EQ(s.steps.size(), 5u);
  EXPECT_EQ(s.steps[3].bytes.size(), CSEND_MSG_BYTES + 240u);
  EXPECT_EQ(s.steps[4].bytes.size(), CSEND_MSG_BYTES + 240u);
  ASSERT_EQ(Receive(s, ReceiveMolecule), 0u);
  EXPECT_EQ(geoR, job.geoR);
  EXPECT_EQ(geoP, job.geoP);
}

TEST_F(RecvTest, VelocitiesArriveInPiecesOf682TriplesAndFollowTheTaskOrder) {
  frontend::SemiJob job = Job("AM1", 1000);
  // The task lists the atoms backwards.
  for (int i = 0; i < 1000; ++i) job.task.indexreal[static_cast<size_t>(i)] = 1000 - i;
  // Stored by atom, three in a row, so component c of atom a is 0.001 * (3 * a + c).
  for (int i = 0; i < 3000; ++i) job.velocities.push_back(0.001 * i);
  // The -1 matches no velocity sent, so an entry left unfilled would fail the comparison.
  std::vector<double> out(3 * 5, -1.0);
  ASSERT_EQ(Receive(MoleculeScript(job),
                    [&] {
                      ReceiveMolecule();
                      // Asks for five task positions from position 2 on, counted from 0. Both
                      // pieces are still drawn, since the front end sends all 1000 triples.
                      RecvVelocity(2, 5, out.data());
                    }),
            0u);
  EXPECT_EQ(Requests(), 1 + 8 + 1 + 2);  // count, 8 atom pieces, task, 682 + 318 triples
  for (int p = 0; p < 5; ++p) {
    // Position 2 holds atom 998 of the reversed list, which is index 997, so the first value
    // expected is 0.001 * 2991.
    const int atomIndex = 1000 - (2 + p) - 1;  // 0-based atom of task position 2 + p
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out[static_cast<size_t>(3 * p + c)], 0.001 * (3 * atomIndex + c));
  }
}

// Every value that would send the reception or a later step outside its arrays is refused.
TEST_F(RecvTest, ValuesOutsideTheMoleculeAreRefused) {
  struct Case {
    const char *what;
    std::function<void(frontend::SemiJob &)> change;
    EMD emd;
  };
  // The molecule has three atoms. Bonds and restraints count from 0, so 3 is the first index
  // outside; task atoms count from 1, so there it is 4, and 0 is outside as well.
  const Case cases[] = {
      {"13 neighbours", [](auto &j) { j.atoms[0].nbonds = 13; }, kEmdTooManyBonds},
      {"negative neighbour count", [](auto &j) { j.atoms[1].nbonds = -1; }, kEmdTooManyBonds},
      {"neighbour beyond the molecule",
       [](auto &j) {
         j.atoms[0].nbonds = 1;
         j.atoms[0].bonds[0] = 3;
       },
       kEmdBondOutside},
      {"negative neighbour",
       [](auto &j) {
         // The count must reach slot 1, or the bad entry would lie beyond the neighbours that are
         // in use.
         j.atoms[2].nbonds = 2;
         j.atoms[2].bonds[1] = -1;
       },
       kEmdBondOutside},
      {"negative atomic number", [](auto &j) { j.atoms[1].atnum = -6; }, kEmdAtomicNumber},
      {"task atom 0", [](auto &j) { j.task.indexreal[1] = 0; }, kEmdTaskAtom},
      {"task atom beyond", [](auto &j) { j.task.indexreal[2] = 4; }, kEmdTaskAtom},
      {"atom range from 0", [](auto &j) { j.task.iatbegin = 0; }, kEmdTaskRange},
      {"atom range beyond", [](auto &j) { j.task.iatend = 4; }, kEmdTaskRange},
      {"atom range reversed",
       [](auto &j) {
         j.task.iatbegin = 3;
         j.task.iatend = 1;
       },
       kEmdTaskRange},
      {"first orbital 2", [](auto &j) { j.task.icolbegin = 2; }, kEmdTaskOrbitals},
      {"task of another method", [](auto &j) { j.task.method = 4; }, kEmdTaskMethod},
      {"task method 11", [](auto &j) { j.task.method = 11; }, kEmdUnknownMethod},
      {"restraint atom beyond",
       [](auto &j) {
         // The flag has to be set too, because ReceiveMolecule skips the restraints without it.
         j.compute.fRestraints = 1;
         j.restraints[kAngle].push_back({2, {0, 1, 3, 0}, 1, 1, 0, 0});
       },
       kEmdRestraintAtom},
      {"tether atom negative",
       [](auto &j) {
         j.compute.fRestraints = 1;
         j.restraints[kTether].push_back({0, {-1, 0, 0, 0}, 1, 1, 0, 0});
       },
       kEmdRestraintAtom},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    frontend::SemiJob job = Job("AM1");
    c.change(job);
    EXPECT_EQ(Receive(MoleculeScript(job), ReceiveMolecule), c.emd);
    // A refusal sends exactly one error message to the front end, besides ending the reception
    // with its id.
    EXPECT_EQ(Texts(MSG_ERROR).size(), 1u);
    // Clears the globals and the collected messages by hand, so that the next case starts fresh
    // and its message count begins at 0.
    TearDown();
    SetUp();
  }
}

TEST_F(RecvTest, CountsThatNoMoleculeCanHaveAreRefused) {
  struct Case {
    const char *what;
    Script script;
    EMD emd;
  };
  Script negativeAtoms;
  negativeAtoms.Answer(MSG_DATA, EncodeInt32(-1));
  Script noAtoms;
  noAtoms.Answer(MSG_DATA, EncodeInt32(0));
  Script hugeAtoms;
  hugeAtoms.Answer(MSG_DATA, EncodeInt32(kMaxAtoms + 1));
  for (auto &[what, script, emd] : {Case{"negative atom count", negativeAtoms, kEmdAtomCount},
                                    Case{"no atoms", noAtoms, kEmdAtomCount},
                                    Case{"atom count beyond the range", hugeAtoms, kEmdAtomCount}}) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Receive(script, [] { RecvAtoms(); }), emd);
    TearDown();
    SetUp();
  }
  Script negativeRestraints;
  std::vector<unsigned char> counts;
  // The bad count comes third, after a valid 2. No records are in the script, so the refusal must
  // come from the counts alone.
  for (int32_t n : {0, 2, -5, 0}) {
    auto w = EncodeInt32(n);
    counts.insert(counts.end(), w.begin(), w.end());
  }
  negativeRestraints.Answer(MSG_DATA, counts);
  EXPECT_EQ(Receive(negativeRestraints, [] { RecvRestraints(); }), kEmdRestraintCount);
}

TEST_F(RecvTest, VelocitiesForPositionsOutsideTheTaskAreRefused) {
  frontend::SemiJob job = Job("AM1");
  std::vector<double> out(12);
  EXPECT_EQ(Receive(MoleculeScript(job),
                    [&] {
                      ReceiveMolecule();
                      // Three positions from 1 on end at position 3, but the task has positions 0
                      // to 2. The buffer has room enough, so it is the task's length that decides.
                      RecvVelocity(1, 3, out.data());
                    }),
            kEmdVelocityRange);
}
