// Shared material of the spd integral tests: MNDO/d parameters of H, Si and Cl with their derived
// d parameters (from the published rows and the derived-parameter check values), a reader of the
// MOPAC reference output, and small numeric helpers.
#pragma once
#include <array>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/integrals/nddo_d_params.hpp"
#include "frame/scratch_dir.hpp"

namespace spdtest {

constexpr double kE = 27.211396;

// Radial Slater-Condon integral R^k for electron 1 in orbitals 1 and 3 and electron 2 in orbitals
// 2 and 4 (shell n, exponent z each), in hartree.
inline double Rk(int k, const int n[4], const double z[4]) {
  auto fact = [](int m) {
    double f = 1.0;
    for (int i = 2; i <= m; ++i) f *= i;
    return f;
  };
  auto ipow = [](double x, int m) {
    double r = 1.0;
    for (int i = 0; i < m; ++i) r *= x;
    return r;
  };
  const int a = n[0] + n[2], b = n[1] + n[3], s = a + b;
  const double al = z[0] + z[2], be = z[1] + z[3];
  double N = 1.0, den = 1.0;
  for (int i = 0; i < 4; ++i) {
    N *= std::pow(2.0 * z[i], n[i] + 0.5);
    den *= fact(2 * n[i]);
  }
  N /= std::sqrt(den);
  auto J = [&](int i) { return fact(s - i) / (ipow(al, i) * ipow(al + be, s + 1 - i)); };
  double t = fact(a + k) * fact(b - k - 1) / (ipow(al, a + k + 1) * ipow(be, b - k));
  double s1 = 0.0, s2 = 0.0;
  for (int i = 1; i <= a + k + 1; ++i) s1 += J(i) / fact(a + k + 1 - i);
  for (int i = 1; i <= a - k; ++i) s2 += J(i) / fact(a - k - i);
  return N * (t - fact(a + k) * s1 + fact(a - k - 1) * s2);
}
// E x R^k(ab|cd): electron 1 in a b, electron 2 in c d, each orbital given as (n, z).
inline double SlaterCondon(int k, int na, double za, int nb, double zb, int nc, double zc, int nd,
                           double zd) {
  const int n[4] = {na, nc, nb, nd};
  const double z[4] = {za, zc, zb, zd};
  return kE * Rk(k, n, z);
}

// One atom of the MNDO/d tests: its NDDO row (with the derived slots filled as the set-up does),
// its derived record and the view that the integral code takes.
struct TestAtom {
  std::array<double, KELVO_WIDTH> row{};
  NddoDParamRecord rec;
  AtomParams ap;
};

struct DerivedCheck {
  double zs, zp, zd, F0dd, F2dd, F4dd, F0sd, G2sd, F0pd, F2pd, G1pd, G3pd;
  double Dsp, Dpp, Dsd, Dpd, Ddd, O0ss, O1sp, O2pp, O2sd, O1pd, O2dd, O0dd, Gp2slot15;
};

// Row slots 0..24 of the MNDO/d table.
inline const double kRowH[25] = {-11.9062760, 0, 0, -6.9890640, 0, 0, 1.3319670, 0, 0, 2.5441341,
                                 -11.9062760, 52.102, 12.8480000, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0.472179345829, 0, 0};
inline const double kRowSi[25] = {-36.0515300, -27.5356910, -14.6774390, -8.2107342, -4.8846203,
                                  -2.6080115, 1.9156546, 1.6816113, 0.9667717, 1.6600693,
                                  -81.8118282, 108.390, 10.7416470, 7.5606664, 7.4364969,
                                  6.5677515, 0.8775388, 0, 0, 7.058749207365, 0, 0, 0, 0, 0};
inline const double kRowCl[25] = {-69.6229728, -59.1007290, -36.6745732, -6.0372917, -19.1833850,
                                  -1.8777820, 2.5616106, 2.3893380, 1.2513978, 2.1803002,
                                  -263.2985091, 28.990, 13.2111485, 9.4194951, 8.9962003,
                                  7.9452475, 3.0814986, 0, 0, 8.581991340252, 0, 0, 0, 0, 0};
// The MNDO/d values derived from these rows (exponents, Slater-Condon integrals, multipole
// distances and additive terms), computed independently of the set-up code.
inline const DerivedCheck kCheckSi = {
    1.5292133392, 0.9762306951, 0.9381162703, 6.5896062780, 3.4784479041, 2.2685529809,
    7.8360834724, 3.0243968898, 6.7188130854, 3.5427065225, 4.6993033697, 2.8053775784,
    1.1069217956, 0.9950694629, 1.0792851915, 0.9070893890, 1.4628206043, 0.3947481048,
    0.3320253167, 0.4629160202, 0.4897231156, 0.4322388680, 0.2843301735, 0.2421634773,
    6.5677514646};
inline const DerivedCheck kCheckCl = {
    1.8807790381, 1.1809817163, 1.1405569841, 8.0116097558, 4.2290792481, 2.7580951618,
    9.5512362973, 3.6317400435, 8.1492675180, 4.2980836512, 5.7025903033, 3.4043171332,
    0.8128445500, 0.7003278955, 0.8004074595, 0.6000191531, 1.1301071189, 0.4855005785,
    0.6838032543, 0.6251200935, 0.6345918955, 0.5971652855, 0.3611440652, 0.2944211225,
    7.9452474049};

// Hydrogen: s parameters only.
inline void MakeH(TestAtom &t) {
  for (int i = 0; i < 25; ++i) t.row[i] = kRowH[i];
  t.rec = NddoDParamRecord{};
  t.rec.Gss = t.row[kGss];
  t.rec.F0ss = t.rec.Gss;
  t.rec.O0ss = t.rec.Gss / kE;
  t.rec.fDerived = 1;
  t.ap = AtomParams{};
  t.ap.slot = 1;
  t.ap.natorb = 1;
  t.ap.core = 1.0;
}

// A third-row element with d parameters (n = nd = 3).
inline void MakeSpd(TestAtom &t, int Z, const double *row, const DerivedCheck &c, double core) {
  for (int i = 0; i < 25; ++i) t.row[i] = row[i];
  NddoDParamRecord &r = t.rec;
  r = NddoDParamRecord{};
  r.Gss = row[kGss], r.Gpp = row[kGpp], r.Gdd = row[kGdd], r.Gsp = row[kGsp];
  r.Gp2 = row[kGp2], r.Hsp = row[kHsp];
  r.F0ss = kE * Rk(0, std::array<int, 4>{3, 3, 3, 3}.data(),
                   std::array<double, 4>{c.zs, c.zs, c.zs, c.zs}.data());
  r.F0pp = SlaterCondon(0, 3, c.zp, 3, c.zp, 3, c.zp, 3, c.zp);
  r.F2pp = SlaterCondon(2, 3, c.zp, 3, c.zp, 3, c.zp, 3, c.zp);
  r.R1sppd = SlaterCondon(1, 3, c.zs, 3, c.zp, 3, c.zp, 3, c.zd);
  r.R2sdpp = SlaterCondon(2, 3, c.zs, 3, c.zd, 3, c.zp, 3, c.zp);
  r.R2sddd = SlaterCondon(2, 3, c.zs, 3, c.zd, 3, c.zd, 3, c.zd);
  r.F0sp = r.Gsp;
  r.G1sp = 3.0 * r.Hsp;
  r.F0dd = c.F0dd, r.F2dd = c.F2dd, r.F4dd = c.F4dd, r.F0sd = c.F0sd, r.G2sd = c.G2sd;
  r.F0pd = c.F0pd, r.F2pd = c.F2pd, r.G1pd = c.G1pd, r.G3pd = c.G3pd;
  r.Dsp = c.Dsp, r.Dpd = c.Dpd, r.Dpp = c.Dpp, r.Dsd = c.Dsd, r.Ddd = c.Ddd;
  r.O0ss = c.O0ss, r.O0pp = c.O0ss, r.O0dd = c.O0dd, r.O1sp = c.O1sp, r.O1pd = c.O1pd;
  r.O2pp = c.O2pp, r.O2sd = c.O2sd, r.O2dd = c.O2dd;
  r.fDerived = 1;
  // The set-up completes the row of a d element from the derived values.
  t.row[kHalfInvRhoMono] = c.O0ss;
  t.row[kHalfInvRhoDip] = c.O1sp;
  t.row[kHalfInvRhoQuad] = c.O2pp;
  t.row[kChargeSepSP] = c.Dsp;
  t.row[kChargeSepPP] = c.Dpp;
  t.row[kGp2] = c.Gp2slot15;
  t.ap = AtomParams{};
  t.ap.slot = Z;
  t.ap.natorb = 9;
  t.ap.core = core;
}

// Points the views at their own rows and records (call after the TestAtom is in place).
inline void Bind(TestAtom &t) {
  t.ap.kelvo = t.row.data();
  t.ap.nddoD = &t.rec;
}

inline TestAtom *NewAtom(int Z) {
  auto *t = new TestAtom;
  if (Z == 1)
    MakeH(*t);
  else if (Z == 14)
    MakeSpd(*t, 14, kRowSi, kCheckSi, 4.0);
  else
    MakeSpd(*t, 17, kRowCl, kCheckCl, 7.0);
  Bind(*t);
  return t;
}
// Test atoms live for the whole test run.
inline const TestAtom &Atom(int Z) {
  static TestAtom *h = NewAtom(1), *si = NewAtom(14), *cl = NewAtom(17);
  return Z == 1 ? *h : Z == 14 ? *si : *cl;
}

// What a MOPAC HCORE output holds for the tests: element numbers, coordinates and the
// two-electron matrix in print order.
struct MopacOutput {
  std::vector<int> Z;
  std::vector<std::array<double, 3>> xyz;
  std::vector<double> w;
};

inline int ElementNumber(const std::string &sym) {
  return sym == "H" ? 1 : sym == "Si" ? 14 : sym == "Cl" ? 17 : 0;
}

inline MopacOutput ReadMopac(const std::string &path) {
  MopacOutput out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("TWO-ELECTRON MATRIX IN HCORE") != std::string::npos) {
      while (std::getline(in, line) && line.find("-----") == std::string::npos) {
        std::istringstream ls(line);
        double v;
        while (ls >> v) out.w.push_back(v);
      }
    } else if (line.find("CARTESIAN COORDINATES") != std::string::npos && out.Z.empty() &&
               line.find("NO.") == std::string::npos) {
      // Block "   1    H        0.000000000     0.000000000     0.000000000"
      std::getline(in, line);  // blank
      while (std::getline(in, line)) {
        std::istringstream ls(line);
        int no;
        std::string sym;
        std::array<double, 3> p;
        if (!(ls >> no >> sym >> p[0] >> p[1] >> p[2])) break;
        out.Z.push_back(ElementNumber(sym));
        out.xyz.push_back(p);
      }
    }
  }
  return out;
}

// MOPAC's orbital order s, px, py, pz, x2-y2, xz, z2, yz, xy mapped onto ours
// s, px, py, pz, z2, xz, yz, x2-y2, xy.
constexpr int kMopacOrbital[9] = {0, 1, 2, 3, 7, 5, 4, 6, 8};
// Our distribution index of MOPAC's distribution index d.
inline int FromMopacDist(int d) {
  int i = 0;
  while ((i + 1) * (i + 2) / 2 <= d) ++i;
  const int j = d - i * (i + 1) / 2;
  int a = kMopacOrbital[i], b = kMopacOrbital[j];
  if (a < b) std::swap(a, b);
  return a * (a + 1) / 2 + b;
}

inline void RandomUnit(std::mt19937 &gen, double u[3]) {
  std::normal_distribution<double> nd;
  double n2 = 0.0;
  do {
    for (int k = 0; k < 3; ++k) u[k] = nd(gen);
    n2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  } while (n2 < 1e-6);
  const double n = std::sqrt(n2);
  for (int k = 0; k < 3; ++k) u[k] /= n;
}

// |a - b| within rel * max(|a|, |b|, floor).
inline bool Near(double a, double b, double rel, double floor = 1.0) {
  const double scale = std::fmax(std::fmax(std::fabs(a), std::fabs(b)), floor);
  return std::fabs(a - b) <= rel * scale;
}

// Collects the texts of the sinks for the life of the object: batch mode into a temporary
// file, so that nothing is written to the working directory. Restores the mode and debug level.
class TextCapture {
 public:
  explicit TextCapture(int debugLevel = 0)
      : mode_(ComputeMode), debug_(debug), file_(outputfile) {
    ComputeMode = 1;
    debug = debugLevel;
    outputfile = testing_support::ScratchFile();
  }
  ~TextCapture() {
    if (outputfile) std::fclose(outputfile);
    outputfile = file_;
    ComputeMode = mode_;
    debug = debug_;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    if (!outputfile) return out;
    std::fflush(outputfile);
    std::rewind(outputfile);
    char buf[4096];
    while (std::fgets(buf, sizeof buf, outputfile)) {
      std::string line(buf);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      out.push_back(line);
    }
    std::fseek(outputfile, 0, SEEK_END);
    return out;
  }

 private:
  int mode_, debug_;
  FILE *file_;
};

}  // namespace spdtest
