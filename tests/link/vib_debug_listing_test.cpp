// The debug listings of a vibrational analysis (AM1 water, orlondo) and of the CNDO/INDO/ZINDO
// attraction derivatives (CNDO/2 water), run with a debug level through a real link: each title
// with the lines under it, in their order and formats, and the numbers they show held to what
// they must be: the mass-weighted matrix against the unweighted one and the masses, the inertia
// tensor and principal axes against the geometry, the eigenvalues and eigenvectors against the
// matrix they come from, the frequencies against those sent, and a hydrogen-hydrogen attraction
// derivative against the textbook 1s-1s Coulomb integral.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "link/support.hpp"

using namespace testing_support;

namespace {

struct Line {
  int type;  // MSG_LOG or MSG_DEBUG
  std::string text;
};

// The log and debug texts of a job, one entry per line, in the order they came.
std::vector<Line> Lines(const frontend::RunResult &r) {
  std::vector<Line> out;
  for (const frontend::Message &m : r.messages) {
    if (m.type != MSG_LOG && m.type != MSG_DEBUG) continue;
    const std::string t = m.Text();
    size_t from = 0;
    for (size_t nl = t.find('\n'); nl != std::string::npos; from = nl + 1, nl = t.find('\n', from))
      out.push_back({m.type, t.substr(from, nl - from)});
    out.push_back({m.type, t.substr(from)});
  }
  return out;
}

const std::string kWater = std::string(ORLO_SOURCE_DIR) + "/tests/scf/fixtures/mopac/geom/water.xyz";

struct DebugRun {
  frontend::SemiJob job;
  frontend::RunResult result;
  std::vector<Line> lines;
};

DebugRun RunWithDebug(const std::string &method, const std::string &task, const std::string &tag) {
  frontend::JobRequest req = RequestFor(method, kWater);
  req.task = task;
  req.paramsDir = std::string(ORLO_SOURCE_DIR) + "/data/parameters";
  DebugRun run{frontend::SemiJobOf(req), {}, {}};
  if (task == "vibrations") run.job.quantum.fRecalculate = 1;
  run.job.debugWord = frontend::DebugWord(1, 0, 0);
  run.result = RunSemiJob(req, run.job, tag, 300);
  run.lines = Lines(run.result);
  return run;
}

// A cursor over the lines that fails the test when a line is not what it must be.
class Reader {
 public:
  explicit Reader(const std::vector<Line> &lines, size_t at = 0) : lines_(lines), at_(at) {}

  size_t at() const { return at_; }
  bool done() const { return at_ >= lines_.size(); }

  // Moves to the next line (from here on) that is exactly text of the given type.
  bool Seek(int type, const std::string &text) {
    for (; at_ < lines_.size(); ++at_)
      if (lines_[at_].type == type && lines_[at_].text == text) return true;
    ADD_FAILURE() << "no line \"" << text << "\"";
    return false;
  }
  // The next line must be exactly this.
  void Expect(int type, const std::string &text) {
    if (done()) {
      ADD_FAILURE() << "the listing ends before \"" << text << "\"";
      return;
    }
    EXPECT_EQ(lines_[at_].type, type) << lines_[at_].text;
    EXPECT_EQ(lines_[at_].text, text) << "line " << at_;
    ++at_;
  }
  // The next line, which must be of the given type and print back from its numbers with fmt
  // (one numeric conversion per value: %d an integer, any other a real).
  std::vector<double> Formatted(int type, const char *fmt, size_t count) {
    std::vector<double> v;
    if (done()) {
      ADD_FAILURE() << "the listing ends before a line of " << fmt;
      return std::vector<double>(count, NAN);
    }
    const Line &l = lines_[at_++];
    EXPECT_EQ(l.type, type) << l.text;
    // The text between conversions as the format has it; each conversion read as a number.
    const char *p = l.text.c_str();
    for (const char *f = fmt; *f && *p;) {
      if (*f != '%') {
        if (*f++ != *p++) break;
        continue;
      }
      while (*f && !std::isalpha(static_cast<unsigned char>(*f))) ++f;
      if (*f) ++f;
      char *end = nullptr;
      v.push_back(std::strtod(p, &end));
      if (end == p) break;
      p = end;
    }
    EXPECT_EQ(v.size(), count) << l.text;
    v.resize(count, NAN);
    EXPECT_EQ(Reprint(fmt, v), l.text) << "format " << fmt;
    return v;
  }
  // A matrix as the print-out writes it: rows x columns, six columns to a block of rows, an
  // empty line after every full block; column-major, element (i, j) at i + j * rows.
  std::vector<double> Matrix(int rows, int columns) {
    std::vector<double> m(static_cast<size_t>(rows) * columns, NAN);
    for (int first = 0; first < columns; first += 6) {
      const int k = std::min(6, columns - first);
      std::string fmt = "%11.6f";
      for (int c = 1; c < k; ++c) fmt += "  %11.6f";
      for (int i = 0; i < rows; ++i) {
        const std::vector<double> v = Formatted(MSG_LOG, fmt.c_str(), static_cast<size_t>(k));
        for (int c = 0; c < k; ++c) m[static_cast<size_t>(i + (first + c) * rows)] = v[static_cast<size_t>(c)];
      }
      if (k == 6) Expect(MSG_LOG, "");
    }
    return m;
  }

 private:
  static std::string Reprint(const char *fmt, const std::vector<double> &v) {
    std::string out;
    const char *p = fmt;
    size_t n = 0;
    while (*p) {
      if (*p != '%') {
        out += *p++;
        continue;
      }
      const char *q = p + 1;
      while (*q && !std::isalpha(static_cast<unsigned char>(*q))) ++q;
      const std::string conv(p, static_cast<size_t>(q - p + 1));
      char buf[64];
      if (conv.back() == 'd') std::snprintf(buf, sizeof buf, conv.c_str(), static_cast<int>(v[n]));
      else std::snprintf(buf, sizeof buf, conv.c_str(), v[n]);
      out += buf;
      ++n;
      p = q + 1;
    }
    return out;
  }

  const std::vector<Line> &lines_;
  size_t at_;
};

// Element (i, j) of a listed matrix of the given row count.
double At(const std::vector<double> &m, int rows, int i, int j) { return m[static_cast<size_t>(i + j * rows)]; }

void ExpectSameMatrix(const std::vector<double> &a, const std::vector<double> &b, double tol, const char *what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], tol) << what << " element " << k;
}

// The vibrational analysis of AM1 water with its debug listing, run once for the tests below.
class VibrationListing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = new DebugRun(RunWithDebug("AM1", "vibrations", "vib-debug")); }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(run_->result.Exited(0) && run_->result.Texts(MSG_ERROR).empty()) << run_->result.Ending();
  }
  static const std::vector<Line> &lines() { return run_->lines; }
  static double Mass(int atom) { return run_->job.atoms[static_cast<size_t>(atom)].mass; }
  static std::vector<frontend::InputAtom> Atoms() { return frontend::ReadXyz(kWater).atoms; }
  // The unweighted dipole derivatives and force matrix, listed twice by the force-matrix step:
  // the second listing is returned and the reader stands after it.
  static Reader AfterForceMatrix(std::vector<double> *dipole, std::vector<double> *F) {
    Reader r(lines());
    for (int pass = 0; pass < 2; ++pass) {
      r.Seek(MSG_LOG, "First Derivative of Dipole Moment");
      r.Expect(MSG_LOG, "First Derivative of Dipole Moment");
      dipole->clear();
      for (int k = 0; k < kT; ++k) {
        const std::vector<double> v = r.Formatted(MSG_LOG, "i = %3d    %15.6f  %15.6f  %15.6f", 4);
        EXPECT_EQ(v[0], k + 1);
        dipole->insert(dipole->end(), v.begin() + 1, v.end());
      }
      r.Expect(MSG_LOG, "Force Constant Matrix");
      *F = r.Matrix(kT, kT);
    }
    return r;
  }
  static constexpr int kT = 9;
  static DebugRun *run_;
};
DebugRun *VibrationListing::run_ = nullptr;

// The mass weighting: dipole derivatives divided by sqrt(m), the force matrix by sqrt(m_a m_b),
// both read against the unweighted listing printed just before.
TEST_F(VibrationListing, MassWeightedMatrix) {
  std::vector<double> D, F;
  Reader r = AfterForceMatrix(&D, &F);
  r.Seek(MSG_DEBUG, "First Derivative of Dipole Moment");  // after the force-constant table
  r.Expect(MSG_DEBUG, "First Derivative of Dipole Moment");
  for (int k = 0; k < kT; ++k) {
    const std::vector<double> v = r.Formatted(MSG_LOG, "i = %3d    %15.6f  %15.6f  %15.6f", 4);
    EXPECT_EQ(v[0], k + 1);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(v[static_cast<size_t>(c) + 1], D[static_cast<size_t>(3 * k + c)] / std::sqrt(Mass(k / 3)), 1.5e-6)
          << k << " " << c;
  }
  r.Expect(MSG_DEBUG, "Mass-Weighted Force Constant Matrix");
  const std::vector<double> W = r.Matrix(kT, kT);
  for (int i = 0; i < kT; ++i)
    for (int j = 0; j < kT; ++j)
      EXPECT_NEAR(At(W, kT, i, j), At(F, kT, i, j) / std::sqrt(Mass(i / 3) * Mass(j / 3)), 1.5e-6) << i << " " << j;
  r.Expect(MSG_LOG, "Got in Frame with Force Matrix");
}

// Principal axes and the translation/rotation projection: the inertia tensor of the geometry
// about its centre of mass, the axes as its right-handed eigenvectors in order of increasing
// moment, the atoms in that frame, the six vectors and their squared norms (total mass three
// times, then the three moments) and the shifts 500 .. 1000 added to the trace.
TEST_F(VibrationListing, PrincipalAxesAndProjection) {
  std::vector<double> D, F;
  Reader r = AfterForceMatrix(&D, &F);
  r.Seek(MSG_DEBUG, "Mass-Weighted Force Constant Matrix");
  r.Expect(MSG_DEBUG, "Mass-Weighted Force Constant Matrix");
  const std::vector<double> weighted = r.Matrix(kT, kT);
  r.Expect(MSG_LOG, "Got in Frame with Force Matrix");
  ExpectSameMatrix(r.Matrix(kT, kT), weighted, 0, "matrix entering the projection");

  // The geometry's own centre of mass and inertia tensor (amu, Angstrom).
  const std::vector<frontend::InputAtom> atoms = Atoms();
  double W = 0, c[3] = {0, 0, 0};
  for (size_t a = 0; a < atoms.size(); ++a) {
    const double m = Mass(static_cast<int>(a));
    W += m;
    c[0] += m * atoms[a].x, c[1] += m * atoms[a].y, c[2] += m * atoms[a].z_;
  }
  for (double &x : c) x /= W;
  double I[9] = {};
  for (size_t a = 0; a < atoms.size(); ++a) {
    const double m = Mass(static_cast<int>(a));
    const double d[3] = {atoms[a].x - c[0], atoms[a].y - c[1], atoms[a].z_ - c[2]};
    const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) I[3 * i + j] += m * ((i == j ? d2 : 0.0) - d[i] * d[j]);
  }
  r.Expect(MSG_DEBUG, "Inertia Moment Matrix");
  const std::vector<double> tensor = r.Matrix(3, 3);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(tensor[static_cast<size_t>(k)], I[k], 1e-6) << k;
  const std::vector<double> sweep = r.Formatted(MSG_LOG, "sweep = %d", 1);
  EXPECT_GE(sweep[0], 0);
  EXPECT_LE(sweep[0], 6);
  r.Expect(MSG_LOG, "Eigenvectors of the Inertia Moment Matrix");
  r.Matrix(3, 3);
  r.Expect(MSG_DEBUG, "Eigenvectors of the Inertia Moment Matrix");
  const std::vector<double> axes = r.Matrix(3, 3);  // column k: principal axis k
  double moment[3];
  for (int k = 0; k < 3; ++k) {
    const double *a = &axes[static_cast<size_t>(3 * k)];
    double Ia[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Ia[i] += I[3 * i + j] * a[j];
    moment[k] = a[0] * Ia[0] + a[1] * Ia[1] + a[2] * Ia[2];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Ia[i], moment[k] * a[i], 1e-5) << "axis " << k;
    EXPECT_NEAR(a[0] * a[0] + a[1] * a[1] + a[2] * a[2], 1.0, 3e-6) << "axis " << k;
  }
  EXPECT_LT(moment[0], moment[1]);
  EXPECT_LT(moment[1], moment[2]);
  const double det = axes[0] * (axes[4] * axes[8] - axes[7] * axes[5]) -
                     axes[3] * (axes[1] * axes[8] - axes[7] * axes[2]) + axes[6] * (axes[1] * axes[5] - axes[4] * axes[2]);
  EXPECT_NEAR(det, 1.0, 1e-5);

  const std::vector<double> centre = r.Formatted(MSG_LOG, "Mass: %15.7f %15.7f %15.7f %15.7f", 4);
  EXPECT_NEAR(centre[0], W, 1e-7);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(centre[static_cast<size_t>(k) + 1], c[k], 1e-7);
  for (size_t a = 0; a < atoms.size(); ++a) {
    const std::vector<double> v = r.Formatted(MSG_LOG, "%15.7f %15.7f %15.7f %15.7f %15.7f %15.7f", 6);
    const double x[3] = {atoms[a].x, atoms[a].y, atoms[a].z_};
    for (int h = 0; h < 3; ++h) {
      double p = 0;
      for (int k = 0; k < 3; ++k) p += (x[k] - c[k]) * axes[static_cast<size_t>(3 * h + k)];
      EXPECT_NEAR(v[static_cast<size_t>(h)], p, 1e-5) << "atom " << a << " axis " << h;
      EXPECT_NEAR(v[static_cast<size_t>(h) + 3], x[h], 1e-7) << "atom " << a;
    }
  }

  r.Expect(MSG_DEBUG, "Transformation and Rotation Matrix");
  const std::vector<double> V = r.Matrix(6, kT);  // column j: row j of the vectors
  double squares[6] = {};
  for (int j = 0; j < kT; ++j)
    for (int o = 0; o < 6; ++o) squares[o] += At(V, 6, o, j) * At(V, 6, o, j);
  for (int j = 0; j < kT; ++j)
    for (int t = 0; t < 3; ++t)
      EXPECT_NEAR(At(V, 6, t, j), j % 3 == t ? std::sqrt(Mass(j / 3)) : 0.0, 1e-6) << j << " " << t;
  r.Expect(MSG_DEBUG, "Normalization Constants");
  const std::vector<double> s = r.Formatted(MSG_DEBUG, "s1=%e s2=%e s3=%e s4=%e s5=%e s6=%e", 6);
  for (int o = 0; o < 6; ++o) {
    EXPECT_NEAR(s[static_cast<size_t>(o)], o < 3 ? W : moment[o - 3], 2e-6 * s[static_cast<size_t>(o)]) << o;
    EXPECT_NEAR(s[static_cast<size_t>(o)], squares[o], 1e-5 * std::max(1.0, squares[o])) << o;
  }

  r.Expect(MSG_LOG, "Force Constant Matrix After Rotation");
  const std::vector<double> shifted = r.Matrix(kT, kT);
  double added = 0;
  for (int i = 0; i < kT; ++i) added += At(shifted, kT, i, i) - At(weighted, kT, i, i);
  EXPECT_NEAR(added, 500 + 600 + 700 + 800 + 900 + 1000, 1e-4);
  r.Expect(MSG_LOG, "Force Constant Matrix in FormMyFrequency");
}

// Frequencies: the eigenvalues of the projected matrix (their sum its trace), sorted, with the
// eigenvector of each, the shifts 500 .. 1000 taken off the translations and rotations, and the
// three vibrations turned into the wavenumbers the IR block carries.
TEST_F(VibrationListing, EigenvaluesAndModes) {
  Reader r(lines());
  r.Seek(MSG_LOG, "Force Constant Matrix After Rotation");
  r.Expect(MSG_LOG, "Force Constant Matrix After Rotation");
  const std::vector<double> shifted = r.Matrix(kT, kT);
  r.Expect(MSG_LOG, "Force Constant Matrix in FormMyFrequency");
  const std::vector<double> F = r.Matrix(kT, kT);
  ExpectSameMatrix(F, shifted, 0, "matrix diagonalised");
  const auto values = [&](const char *title) {
    r.Seek(MSG_LOG, title);
    r.Expect(MSG_LOG, title);
    return r.Matrix(kT, 1);
  };
  const std::vector<double> A = values("Eigenvalues A");
  double trace = 0, squares = 0;
  for (int i = 0; i < kT; ++i) {
    trace += At(F, kT, i, i);
    for (int j = 0; j < kT; ++j) squares += At(F, kT, i, j) * At(F, kT, i, j);
  }
  EXPECT_NEAR(std::accumulate(A.begin(), A.end(), 0.0), trace, 1e-4);
  EXPECT_NEAR(std::inner_product(A.begin(), A.end(), A.begin(), 0.0), squares, 1e-6 * squares);

  r.Expect(MSG_LOG, "Eigenvalues B");
  const std::vector<double> B = r.Matrix(kT, 1);
  EXPECT_TRUE(std::is_sorted(B.begin(), B.end()));
  std::vector<double> sortedA = A;
  std::sort(sortedA.begin(), sortedA.end());
  ExpectSameMatrix(B, sortedA, 0, "sorted eigenvalues");
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(B[static_cast<size_t>(3 + k)], 500.0 + 100 * k, 1e-3) << k;

  // Each value with its eigenvector's number, then the eigenvectors as columns, through one
  // sink; F v = lambda v for every pair.
  const auto modes = [&](int type) {
    r.Expect(type, "Freqencies in 10**5 dyne/cm/amu");
    std::vector<int> map;
    std::vector<double> freq;
    for (int k = 0; k < kT; ++k) {
      const std::vector<double> v = r.Formatted(type, "i=%3d freq=%15.5f eigmap=%3d", 3);
      EXPECT_EQ(v[0], k + 1);
      freq.push_back(v[1]);
      map.push_back(static_cast<int>(v[2]));
    }
    std::vector<int> sortedMap = map;
    std::sort(sortedMap.begin(), sortedMap.end());
    for (int k = 0; k < kT; ++k) EXPECT_EQ(sortedMap[static_cast<size_t>(k)], k);
    r.Expect(type, "Eigenvectors");
    return std::make_pair(freq, std::make_pair(map, r.Matrix(kT, kT)));
  };
  const auto before = modes(MSG_LOG);
  const std::vector<int> &map = before.second.first;
  const std::vector<double> &vectors = before.second.second;
  for (int k = 0; k < kT; ++k) {
    EXPECT_NEAR(before.first[static_cast<size_t>(k)], B[static_cast<size_t>(k)], 1e-5);
    const int col = map[static_cast<size_t>(k)];
    double norm = 0;
    for (int i = 0; i < kT; ++i) {
      double Fv = 0;
      for (int j = 0; j < kT; ++j) Fv += At(F, kT, i, j) * At(vectors, kT, j, col);
      EXPECT_NEAR(Fv, B[static_cast<size_t>(k)] * At(vectors, kT, i, col), 1e-2) << "mode " << k << " row " << i;
      norm += At(vectors, kT, i, col) * At(vectors, kT, i, col);
    }
    EXPECT_NEAR(norm, 1.0, 1e-5) << "mode " << k;
  }
  r.Expect(MSG_LOG, "Eigenvalues C");
  ExpectSameMatrix(r.Matrix(kT, 1), B, 0, "eigenvalues C");
  r.Expect(MSG_LOG, "Eigenvalues D");
  const std::vector<double> Dv = r.Matrix(kT, 1);
  for (int k = 0; k < kT; ++k)
    EXPECT_NEAR(Dv[static_cast<size_t>(k)], B[static_cast<size_t>(k)] - (k < 3 ? 0.0 : 500.0 + 100 * (k - 3)), 2e-6)
        << k;
  r.Expect(MSG_LOG, "Eigenvalues E");
  const std::vector<double> E = r.Matrix(kT, 1);
  EXPECT_TRUE(std::is_sorted(E.begin(), E.begin() + 3));
  const auto after = modes(MSG_DEBUG);
  ExpectSameMatrix(after.first, E, 1e-5, "frequencies after the shifts");
  ExpectSameMatrix(after.second.second, vectors, 0, "eigenvectors");

  // mdyn/(A amu) to cm^-1 with CODATA constants: sqrt(k / m) / (2 pi c).
  const frontend::DecodedResults d = frontend::DecodeResults(frontend::ContextOf(run_->job), run_->result);
  const frontend::DecodedBlock *ir = d.Last("ir-spectrum");
  ASSERT_NE(ir, nullptr);
  ASSERT_EQ(ir->modes.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const double wavenumber = std::sqrt(E[k] * 100.0 / 1.66053906660e-27) / (2 * M_PI * 2.99792458e10);
    EXPECT_NEAR(ir->modes[k].rFrequency, wavenumber, 5e-4 * wavenumber) << k;
  }
}

// Closed form of the Coulomb integral of two 1s Slater densities of one exponent (hartree, bohr).
double Gamma1s1s(double zeta, double R) {
  const double x = zeta * R;
  return (1 - (1 + 11 * x / 8 + 3 * x * x / 4 + x * x * x / 6) * std::exp(-2 * x)) / R;
}

// The attraction derivatives of a CNDO/2 single point of water (O orbitals 1-4, H 5 and 6), per
// atom: the atom's own terms over the node's orbital row, then its partners' terms. A
// hydrogen's term toward the other hydrogen is the derivative of the 1s-1s integral; the terms
// of a pair seen from its two ends are opposite, each weighted by the other core's charge.
TEST(AttractionDerivativeListing, CndoWaterPerAtom) {
  const DebugRun run = RunWithDebug("CNDO", "single-point", "cndo-debug");
  ASSERT_TRUE(run.result.Exited(0) && run.result.Texts(MSG_ERROR).empty()) << run.result.Ending();
  const int first[3] = {0, 4, 5}, count[3] = {4, 1, 1};
  const double core[3] = {6, 1, 1};
  std::vector<double> own[3][3], partner[3][3];  // [atom][axis], six orbitals each
  Reader r(run.lines);
  for (int G = 1; G <= 3; ++G) {
    r.Seek(MSG_DEBUG, "Derivative of E-N(Atom " + std::to_string(G) + ") Interaction");
    r.Expect(MSG_DEBUG, "Derivative of E-N(Atom " + std::to_string(G) + ") Interaction");
    const char *names[3] = {"dh/dx", "dh/dy", "dh/dz"};
    for (int c = 0; c < 3; ++c) {
      r.Expect(MSG_DEBUG, names[c]);
      own[G - 1][c] = r.Matrix(1, 6);
    }
    for (int c = 0; c < 3; ++c) {
      r.Expect(MSG_DEBUG, names[c]);
      partner[G - 1][c] = r.Matrix(1, 6);
    }
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 6; ++k) {
        const bool mine = k >= first[G - 1] && k < first[G - 1] + count[G - 1];
        const double zero = mine ? partner[G - 1][c][static_cast<size_t>(k)] : own[G - 1][c][static_cast<size_t>(k)];
        EXPECT_EQ(std::fabs(zero), 0.0) << G << " " << c << " " << k;
      }
  }
  r.Expect(MSG_DEBUG, "Derivatives of Core Hamitonian Matrix");

  // H-H: 2 x 0.755078767 A apart along y, hydrogen 1s exponent 1.2.
  const double R = 2 * 0.755078767 * 1.889725985, h = 1e-4;
  const double slope = (Gamma1s1s(1.2, R + h) - Gamma1s1s(1.2, R - h)) / (2 * h);
  EXPECT_NEAR(partner[1][1][5], -slope, 2e-6);  // H3 lies at -y from H2
  EXPECT_NEAR(partner[2][1][4], slope, 2e-6);
  // O-H seen from both ends; the oxygen's four orbitals share one s/p term.
  for (int H = 1; H <= 2; ++H)
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(partner[0][c][static_cast<size_t>(first[H])] / core[0],
                  -partner[H][c][0] / core[H], 2e-6)
          << H << " " << c;
      for (int k = 1; k < 4; ++k) EXPECT_EQ(partner[H][c][static_cast<size_t>(k)], partner[H][c][0]);
    }
}

}  // namespace
