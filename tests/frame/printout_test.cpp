// Matrix and vector print-outs: block layout, partial blocks, zero columns, headers and labels.
#include "text_fixture.hpp"

using namespace texts_test;

namespace {

// Puts four consecutive orbitals on one centre, numbered from 1, so a test can work out a label
// from the index alone. Orbital 5 gives centre 5 / 4 + 1 = 2 and type 5 % 4 = 1, which appears as
// "2  Px H" in the expected lines. The index must not be negative, because the remainder selects
// from the table.
OrbitalLabel TestLabel(int orbital) {
  static const char *const types[] = {"  S", " Px", " Py", " Pz"};
  return {orbital / 4 + 1, types[orbital % 4], orbital < 4 ? "C  " : "H  "};
}

class Printouts : public TextTest {
 protected:
  // The base set-up has to run first; the batch and the print-out state are filled on top of it.
  // Method 5 gives titles in eV, so tests that expect "(a.u.)" set another method themselves.
  void SetUp() override {
    TextTest::SetUp();
    StartBatch(1);
    fLogging = 1;
    gPrint.LabelOf = TestLabel;
    gPrint.method = 5;
  }
  // Returns every line of the batch so far, not only those of the last call. Tests with several
  // print-outs therefore note the size beforehand and look at what was added.
  std::vector<std::string> Out() { return Lines(BatchText()); }
};

std::string Repeat(const std::string &s, int n, const std::string &sep = "") {
  std::string out;
  // The separator goes in front of each copy but the first, so none trails, and n = 0 gives an
  // empty string.
  for (int i = 0; i < n; ++i) out += (i ? sep : "") + s;
  return out;
}

// Eight columns split into a block of six and a block of two. An empty line follows the full block
// but not the partial one, so the output ends on a row of numbers.
TEST_F(Printouts, PrintMatrixBlocksOfSixThenTheRest) {
  std::vector<double> m(3 * 8);
  // The value tells its own place: row in whole units, column in halves. Row 2 of column 7 is 2 +
  // 3.5 = 5.5, the last number expected, so swapped indices would show.
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 3; ++i) m[i + 3 * j] = i + 0.5 * j;  // column-major
  PrintMatrix(m.data(), 3, 8);
  std::vector<std::string> want = {
      "   0.000000     0.500000     1.000000     1.500000     2.000000     2.500000",
      "   1.000000     1.500000     2.000000     2.500000     3.000000     3.500000",
      "   2.000000     2.500000     3.000000     3.500000     4.000000     4.500000",
      "",
      "   3.000000     3.500000",
      "   4.000000     4.500000",
      "   5.000000     5.500000",
  };
  EXPECT_EQ(Out(), want);
}

TEST_F(Printouts, PrintMatrixWidthsZeroColumnsAndLoggingOff) {
  std::vector<double> m(2 * 12, 1.0);
  PrintMatrix(m.data(), 2, 6);
  EXPECT_EQ(Out().size(), 3u);  // two rows and the empty line, no partial block
  // Without columns or without rows nothing is written, not even the empty line, so the count
  // stays at 3.
  PrintMatrix(m.data(), 2, 0);
  PrintMatrix(m.data(), 0, 5);
  EXPECT_EQ(Out().size(), 3u);
  // Partial blocks of every width use their own row format.
  for (int k = 1; k <= 5; ++k) {
    // A partial block has no empty line after it, so the last line of the batch is the row just
    // printed.
    PrintMatrix(m.data(), 1, k);
    EXPECT_EQ(Out().back(), Repeat("   1.000000", k, "  "));
  }
  // The 2 by 12 matrix would fill two whole blocks; with logging off it must leave the text
  // untouched.
  fLogging = 0;
  const size_t before = Out().size();
  PrintMatrix(m.data(), 2, 12);
  EXPECT_EQ(Out().size(), before);
}

TEST_F(Printouts, RestDensityAndRestEigenPrintOuts) {
  std::vector<double> values(12);
  // Quarters are exact in binary and differ for each index, so a printed 1.250000 can only be
  // values[5].
  for (int i = 0; i < 12; ++i) values[i] = i / 4.0;
  // The second argument counts full lines of five already printed, so the rest starts at index 5 *
  // 1 = 5, counted from 0, and takes two values.
  RestDensityPrintOut(values.data(), 1, 2);  // orbitals 5 and 6
  const char labels[] = "A1  B2  E   A1g E1u T2g E'  A2\" B1  B3u";
  const int32_t numbers[] = {1, 1, 1, 2, 3, 4, 5, 6, 7, 8};
  RestEigenPrintOut(values.data(), labels, numbers, 1, 3);
  // Switched on between the two eigenvalue print-outs, so the first shows no symmetry line and the
  // second does. Index 5 picks number 4 and the four characters from 5 * 4 = 20 on, "T2g ".
  gPrint.OrbsSymmetry = 1;
  RestEigenPrintOut(values.data(), labels, numbers, 1, 1);
  // A rest of 0 and a rest of 5 both print nothing: five values make a full line, which is not a
  // remainder.
  RestDensityPrintOut(values.data(), 1, 0);
  RestDensityPrintOut(values.data(), 1, 5);
  RestEigenPrintOut(values.data(), labels, numbers, 0, 5);
  std::vector<std::string> want = {
      "AO:            2  Px H      2  Py H ",
      "               1.250000     1.500000",
      "Eigenvalue:    1.250000     1.500000     1.750000",
      "Symmetry:      4 T2g ",
      "Eigenvalue:    1.250000",
  };
  EXPECT_EQ(Out(), want);
}

TEST_F(Printouts, CoefficientsOfRestrictedOrbitalsWithSymmetryAndOrder) {
  // Two basis orbitals, seven orbitals printed; order reverses the storage.
  const int T = 7;
  std::vector<int32_t> order(T);
  // Printed position p shows stored column 6 - p, so the first orbital printed is column 6 with
  // energy -6 and coefficient 0.6.
  for (int p = 0; p < T; ++p) order[p] = T - 1 - p;
  std::vector<double> energies(T), vectors(2 * T);
  for (int s = 0; s < T; ++s) {
    // The integer is negated before it becomes a double, so s = 0 gives a plain 0. A negative zero
    // would print with a minus sign and miss the expected text.
    energies[s] = -s;
    vectors[0 + 2 * s] = s / 10.0;
    vectors[1 + 2 * s] = -s / 10.0;
  }
  gPrint.order = order.data();
  gPrint.OrbsSymmetry = 1;
  // Labels take four characters each and, like the numbers, go by printed position and not through
  // order. Position 0 shows "1 A1" although its coefficients come from column 6.
  const char labels[] = "A1  A1  B1  B2  A1  A2  B1  ";
  const int32_t numbers[] = {1, 2, 1, 1, 3, 1, 2};
  gPrint.labels = labels;
  gPrint.symnumbers = numbers;
  PrintCoeffiMatrix(vectors.data(), energies.data(), 2, T, 1);
  std::vector<std::string> want = {
      "",
      "                       Eigenvalues (eV)  and Eigenvectors",
      "",
      "Mol. Orbital       1          2          3          4          5          6",
      "Symmetry:        1 A1       2 A1       1 B1       1 B2       3 A1       1 A2  ",
      "Eigenvalue     -6.00000   -5.00000   -4.00000   -3.00000   -2.00000   -1.00000",
      "",
      "  S C    1      0.60000    0.50000    0.40000    0.30000    0.20000    0.10000",
      " Px C    1     -0.60000   -0.50000   -0.40000   -0.30000   -0.20000   -0.10000",
      "",
      "Mol. Orbital       7",
      "Symmetry:        2 B1  ",
      "Eigenvalue      0.00000",
      "",
      "  S C    1      0.00000",
      " Px C    1      0.00000",
      "",
  };
  EXPECT_EQ(Out(), want);
}

TEST_F(Printouts, CoefficientHeadersByMethodKindAndUhf) {
  const double e[4] = {1, 2, 3, 4};
  const double v[4] = {0, 0, 0, 0};
  struct Case {
    int method, uhf, kind;
    const char *header;
  };
  // Kind 2 means natural orbitals only when nHFMethod is 0. With it set, kind 1 gives the alpha
  // title and kind 0 the beta title; the unit follows the method, a.u. for 1 and 9 and eV for 4.
  const Case cases[] = {
      {1, 0, 1, "                       Eigenvalues(a.u.) and Eigenvectors"},
      {1, 0, 2, "           Natural Orbital Eigenvalues(Occupancies) and Eigenvectors"},
      {4, 1, 1, "                    Alpha Eigenvalues (eV)  and Eigenvectors"},
      {9, 1, 0, "                     Beta Eigenvalues(a.u.) and Eigenvectors"},
  };
  for (const Case &c : cases) {
    gPrint.method = c.method;
    gPrint.nHFMethod = c.uhf;
    const size_t before = Out().size();
    PrintCoeffiMatrix(v, e, 1, 1, c.kind);
    // An empty line precedes the title, hence the offset of 1.
    EXPECT_EQ(Out()[before + 1], c.header);
  }
}

TEST_F(Printouts, BetaCoefficientsUseTheBetaHalfWithTheAlphaSymmetryLabels) {
  const int T = 2;
  const int32_t order[2 * T] = {0, 1, 2, 3};
  // The SCF passes the beta energies and coefficients alone; `order` counts their positions
  // from T, so the print-out takes them relative to the beta half.
  const double energies[T] = {-3, -4};
  std::vector<double> vectors(T * T);
  // The whole part is the orbital's number in the full set, c + 2, and the tenths are the row.
  // Beta column 0 must print 2.0 and 2.1, reached through order[2] - T = 0.
  for (int c = 0; c < T; ++c)
    for (int j = 0; j < T; ++j) vectors[j + T * c] = (c + T) + j / 10.0;
  gPrint.nHFMethod = 1;
  gPrint.TotalOrbitals = T;
  gPrint.order = order;
  gPrint.OrbsSymmetry = 1;
  gPrint.labels = "AG  B1U ";
  // Only T numbers exist, so the beta print-out has to index them from 0, as the alpha one does.
  const int32_t numbers[] = {4, 5};
  gPrint.symnumbers = numbers;
  PrintCoeffiMatrix(vectors.data(), energies, T, T, 2);
  std::vector<std::string> want = {
      "",
      "                     Beta Eigenvalues (eV)  and Eigenvectors",
      "",
      "Mol. Orbital       1          2",
      "Symmetry:        4 AG       5 B1U ",
      "Eigenvalue     -3.00000   -4.00000",
      "",
      "  S C    1      2.00000    3.00000",
      " Px C    1      2.10000    3.10000",
      "",
  };
  EXPECT_EQ(Out(), want);
}

TEST_F(Printouts, LabelledMatricesWithTheirHeaders) {
  std::vector<double> m(5 * 7);
  // Element (i, j) is i + 5 * j, so row 0 runs 0, 5, 10 and row 4 starts at 4. The seventh column
  // starts at 30 and falls into the second block.
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<double>(i);
  gPrint.method = 2;
  PrintHaFoDeMatrix(m.data(), 5, 7, 1);
  std::vector<std::string> out = Out();
  // The title takes two lines, each block three label lines and five rows, and one empty line
  // closes the output: 19 in all.
  ASSERT_EQ(out.size(), 2u + 3u + 5u + 3u + 5u + 1u);
  EXPECT_EQ(out[1], "                               Fock Matrix(a.u.)");
  EXPECT_EQ(out[3], "               S C    1  Px C    1  Py C    1  Pz C    1   S H    2  Px H    2");
  EXPECT_EQ(out[5], "  S C    1      0.00000    5.00000   10.00000   15.00000   20.00000   25.00000");
  EXPECT_EQ(out[9], "  S H    2      4.00000    9.00000   14.00000   19.00000   24.00000   29.00000");
  EXPECT_EQ(out[11], "              Py H    2");
  EXPECT_EQ(out[13], "  S C    1     30.00000");
  EXPECT_EQ(out.back(), "");

  struct Case {
    int uhf, kind;
    const char *header;  // "" when there is none
  };
  // Without separate spins, kinds 2 and 4 have no title; with them, they are the beta matrices.
  const Case cases[] = {
      {0, 0, "                         Core Hamiltonian Matrix(a.u.)"},
      {0, 2, ""},
      {0, 3, "                                Density Matrix"},
      {0, 4, ""},
      {1, 1, "                           Alpha Fock Matrix(a.u.)"},
      {1, 2, "                           Beta Fock Matrix(a.u.)"},
      {1, 3, "                            Alpha Density Matrix"},
      {1, 4, "                            Beta Density Matrix"},
  };
  for (const Case &c : cases) {
    gPrint.nHFMethod = c.uhf;
    const size_t before = Out().size();
    // A 1 by 1 matrix keeps the output to a single block, so a title is the only thing that can
    // change the line count.
    PrintHaFoDeMatrix(m.data(), 1, 1, c.kind);
    std::vector<std::string> lines = Out();
    if (*c.header) {
      EXPECT_EQ(lines[before + 1], c.header);
    } else {
      EXPECT_EQ(lines.size() - before, 5u) << c.kind;  // labels (3 lines), one row, closing line
    }
  }
  // Only node 0 writes the header.
  MyNode = 1;
  const size_t before = Out().size();
  PrintHaFoDeMatrix(m.data(), 1, 1, 3);
  EXPECT_EQ(Out().size() - before, 5u);
}

TEST_F(Printouts, MicroStatesAndCIVectors) {
  // The heading starts at orbital 4, which agrees with 5 - 2 + 1.
  gPrint.NumOpenShell = 5;
  gPrint.nCIOccupied = 2;
  // The flags are stored state by state, three orbitals each, so state 2 uses entries 3 to 5 of
  // both arrays.
  const int32_t up[] = {1, 1, 0, 1, 0, 1};
  const int32_t down[] = {1, 0, 1, 0, 0, 1};
  gPrint.CImicroa = up;
  gPrint.CImicrob = down;
  PrintMicroStates(3, 2);
  std::vector<std::string> want = {
      "",
      "          ===== Slater Determinants =====",
      "",
      "      MO:       4  5  6",
      "",
      "  1 Spin Up:    1  1  0",
      "    Spin Down:  1  0  1",
      "",
      "  2 Spin Up:    1  0  1",
      "    Spin Down:  0  0  1",
      "",
  };
  EXPECT_EQ(Out(), want);
  const size_t before = Out().size();
  // For 21 orbitals just the title comes out. The arrays hold six flags, far fewer than the rows
  // would need.
  PrintMicroStates(21, 2);
  EXPECT_EQ(Out().size() - before, 3u);  // the title only

  // Seven states over two configurations; state p is column map[p].
  gPrint.nCIStates = 7;
  // The map applies to the vectors but not to the energies: state 1 shows column 6, with 6 and -6,
  // next to energies[0] = 0.
  const int32_t map[] = {6, 5, 4, 3, 2, 1, 0};
  double vectors[14], energies[7];
  for (int c = 0; c < 7; ++c) {
    vectors[2 * c] = c;
    vectors[2 * c + 1] = -c;
    energies[c] = c * 1.5;
  }
  const size_t start = Out().size();
  PrintCIVectors(vectors, energies, map, 2);
  std::vector<std::string> out = Out();
  // Cuts off the microstate print-out above, so only the lines added since start are compared.
  std::vector<std::string> tail(out.begin() + static_cast<long>(start), out.end());
  std::vector<std::string> wantCI = {
      "",
      "           ===== CI Eigenvalues(in  (eV) ) and Eigenvectors =====",
      "",
      "",
      "   CI State        1          2          3          4          5          6",
      "Eigenvalue      0.00000    1.50000    3.00000    4.50000    6.00000    7.50000",
      "",
      "     1          6.00000    5.00000    4.00000    3.00000    2.00000    1.00000",
      "     2         -6.00000   -5.00000   -4.00000   -3.00000   -2.00000   -1.00000",
      "",
      "   CI State        7",
      "Eigenvalue      9.00000",
      "",
      "     1          0.00000",
      "     2          0.00000",
      "",
  };
  EXPECT_EQ(tail, wantCI);
}

}  // namespace
