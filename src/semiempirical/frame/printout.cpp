/*
 * Writes matrices, orbital coefficients, microstates and CI vectors to the job's log, cutting wide
 * tables into blocks of at most six columns. Most rows are gathered value by value in a Line,
 * whose Log picks a message-table format by id; the rest are built as strings and handed to
 * LogPrint. The id tells how many columns the format expects, so the arithmetic that derives ids
 * from the width of the last block must agree with the number of values collected. Labels, orbital
 * order, symmetry and CI data come from gPrint, which has to be filled before the print-outs that
 * use them run.
 */
#include "semiempirical/frame/printout.hpp"

#include <algorithm>
#include <string>

#include "lib/commun/serial/link.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/texts.hpp"

namespace {

// The id of a print-out row in the running program's table.
EMD Shifted(EMD id) {
  // Both ends of the range are shifted too. The sum is formed in 64-bit signed arithmetic because
  // idShift may be negative: with -0x200, 0x3440 becomes 0x3240, while 0x3740 lies outside the
  // range and stays as it is.
  return id >= 0x3390 && id <= 0x3620 ? static_cast<EMD>(static_cast<int64_t>(id) + gPrint.idShift) : id;
}

// The arguments of one message-table line, collected value by value.
class Line {
 public:
  template <class T>
  Line &operator<<(const T &v) {
    // Values beyond kMax are dropped without notice, so a wider table needs a larger kMax.
    if (n_ < kMax) args_[n_++] = MakeFmtArg(v);
    return *this;
  }
  // One label takes three argument places, in the order type, element, atom; a format that prints
  // labels must list them in that order.
  Line &operator<<(const OrbitalLabel &l) { return *this << l.type << l.element << l.atom; }
  void Log(EMD emd) const { LogArgs(Shifted(emd), std::span<const FmtArg>(args_, n_)); }

 private:
  // Enough for the widest lines built here: a microstate row has its number and up to 20
  // occupations (21 values), and a header of six orbital labels has 18.
  static constexpr size_t kMax = 24;
  FmtArg args_[kMax];
  size_t n_ = 0;
};

OrbitalLabel LabelOf(int orbital) { return gPrint.LabelOf ? gPrint.LabelOf(orbital) : OrbitalLabel{}; }

const char *UnitLabel() { return InterUnitLabel(gPrint.method); }

// Without an order table, position and storage index are the same.
int OrderAt(int position) { return gPrint.order ? gPrint.order[position] : position; }

// Appends one formatted piece to a line built for LogPrint.
template <class... A>
void Append(std::string &line, const char *fmt, const A &...a) {
  line += Format(fmt, a...);
}

void LogLine(const std::string &line) {
  if (fLogging) LogPrint(line.c_str());
}

// "Symmetry:" with the running numbers and labels of positions first to first + count - 1.
void SymmetryLine(const char *lead, const char *separator, int first, int count) {
  // Labels are packed four characters apiece with no separator, hence the offset 4 * p and the
  // precision in %.4s that stops the read after one label.
  std::string line = lead;
  for (int p = first; p < first + count; ++p) {
    if (p > first) line += separator;
    Append(line, "%3d %.4s", gPrint.symnumbers ? gPrint.symnumbers[p] : 0,
           gPrint.labels ? gPrint.labels + 4 * p : "");
  }
  LogLine(line);
}

}  // namespace

const char *InterUnitLabel(int method) {
  switch (method) {
    case 1:
    case 2:
    case 8:
    case 9:
      return "(a.u.)";
    default:
      return " (eV) ";
  }
}

// The mechanics back end's matrix rows: up to six "%11.6f" values two blanks apart, logged as its
// Log logs (with logging on, or in batch mode); the empty line after a full block of six columns
// always goes to LogPrint.
static void PrintMechanicsMatrix(const double *values, int rows, int columns) {
  const long R = rows;
  for (int first = 0; first < columns; first += 6) {
    const int last = std::min(columns, first + 6);
    for (int i = 0; i < rows; ++i) {
      std::string line;
      for (int c = first; c < last; ++c) {
        if (c > first) line += "  ";
        Append(line, "%11.6f", values[i + c * R]);
      }
      if (fLogging != 0 || ComputeMode == 1) LogPrint(line.c_str());
    }
    // Depends on the width of the block, not on whether more follow: 8 columns give one empty
    // line, after the first block, and 12 columns give two.
    if (last - first == 6) LogPrint("");
  }
}

void PrintMatrix(const double *values, int rows, int columns) {
  if (!values || rows <= 0 || columns <= 0) return;
  if (IsMechanicsEdition()) return PrintMechanicsMatrix(values, rows, columns);
  // With 14 columns, full is 2 and k is 2, so the last two columns use id 0x33a0. Widths 1 to 5
  // take 0x3390 to 0x33d0, just below the six-column id 0x33e0.
  const int full = columns / 6;
  const long R = rows;
  for (int b = 0; b < full; ++b) {
    for (int i = 0; i < rows; ++i) {
      Line l;
      for (int c = 6 * b; c < 6 * b + 6; ++c) l << values[i + c * R];
      l.Log(0x33e0);
    }
    if (fLogging) LogPrint("");
  }
  const int k = columns - 6 * full;
  if (k == 0) return;
  for (int i = 0; i < rows; ++i) {
    Line l;
    for (int c = 6 * full; c < columns; ++c) l << values[i + c * R];
    l.Log(0x3390 + 0x10 * (k - 1));
  }
}

// Covers entries 5 * groups to 5 * groups + rest - 1, so groups 2 and rest 3 print values[10] to
// values[12]. A full label is 10 characters plus three blanks and a number 11 plus two; both lines
// therefore advance by 13 per column and stay aligned.
void RestDensityPrintOut(const double *values, int groups, int rest) {
  if (rest < 1 || rest > 4 || !values) return;
  std::string labels = "AO:          ";
  std::string numbers = "            ";
  for (int o = 5 * groups; o < 5 * groups + rest; ++o) {
    OrbitalLabel l = LabelOf(o);
    if (o > 5 * groups) {
      labels += "   ";
      numbers += "  ";
    }
    Append(labels, "%3d %.3s %.2s", l.atom, l.type, l.element);
    Append(numbers, "%11.6f", values[o]);
  }
  LogLine(labels);
  LogLine(numbers);
}

void RestEigenPrintOut(const double *energies, const char *labels, const int32_t *symnumbers, int groups,
                       int rest) {
  if (rest < 1 || rest > 4 || !energies) return;
  const int first = 5 * groups;
  // The symmetry line keeps the same 13-character step as the energies: 8 characters and five
  // blanks against 11 and two.
  if (gPrint.OrbsSymmetry) {
    std::string line = "Symmetry:    ";
    for (int o = first; o < first + rest; ++o) {
      if (o > first) line += "     ";
      Append(line, "%3d %.4s", symnumbers ? symnumbers[o] : 0, labels ? labels + 4 * o : "");
    }
    LogLine(line);
  }
  std::string line = "Eigenvalue: ";
  for (int o = first; o < first + rest; ++o) {
    if (o > first) line += "  ";
    Append(line, "%11.6f", energies[o]);
  }
  LogLine(line);
}

void PrintCoeffiMatrix(const double *vectors, const double *energies, int rows, int columns, int kind) {
  int base = 0;
  if (gPrint.nHFMethod == 1) {
    if (kind == 1) {
      Log(0x33f0, UnitLabel());
    } else {
      Log(0x3400, UnitLabel());
      // Beta positions follow the T alpha positions in the order table, so every lookup below
      // starts from T.
      base = gPrint.TotalOrbitals;
    }
  } else if (kind == 1) {
    Log(Shifted(0x3410), UnitLabel());
  } else {
    Log(0x3740);
  }
  const long R = rows;
  // The column of the orbital at position p within the arrays passed: the beta half's positions
  // count from T in `order`, while the caller passes the beta energies and coefficients alone
  // (T entries, T x columns), so they are taken relative to that half. A column outside the
  // arrays prints as 0 rather than reading past them.
  auto column = [&](int p) -> long {
    // With T = 10, beta position 2 reads order[12]; a stored 15 becomes column 5 of the beta
    // arrays.
    long c = OrderAt(base + p);
    if (c >= base) c -= base;
    return c >= 0 && c < columns ? c : -1;
  };
  // One block of k orbitals at block position B.
  auto block = [&](int B, int k, EMD numbersId, EMD energiesId, EMD rowsId) {
    // Heads the columns with 1-based positions, while energies and coefficients are fetched
    // through column(), so the printed number is the place in the order and not the storage index.
    Line numbers;
    for (int p = B; p < B + k; ++p) numbers << p + 1;
    numbers.Log(numbersId);
    if (fLogging && gPrint.OrbsSymmetry) SymmetryLine("Symmetry:      ", "   ", B, k);
    Line values;
    for (int p = B; p < B + k; ++p) values << (energies && column(p) >= 0 ? energies[column(p)] : 0.0);
    values.Log(energiesId);
    for (int j = 0; j < rows; ++j) {
      Line l;
      l << LabelOf(j);
      for (int p = B; p < B + k; ++p) l << (vectors && column(p) >= 0 ? vectors[j + R * column(p)] : 0.0);
      l.Log(rowsId);
    }
  };
  if (rows > 0 && columns > 0) {
    const int full = columns / 6;
    for (int b = 0; b < full; ++b) block(6 * b, 6, 0x3420, 0x3430, 0x3440);
    const int k = columns - 6 * full;
    // Each width has three consecutive ids (numbers, energies, rows), 0x30 apart from the next
    // width: k = 1 uses 0x3450, 0x3460 and 0x3470, k = 5 uses 0x3510, 0x3520 and 0x3530.
    if (k > 0) block(6 * full, k, 0x3450 + 0x30 * (k - 1), 0x3460 + 0x30 * (k - 1), 0x3470 + 0x30 * (k - 1));
  }
  LogPrint("");
}

void PrintLabelledMatrix(const double *matrix, int rows, int columns) {
  const long R = rows;
  auto block = [&](int C, int k, EMD labelsId, EMD rowsId) {
    Line labels;
    for (int c = C; c < C + k; ++c) labels << LabelOf(c);
    labels.Log(labelsId);
    for (int i = 0; i < rows; ++i) {
      Line l;
      l << LabelOf(i);
      for (int c = C; c < C + k; ++c) l << (matrix ? matrix[i + c * R] : 0.0);
      l.Log(rowsId);
    }
  };
  if (rows > 0 && columns > 0) {
    const int full = columns / 6;
    for (int b = 0; b < full; ++b) block(6 * b, 6, 0x35d0, 0x3440);
    const int k = columns - 6 * full;
    // Only the label headers have ids of their own; the rows share the formats of the coefficient
    // table. For k = 2 these are 0x35f0 and 0x34a0.
    if (k > 0) block(6 * full, k, 0x35e0 + 0x10 * (k - 1), 0x3470 + 0x30 * (k - 1));
  }
  LogPrint("");
}

void PrintHaFoDeMatrix(const double *matrix, int rows, int columns, int kind) {
  // Only the title is limited to node 0; the matrix below is printed on whichever node calls. A
  // kind without a case gets no title but its matrix still appears.
  if (MyNode == 0) {
    if (gPrint.nHFMethod == 1) {
      switch (kind) {
        case 0: Log(0x3540, UnitLabel()); break;
        case 1: Log(0x3550, UnitLabel()); break;
        case 2: Log(0x3560, UnitLabel()); break;
        case 3: Log(0x3570); break;
        case 4: Log(0x3580); break;
        default: break;
      }
    } else {
      switch (kind) {
        case 0: Log(0x3540, UnitLabel()); break;
        case 1: Log(0x3590, UnitLabel()); break;
        case 3: Log(0x35a0); break;
        default: break;
      }
    }
  }
  PrintLabelledMatrix(matrix, rows, columns);
}

void PrintMicroStates(int n, int count) {
  Log(0x8900);
  // Each of the three id families below holds 20 formats, one per width; n = 21 would run into the
  // next family (0x8400 + 0x140 is 0x8540).
  if (n < 1 || n > 20) return;
  // With NumOpenShell 5, nCIOccupied 2 and n 4, the header reads 4 5 6 7.
  const int first = gPrint.NumOpenShell - gPrint.nCIOccupied + 1;
  Line header;
  for (int m = first; m < first + n; ++m) header << m;
  header.Log(0x8400 + 0x10 * (n - 1));
  for (int i = 1; i <= count; ++i) {
    Line up;
    up << i;
    // Occupations are stored row by row, unlike the column-major matrices: microstate 3 with n = 4
    // occupies entries 8 to 11.
    for (int j = 0; j < n; ++j) up << (gPrint.CImicroa ? gPrint.CImicroa[(i - 1) * n + j] : 0);
    up.Log(0x8540 + 0x10 * (n - 1));
    Line down;
    for (int j = 0; j < n; ++j) down << (gPrint.CImicrob ? gPrint.CImicrob[(i - 1) * n + j] : 0);
    down.Log(0x8680 + 0x10 * (n - 1));
  }
}

void PrintCIVectors(const double *vectors, const double *energies, const int32_t *map, int n) {
  Log(0x8910, UnitLabel());
  // The number of columns comes from gPrint.nCIStates, whereas n gives only the rows; energies and
  // map need an entry for each state.
  const int S = gPrint.nCIStates;
  const long N = n;
  auto block = [&](int B, int k, EMD statesId, EMD energiesId, EMD rowsId) {
    Line states;
    for (int p = B; p < B + k; ++p) states << p + 1;
    states.Log(statesId);
    Line values;
    // Energies are read by state directly and only the vectors go through map, so the caller must
    // pass energies already in state order.
    for (int p = B; p < B + k; ++p) values << (energies ? energies[p] : 0.0);
    values.Log(energiesId);
    for (int j = 0; j < n; ++j) {
      Line l;
      l << j + 1;
      for (int p = B; p < B + k; ++p) l << (vectors && map ? vectors[j + N * map[p]] : 0.0);
      l.Log(rowsId);
    }
  };
  if (S > 0) {
    const int full = S / 6;
    for (int b = 0; b < full; ++b) block(6 * b, 6, 0x87c0, 0x87d0, 0x87e0);
    const int k = S - 6 * full;
    // Same scheme as the orbital coefficients: k = 3 uses 0x8850, 0x8860 and 0x8870.
    if (k > 0) block(6 * full, k, 0x87f0 + 0x30 * (k - 1), 0x8800 + 0x30 * (k - 1), 0x8810 + 0x30 * (k - 1));
  }
  LogPrint("");
}
