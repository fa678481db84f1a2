// The Z-matrix of small molecules (connectivity, values, reference searches), the geometry
// routines, the Cartesian step, and the Wilson B matrix with its force-constant transform,
// checked against plain vector algebra and finite differences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "motion/ef_geometry.hpp"
#include "semiempirical/motion/eigenvector_follow.hpp"

namespace ef_test {
namespace {

struct Refs {
  int na, nb, nc;
};

struct MoleculeCase {
  std::string name;
  std::vector<PlacedAtom> atoms;
  std::vector<Refs> refs;  // expected na, nb, nc per record
  int freedoms;
};

// 0-based atom of a 1-based record.
int AtomOf(int record) { return task->indexreal[static_cast<size_t>(zmtPosition[static_cast<size_t>(record - 1)])] - 1; }

// Every record's values against plain vector algebra on its own references.
void ExpectValuesMatchGeometry() {
  const int n = SelectedAtoms - nPhoneyAtoms;
  for (int k = 1; k < n; ++k) {
    const ZMatrixEntry &z = zmt[static_cast<size_t>(k)];
    const int A = AtomOf(k + 1);
    EXPECT_NEAR(z.rBondLength, RefDistance(A, AtomOf(z.na)), 1e-12) << "record " << k;
    if (k >= 2) {
      EXPECT_NEAR(z.rBondAngle, RefAngle(A, AtomOf(z.na), AtomOf(z.nb)), 1e-9) << "record " << k;
    }
    if (k >= 3) {
      const double ref = RefDihedral(A, AtomOf(z.na), AtomOf(z.nb), AtomOf(z.nc));
      // The same angle, allowing for the wrap at 0 = 2 pi.
      EXPECT_NEAR(std::remainder(z.rTorsionAngle - ref, 2 * M_PI), 0.0, 1e-9) << "record " << k;
      EXPECT_GE(z.rTorsionAngle, 0.0);
      EXPECT_LT(z.rTorsionAngle, 2 * M_PI);
    }
  }
  EXPECT_EQ(zmt[0].rBondLength, 0.0);
  EXPECT_EQ(zmt[1].rBondAngle, 0.0);
  EXPECT_EQ(zmt[2].rTorsionAngle, 0.0);
}

TEST(ZMatrix, SmallMoleculesAgainstVectorGeometry) {
  const std::vector<MoleculeCase> cases = {
      {"water", {{8, 0, 0, 0}, {1, 0.96, 0, 0}, {1, -0.24, 0.93, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}, 3},
      {"ammonia",
       {{7, 0, 0, 0.1}, {1, 0.94, 0.02, -0.27}, {1, -0.47, 0.81, -0.25}, {1, -0.45, -0.83, -0.28}},
       {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 3}},
       6},
      {"ethane-like",
       {{6, 0, 0, 0},
        {6, 1.54, 0.02, -0.01},
        {1, -0.36, 1.03, 0},
        {1, -0.37, -0.51, 0.89},
        {1, -0.35, -0.52, -0.88},
        {1, 1.90, -1.03, 0.05},
        {1, 1.91, 0.51, 0.89},
        {1, 1.89, 0.52, -0.88}},
       {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {1, 2, 3}, {1, 2, 3}, {2, 1, 3}, {2, 1, 3}, {2, 1, 3}},
       18},
      {"linear triatomic", {{8, 0, 0, 0}, {6, 1.16, 0, 0}, {8, 2.32, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, 3},
      {"one atom", {{6, 0.3, 0.2, 0.1}}, {{0, 0, 0}}, 0},
      {"two atoms", {{6, 0, 0, 0}, {8, 0.2, 1.1, -0.3}}, {{0, 0, 0}, {1, 0, 0}}, 1},
  };
  for (const MoleculeCase &c : cases) {
    SCOPED_TRACE(c.name);
    PlaceMolecule(c.atoms);
    BuildZMatrix();
    EXPECT_EQ(nPhoneyAtoms, 0);
    EXPECT_EQ(nFreedoms, c.freedoms);
    for (size_t k = 0; k < c.refs.size(); ++k) {
      EXPECT_EQ(zmt[k].na, c.refs[k].na) << "record " << k;
      EXPECT_EQ(zmt[k].nb, c.refs[k].nb) << "record " << k;
      EXPECT_EQ(zmt[k].nc, c.refs[k].nc) << "record " << k;
    }
    ExpectValuesMatchGeometry();
  }
  // The linear triatomic's angle is a straight one.
  PlaceMolecule({{8, 0, 0, 0}, {6, 1.16, 0, 0}, {8, 2.32, 0, 0}});
  BuildZMatrix();
  EXPECT_NEAR(zmt[2].rBondAngle, M_PI, 1e-12);
}

TEST(ZMatrix, NearestEarlierAtomWithTheLowerRecordWinningATie) {
  // Atom 2 is exactly as far from atom 0 as from atom 1, then a little nearer to atom 1.
  PlaceMolecule({{6, 0, 0, 0}, {6, 2, 0, 0}, {1, 1, 1, 0}});
  BuildZMatrix();
  EXPECT_EQ(zmt[2].na, 1);
  EXPECT_EQ(zmt[2].nb, 2);
  PlaceMolecule({{6, 0, 0, 0}, {6, 2, 0, 0}, {1, 1.1, 1, 0}});
  BuildZMatrix();
  EXPECT_EQ(zmt[2].na, 2);
  EXPECT_EQ(zmt[2].nb, 1);
}

TEST(ZMatrix, CollinearTorsionReferenceIsReplacedWhenABetterOneExists) {
  // First three atoms on a line: the only candidate is the reference in place, which fails
  // the angle test again; the torsion is taken with it (and is 0: its arm lies on the axis).
  PlaceMolecule({{6, 0, 0, 0}, {6, 1.0, 0, 0}, {6, 2.1, 0, 0}, {1, 2.5, 1.0, 0}});
  BuildZMatrix();
  EXPECT_EQ(zmt[3].na, 3);
  EXPECT_EQ(zmt[3].nb, 2);
  EXPECT_EQ(zmt[3].nc, 1);
  EXPECT_EQ(zmt[3].rTorsionAngle, 0.0);

  // Atom 4 hangs on atom 2, which is in line with atoms 0 and 1: the off-axis atom 3 (nearer to
  // atom 0 than atom 1 is) becomes the torsion reference.
  PlaceMolecule({{6, 0, 0, 0}, {6, 1.2, 0, 0}, {1, -1.0, 0, 0}, {1, 0.3, 1.0, 0}, {1, -1.5, -0.8, 0.5}});
  BuildZMatrix();
  EXPECT_EQ(zmt[3].na, 1);
  EXPECT_EQ(zmt[3].nb, 2);
  EXPECT_EQ(zmt[3].nc, 3);
  EXPECT_EQ(zmt[4].na, 3);
  EXPECT_EQ(zmt[4].nb, 1);
  EXPECT_EQ(zmt[4].nc, 4);
  EXPECT_NEAR(zmt[4].rTorsionAngle, RefDihedral(4, 2, 0, 3), 1e-9);
  EXPECT_EQ(nFreedoms, 9);
}

TEST(ZMatrix, AtomsWithoutAtomicNumberGetNoRecord) {
  PlaceMolecule({{0, 5, 5, 5}, {8, 0, 0, 0}, {1, 0.96, 0, 0}, {0, -3, 0, 0}, {1, -0.24, 0.93, 0}});
  BuildZMatrix();
  EXPECT_EQ(nPhoneyAtoms, 2);
  EXPECT_EQ(zmtPosition[0], 1);
  EXPECT_EQ(zmtPosition[1], 2);
  EXPECT_EQ(zmtPosition[2], 4);
  EXPECT_EQ(nFreedoms, 3);
  EXPECT_EQ(zmt[2].na, 1);
  EXPECT_EQ(zmt[2].nb, 2);
  ExpectValuesMatchGeometry();
}

TEST(Geometry, DihedralConventionCisTransAndWrap) {
  const double e = 1e-5;
  struct Case {
    double dy, dz;  // fourth atom at (1, dy, dz); first at (0, 1, 0); axis from (0,0,0) to (1,0,0)
    double expected;
  };
  const Case cases[] = {
      {1, 0, 0.0},                                                  // cis
      {-1, 0, M_PI},                                                // trans
      {std::cos(e), std::sin(e), 0.0},                              // a turn below 0.0004 either way is 0,
      {std::cos(e), -std::sin(e), 0.0},                             // never 2 pi
      {std::cos(M_PI / 3), std::sin(M_PI / 3), -1},                 // general: checked against IUPAC
      {std::cos(M_PI / 3), -std::sin(M_PI / 3), -1},
      {std::cos(2.0), -std::sin(2.0), -1},
  };
  for (const Case &c : cases) {
    PlaceMolecule({{6, 0, 1, 0}, {6, 0, 0, 0}, {6, 1, 0, 0}, {6, 1, c.dy, c.dz}});
    double t;
    Dihedral(0, 1, 2, 3, &t);
    const double expected = c.expected >= 0 ? c.expected : RefDihedral(0, 1, 2, 3);
    EXPECT_NEAR(t, expected, 1e-12) << c.dy << " " << c.dz;
    EXPECT_LT(t, 2 * M_PI);
  }
  // Degenerate arms: a zero-length arm makes a bend 0, a vanishing torsion arm a torsion 0.
  PlaceMolecule({{6, 0, 0, 0}, {6, 0, 0, 0}, {6, 1, 0, 0}, {6, 1, 0, 0}});
  double v = -1;
  BondAngle(2, 0, 1, &v);
  EXPECT_EQ(v, 0.0);
  Dihedral(0, 1, 2, 3, &v);
  EXPECT_EQ(v, 0.0);
}

TEST(ZMatrix, LogTableShowsDegreesWithTorsionsBetweenMinusAndPlus180) {
  // Atoms 0 to 2 in a line (in bohr), atom 3 off it, atom 4 with a torsion above 180 degrees.
  PlaceMolecule({{6, 0, 0, 0},
                 {6, 1.5, 0, 0},
                 {8, 2.6, 0, 0},
                 {1, -0.4, 1.0, 0},
                 {1, 1.9, std::cos(1.2), -std::sin(1.2)}},
                1);
  BuildZMatrix();
  const std::string log = CaptureLog(PrintIntCoords);
  EXPECT_NE(log.find("Internal Coordinates:"), std::string::npos);
  // One line per record after the header: number, Z, length in A, angle, torsion, NA, NB, NC.
  std::vector<std::vector<double>> rows;
  const size_t header = log.find("NA  NB  NC\n");
  ASSERT_NE(header, std::string::npos);
  std::istringstream lines(log.substr(header));
  for (std::string line; std::getline(lines, line);) {
    std::vector<double> f(8);
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6],
                    &f[7]) == 8)
      rows.push_back(f);
  }
  ASSERT_EQ(rows.size(), 5u) << log;
  EXPECT_EQ(rows[2][1], 8.0);
  EXPECT_NEAR(rows[2][2], 1.1 * 0.52917725, 1e-6);  // bohr shown in A
  EXPECT_EQ(rows[2][3], 180.0);                     // three atoms in a line
  EXPECT_EQ(rows[4][5], 2.0);
  EXPECT_EQ(rows[4][6], 1.0);
  EXPECT_EQ(rows[4][7], 4.0);  // the in-line reference 3 replaced by the off-axis atom
  const double t = RefDihedral(4, 1, 0, 3) * 180 / M_PI;
  ASSERT_GT(t, 180.0);
  EXPECT_NEAR(rows[4][4], t - 360.0, 1e-6);
}

TEST(Geometry, StepMovesEveryTaskAtomButCappingAtomsFromAPackedArray) {
  PlaceMolecule({{6, 0, 0, 0}, {0, 1, 1, 1}, {6, 2, 0, 0}, {1, 3, 0, 0, -1}});
  const std::vector<double> before = datom;
  const double step[9] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
  UpdateXYZCoords(step);
  for (int q = 0; q < 9; ++q) EXPECT_DOUBLE_EQ(datom[q], before[q] + step[q]);
  for (int q = 9; q < 12; ++q) EXPECT_EQ(datom[q], before[q]);
}

// ---------------------------------------------------------------------------------------------
// Wilson B matrix
// ---------------------------------------------------------------------------------------------

// The value of internal row i of the sparse B from the geometry routines.
double RowValue(const int32_t *idx) {
  double v = 0;
  if (idx[3] != 0)
    Dihedral(AtomOf(idx[0]), AtomOf(idx[1]), AtomOf(idx[2]), AtomOf(idx[3]), &v);
  else if (idx[2] != 0)
    BondAngle(AtomOf(idx[0]), AtomOf(idx[1]), AtomOf(idx[2]), &v);
  else
    BondLength(AtomOf(idx[0]), AtomOf(idx[1]), &v);
  return v;
}

// Dense Cartesian row (TotalCoords) of central differences of the row's value.
std::vector<double> FiniteDifferenceRow(const int32_t *idx) {
  std::vector<double> row(static_cast<size_t>(TotalCoords), 0.0);
  const double h = 1e-5;
  for (int s = 0; s < 4 && idx[s] != 0; ++s)
    for (int x = 0; x < 3; ++x) {
      const size_t q = 3 * static_cast<size_t>(AtomOf(idx[s])) + x;
      const double q0 = datom[q];
      datom[q] = q0 + h;
      const double plus = RowValue(idx);
      datom[q] = q0 - h;
      const double minus = RowValue(idx);
      datom[q] = q0;
      row[3 * static_cast<size_t>(zmtPosition[static_cast<size_t>(idx[s] - 1)]) + x] = (plus - minus) / (2 * h);
    }
  return row;
}

// Dense Cartesian row of the sparse B.
std::vector<double> DenseRow(const double *b, const int32_t *idx) {
  std::vector<double> row(static_cast<size_t>(TotalCoords), 0.0);
  for (int s = 0; s < 4; ++s)
    if (idx[s] != 0)
      for (int x = 0; x < 3; ++x) row[3 * static_cast<size_t>(zmtPosition[static_cast<size_t>(idx[s] - 1)]) + x] += b[3 * s + x];
  return row;
}

struct SparseB {
  std::vector<double> b;
  std::vector<int32_t> idx;
};
SparseB FormB() {
  SparseB B{std::vector<double>(12 * static_cast<size_t>(nFreedoms)), std::vector<int32_t>(4 * static_cast<size_t>(nFreedoms))};
  FormBGMatrix(B.b.data(), B.idx.data());
  return B;
}

TEST(WilsonB, EveryRowIsTheDerivativeOfItsCoordinate) {
  // No symmetry, no near-linear angle, torsions away from the wrap; an atom without atomic
  // number first so that the rows land on task positions other than the record numbers.
  PlaceMolecule({{0, 4, 4, 4},
                 {6, 0.02, -0.05, 0.03},
                 {6, 1.52, 0.08, -0.04},
                 {8, -0.55, 1.21, 0.19},
                 {1, -0.41, -0.72, 0.79},
                 {1, 1.93, -0.61, -0.83},
                 {7, 2.31, 1.02, 0.45}});
  BuildZMatrix();
  ASSERT_EQ(nFreedoms, 12);
  const SparseB B = FormB();
  int kinds[3] = {0, 0, 0};
  for (int i = 0; i < nFreedoms; ++i) {
    const int32_t *idx = &B.idx[4 * static_cast<size_t>(i)];
    const int slots = (idx[0] != 0) + (idx[1] != 0) + (idx[2] != 0) + (idx[3] != 0);
    ++kinds[slots - 2];
    if (slots == 4) {
      const double t = RowValue(idx);
      ASSERT_GT(t, 0.2);
      ASSERT_LT(t, 2 * M_PI - 0.2);
    }
    const std::vector<double> fd = FiniteDifferenceRow(idx), row = DenseRow(&B.b[12 * static_cast<size_t>(i)], idx);
    for (int q = 0; q < TotalCoords; ++q) EXPECT_NEAR(row[q], fd[q], 1e-6) << "row " << i << " coordinate " << q;
  }
  EXPECT_EQ(kinds[0], 5);
  EXPECT_EQ(kinds[1], 4);
  EXPECT_EQ(kinds[2], 3);
  EXPECT_TRUE(gMat.size() == 144u);
}

TEST(WilsonB, DiatomicTransformHasTheStretchBlockStructureOnTheAtomsTaskPositions) {
  // Without and with an atom that has no record standing before the two real ones.
  for (const bool placeholder : {false, true}) {
    std::vector<PlacedAtom> atoms = {{6, 0.1, -0.2, 0.3}, {8, 0.9, 0.4, 1.1}};
    if (placeholder) atoms.insert(atoms.begin(), PlacedAtom{0, 3, 3, 3});
    PlaceMolecule(atoms);
    BuildZMatrix();
    ASSERT_EQ(nFreedoms, 1);
    const int T = TotalCoords, first = placeholder ? 3 : 0;
    const double k = 750.0;
    std::vector<double> Fx(static_cast<size_t>(T * T), -1.0);
    TransformForceConstFromCarToInt(&k, Fx.data(), 1, T);
    const V3 d = Sub(At(first / 3 + 1), At(first / 3));
    const double L = Norm(d), e[3] = {d.x / L, d.y / L, d.z / L};
    for (int p = 0; p < T; ++p)
      for (int q = 0; q < T; ++q) {
        const bool block = p >= first && q >= first;
        const double expected = block ? (p / 3 == q / 3 ? 1 : -1) * k * e[p % 3] * e[q % 3] : 0.0;
        EXPECT_NEAR(Fx[static_cast<size_t>(p * T + q)], expected, 1e-10) << placeholder << " " << p << " " << q;
      }
    EXPECT_TRUE(gMat.empty());
  }
}

TEST(WilsonB, StraightBendGivesAZeroRow) {
  PlaceMolecule({{8, 0, 0, 0}, {6, 1.16, 0, 0}, {8, 2.32, 0, 0}});
  BuildZMatrix();
  double row[12];
  int32_t idx[4];
  std::fill(row, row + 12, 7.0);
  Bends(3, 2, 1, row, idx);
  for (double v : row) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(idx[0], 3);
  EXPECT_EQ(idx[1], 2);
  EXPECT_EQ(idx[2], 1);
  EXPECT_EQ(idx[3], 0);
  // A linear molecule has one freedom more than its Z-matrix rows: the extra row is empty and
  // adds nothing.
  const double F4[16] = {300, 0, 0, 0, 0, 400, 0, 0, 0, 0, 500, 0, 0, 0, 0, 600};
  const double F3[9] = {300, 0, 0, 0, 400, 0, 0, 0, 500};
  std::vector<double> with4(81), with3(81);
  nFreedoms = 4;
  TransformForceConstFromCarToInt(F4, with4.data(), 4, 9);
  nFreedoms = 3;
  TransformForceConstFromCarToInt(F3, with3.data(), 3, 9);
  for (int q = 0; q < 81; ++q) EXPECT_EQ(with4[q], with3[q]);
}

TEST(WilsonB, HugeDerivativesEnterTheTransformAsOne) {
  // A 0.05 A arm at the vertex of a bend makes its derivatives about 20.
  PlaceMolecule({{6, 0, 0, 0}, {1, 0.05, 0.003, 0}, {8, 0.02, 1.0, 0.01}});
  BuildZMatrix();
  ASSERT_EQ(nFreedoms, 3);
  const SparseB B = FormB();
  const double Fq[9] = {2.0, 0, 0, 0, 3.0, 0, 0, 0, 5.0};
  std::vector<double> Fx(81);
  TransformForceConstFromCarToInt(Fq, Fx.data(), 3, 9);
  std::vector<std::vector<double>> rows;
  bool large = false;
  for (int i = 0; i < 3; ++i) {
    std::vector<double> r = FiniteDifferenceRow(&B.idx[4 * static_cast<size_t>(i)]);
    for (double &v : r)
      if (std::fabs(v) > 10.0) v = 1.0, large = true;
    rows.push_back(r);
  }
  ASSERT_TRUE(large);
  for (int p = 0; p < 9; ++p)
    for (int q = 0; q < 9; ++q) {
      double expected = 0;
      for (int i = 0; i < 3; ++i) expected += Fq[4 * i] * rows[i][p] * rows[i][q];
      EXPECT_NEAR(Fx[p * 9 + q], expected, 1e-4) << p << " " << q;
    }
}

}  // namespace
}  // namespace ef_test
