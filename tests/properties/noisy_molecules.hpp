// Ideal geometries of molecules of known point group, built from standard bond lengths and
// angles, and the same molecules turned into a random orientation with uniform noise on every
// coordinate, as geometries from other programs or files with few decimals come.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace noisy {

struct Atom {
  std::string element;
  double r[3];
};

struct Molecule {
  const char *name;
  const char *group;  // as the search names it, three characters
  std::vector<Atom> atoms;
};

using M3 = std::array<std::array<double, 3>, 3>;

inline M3 Diag(double a, double b, double c) { return {{{a, 0, 0}, {0, b, 0}, {0, 0, c}}}; }
inline M3 Rz(int n, double sign = 1) {  // rotation by 2 pi / n about z, then z -> sign z
  const double a = 2 * 3.14159265358979323846 / n;
  return {{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, sign}}};
}
inline M3 Matrix(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
                 double a22) {
  return {{{a00, a01, a02}, {a10, a11, a12}, {a20, a21, a22}}};
}
const M3 kC3d = Matrix(0, 0, 1, 1, 0, 0, 0, 1, 0);     // (x, y, z) -> (z, x, y): C3 about (1, 1, 1)
const M3 kS4 = Matrix(0, 1, 0, -1, 0, 0, 0, 0, -1);    // S4 about z
const M3 kSigmaD = Matrix(0, 1, 0, 1, 0, 0, 0, 0, 1);  // the plane x = y

// The seeds and all their images under the group the generators generate.
inline std::vector<Atom> Closure(const std::vector<Atom> &seeds, const std::vector<M3> &generators) {
  std::vector<Atom> out;
  for (const Atom &seed : seeds) {
    std::vector<Atom> orbit = {seed};
    for (size_t i = 0; i < orbit.size(); ++i)
      for (const M3 &g : generators) {
        Atom p{seed.element, {0, 0, 0}};
        for (int r = 0; r < 3; ++r) p.r[r] = g[r][0] * orbit[i].r[0] + g[r][1] * orbit[i].r[1] + g[r][2] * orbit[i].r[2];
        bool known = false;
        for (const Atom &q : orbit) known = known || std::hypot(q.r[0] - p.r[0], q.r[1] - p.r[1], q.r[2] - p.r[2]) < 1e-6;
        if (!known) orbit.push_back(p);
      }
    out.insert(out.end(), orbit.begin(), orbit.end());
  }
  return out;
}

inline double Deg(double d) { return d * 3.14159265358979323846 / 180; }

// Bond lengths in angstrom and angles from standard tables (rounded).
inline const std::vector<Molecule> &Molecules() {
  static const std::vector<Molecule> all = [] {
    std::vector<Molecule> m;
    const double s3 = std::sqrt(3.0);
    // allene: C=C 1.31, C-H 1.08, HCH 118; the two CH2 planes perpendicular
    {
      const double hx = 1.08 * std::sin(Deg(59)), hz = 1.31 + 1.08 * std::cos(Deg(59));
      m.push_back({"allene", "D2D",
                   {{"C", {0, 0, 0}}, {"C", {0, 0, 1.31}}, {"C", {0, 0, -1.31}}, {"H", {hx, 0, hz}}, {"H", {-hx, 0, hz}},
                    {"H", {0, hx, -hz}}, {"H", {0, -hx, -hz}}}});
    }
    // cyclopropane: C-C 1.51, C-H 1.08, HCH 115
    {
      const double r = 1.51 / s3, hr = r + 1.08 * std::cos(Deg(57.5)), hz = 1.08 * std::sin(Deg(57.5));
      m.push_back({"cyclopropane", "D3H", Closure({{"C", {r, 0, 0}}, {"H", {hr, 0, hz}}, {"H", {hr, 0, -hz}}}, {Rz(3)})});
    }
    // neopentane: C-C 1.54, C-H 1.09, tetrahedral angles, methyls staggered
    {
      const double u[3] = {1 / s3, 1 / s3, 1 / s3}, v[3] = {1 / std::sqrt(6.0), 1 / std::sqrt(6.0), -2 / std::sqrt(6.0)};
      Atom c{"C", {1.54 * u[0], 1.54 * u[1], 1.54 * u[2]}}, h{"H", {}};
      for (int k = 0; k < 3; ++k) h.r[k] = c.r[k] + 1.09 * (u[k] / 3 + 2 * std::sqrt(2.0) / 3 * v[k]);
      m.push_back({"neopentane", "TD ", Closure({{"C", {0, 0, 0}}, c, h}, {kC3d, Diag(-1, -1, 1), kSigmaD})});
    }
    // adamantane: C-C 1.54, C-H 1.09; CH2 carbons on the axes at 1.78 from the centre
    {
      const double b = 1.78, a = (2 * b + std::sqrt(4 * b * b - 12 * (b * b - 1.54 * 1.54))) / 6;
      const double t = Deg(109.5 / 2), hc = 1.09 * std::sin(t) / std::sqrt(2.0);
      m.push_back({"adamantane", "TD ",
                   Closure({{"C", {a, a, a}}, {"H", {a + 1.09 / s3, a + 1.09 / s3, a + 1.09 / s3}}, {"C", {b, 0, 0}},
                            {"H", {b + 1.09 * std::cos(t), hc, -hc}}},
                           {kC3d, kS4, kSigmaD})});
    }
    // cubane: C-C 1.56, C-H 1.09 along the body diagonals
    {
      const double c = 0.78, h = 0.78 + 1.09 / s3;
      m.push_back({"cubane", "OH ", Closure({{"C", {c, c, c}}, {"H", {h, h, h}}}, {Diag(-1, 1, 1), Diag(1, -1, 1), Diag(1, 1, -1)})});
    }
    // naphthalene in the xy plane, long axis x
    {
      const Atom c1{"C", {1.244, 1.402, 0}}, c2{"C", {2.432, 0.704, 0}};
      const double cx = 1.216;  // centre of the ring
      auto h = [&](const Atom &c) {
        const double dx = c.r[0] - cx, dy = c.r[1], l = std::hypot(dx, dy);
        return Atom{"H", {c.r[0] + 1.09 * dx / l, c.r[1] + 1.09 * dy / l, 0}};
      };
      m.push_back({"naphthalene", "D2H",
                   Closure({{"C", {0, 0.714, 0}}, c1, c2, h(c1), h(c2)}, {Diag(-1, 1, 1), Diag(1, -1, 1), Diag(1, 1, -1)})});
    }
    // diborane: B-B 1.77, bridging H in xz, terminal B-H 1.19 with HBH 120 in xy
    m.push_back({"diborane", "D2H",
                 Closure({{"B", {0.885, 0, 0}}, {"H", {0, 0, 0.98}}, {"H", {0.885 + 1.19 * 0.5, 1.19 * s3 / 2, 0}}},
                         {Diag(-1, 1, 1), Diag(1, -1, 1), Diag(1, 1, -1)})});
    // PF5: P-F 1.58 axial, 1.53 equatorial
    m.push_back({"PF5", "D3H", Closure({{"P", {0, 0, 0}}, {"F", {0, 0, 1.58}}, {"F", {1.53, 0, 0}}}, {Rz(3), Diag(1, 1, -1)})});
    // SF4: S-F 1.646 axial (FSF 173), 1.545 equatorial (FSF 101.6)
    {
      const double a = Deg(86.5), e = Deg(50.8);
      m.push_back({"SF4", "C2V",
                   Closure({{"S", {0, 0, 0}}, {"F", {1.646 * std::sin(a), 0, -1.646 * std::cos(a)}},
                            {"F", {0, 1.545 * std::sin(e), -1.545 * std::cos(e)}}},
                           {Diag(-1, 1, 1), Diag(1, -1, 1)})});
    }
    // chair cyclohexane: C-C 1.53, ring atoms 0.25 above and below the mean plane
    {
      const double r = std::sqrt(1.53 * 1.53 - 0.25), z = 0.25;
      m.push_back({"cyclohexane", "D3D",
                   Closure({{"C", {r, 0, z}}, {"H", {r, 0, z + 1.09}}, {"H", {r + 1.09 * 0.94, 0, z - 1.09 * 0.34}}},
                           {Rz(6, -1), Diag(1, -1, 1)})});
    }
    // spiropentane: C-C 1.51; the two rings in the xz and yz planes
    m.push_back({"spiropentane", "D2D",
                 Closure({{"C", {0, 0, 0}}, {"C", {0.755, 0, 1.31}}, {"H", {1.30, 0.91, 1.66}}},
                         {Diag(-1, 1, 1), Diag(1, -1, 1), kS4})});
    // cyanogen: C-C 1.38, C-N 1.16
    m.push_back({"cyanogen", "D*H", {{"N", {0, 0, 1.85}}, {"C", {0, 0, 0.69}}, {"C", {0, 0, -0.69}}, {"N", {0, 0, -1.85}}}});
    // trans-glyoxal: C-C 1.52, C=O 1.21, C-H 1.10, angles 120
    m.push_back({"glyoxal", "C2H",
                 Closure({{"C", {0, 0.76, 0}}, {"O", {1.21 * s3 / 2, 0.76 + 0.605, 0}}, {"H", {-1.10 * s3 / 2, 0.76 + 0.55, 0}}},
                         {Diag(-1, -1, -1), Diag(1, 1, -1)})});
    // 1,3,5-trioxane, chair: C-O 1.41
    {
      const double r = std::sqrt(1.41 * 1.41 - 0.25), z = 0.25;
      const double c = std::cos(Deg(180)), s = std::sin(Deg(180));
      m.push_back({"trioxane", "C3V",
                   Closure({{"O", {r, 0, z}}, {"C", {r * c, r * s, -z}}, {"H", {r * c, r * s, -z - 1.09}},
                            {"H", {(r + 1.09 * 0.94) * c, (r + 1.09 * 0.94) * s, -z + 1.09 * 0.34}}},
                           {Rz(3), Diag(1, -1, 1)})});
    }
    // prismane: C-C 1.51 in the triangles, 1.56 between them
    {
      const double r = 1.51 / s3;
      m.push_back({"prismane", "D3H",
                   Closure({{"C", {r, 0, 0.78}}, {"H", {r + 0.98, 0, 0.78 + 0.48}}}, {Rz(3), Diag(1, 1, -1), Diag(1, -1, 1)})});
    }
    // dodecahedrane: C-C 1.55, C-H 1.10 radially
    {
      const double phi = (1 + std::sqrt(5.0)) / 2, scale = 1.55 * phi / 2;
      std::vector<std::array<double, 3>> v;
      for (int a : {-1, 1})
        for (int b : {-1, 1}) {
          for (int c : {-1, 1}) v.push_back({double(a), double(b), double(c)});
          v.push_back({0, a / phi, b * phi});
          v.push_back({a / phi, b * phi, 0});
          v.push_back({a * phi, 0, b / phi});
        }
      std::vector<Atom> atoms;
      for (const auto &p : v) {
        const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * scale, f = (l + 1.10) / l;
        atoms.push_back({"C", {p[0] * scale, p[1] * scale, p[2] * scale}});
        atoms.push_back({"H", {p[0] * scale * f, p[1] * scale * f, p[2] * scale * f}});
      }
      m.push_back({"dodecahedrane", "IH ", atoms});
    }
    m.push_back({"SF6", "OH ", Closure({{"S", {0, 0, 0}}, {"F", {1.56, 0, 0}}}, {kC3d, Diag(-1, 1, 1)})});
    {
      const double c = 1.77 / s3;
      m.push_back({"CCl4", "TD ", Closure({{"C", {0, 0, 0}}, {"Cl", {c, c, c}}}, {kC3d, Diag(-1, -1, 1), kSigmaD})});
    }
    m.push_back({"ClF4-", "D4H", Closure({{"Cl", {0, 0, 0}}, {"F", {1.88, 0, 0}}}, {Rz(4)})});
    // B(OH)3: B-O 1.36, O-H 0.96, BOH 113, planar, the hydrogens turned one way
    {
      const double a = Deg(180 - 113);
      m.push_back({"boric_acid", "C3H",
                   Closure({{"B", {0, 0, 0}}, {"O", {1.36, 0, 0}}, {"H", {1.36 + 0.96 * std::cos(a), 0.96 * std::sin(a), 0}}},
                           {Rz(3)})});
    }
    // gauche hydrazine: N-N 1.45, N-H 1.02, the C2 axis along z
    m.push_back({"hydrazine", "C2 ",
                 Closure({{"N", {0, 0.725, 0}}, {"H", {0.37, 1.02, 0.89}}, {"H", {-0.95, 1.00, -0.20}}}, {Rz(2)})});
    // benzene: C-C 1.39, C-H 1.08
    m.push_back({"benzene", "D6H", Closure({{"C", {1.39, 0, 0}}, {"H", {2.47, 0, 0}}}, {Rz(6), Diag(1, -1, 1)})});
    // eclipsed ferrocene: rings 1.66 above and below Fe, C-C 1.43, C-H 1.08
    {
      const double r = 1.43 / (2 * std::sin(Deg(36)));
      m.push_back({"ferrocene", "D5H",
                   Closure({{"Fe", {0, 0, 0}}, {"C", {r, 0, 1.66}}, {"H", {r + 1.08, 0, 1.66}}}, {Rz(5), Diag(1, 1, -1)})});
    }
    // water: O-H 0.96, HOH 104.5; ammonia: N-H 1.01, HNH 106.7
    m.push_back({"water", "C2V",
                 {{"O", {0, 0, 0}}, {"H", {0.96 * std::sin(Deg(52.25)), 0, 0.96 * std::cos(Deg(52.25))}},
                  {"H", {-0.96 * std::sin(Deg(52.25)), 0, 0.96 * std::cos(Deg(52.25))}}}});
    {
      // angle from the axis t with 2 sin^2 t (1 - cos 120) = 4 sin^2(106.7 / 2)
      const double st = 2 * std::sin(Deg(106.7 / 2)) / s3, ct = std::sqrt(1 - st * st);
      m.push_back({"ammonia", "C3V", Closure({{"N", {0, 0, 0}}, {"H", {1.01 * st, 0, -1.01 * ct}}}, {Rz(3)})});
    }
    m.push_back({"CO2", "D*H", {{"O", {0, 0, -1.16}}, {"C", {0, 0, 0}}, {"O", {0, 0, 1.16}}}});
    m.push_back({"HCN", "C*V", {{"H", {0, 0, -1.066}}, {"C", {0, 0, 0}}, {"N", {0, 0, 1.156}}}});
    return m;
  }();
  return all;
}

// A uniform number in [0, 1) from the generator's 32-bit output (the same on every library).
inline double Uniform(std::mt19937 &g) { return (static_cast<double>(g()) + 0.5) / 4294967296.0; }

// A random rotation (uniform unit quaternion), a shift, and uniform noise in [-noise, noise] on
// every coordinate of the result.
inline std::vector<Atom> Perturbed(const std::vector<Atom> &atoms, double noise, uint32_t seed) {
  std::mt19937 g(seed);
  const double u1 = Uniform(g), u2 = 2 * 3.14159265358979323846 * Uniform(g), u3 = 2 * 3.14159265358979323846 * Uniform(g);
  const double q[4] = {std::sqrt(1 - u1) * std::sin(u2), std::sqrt(1 - u1) * std::cos(u2), std::sqrt(u1) * std::sin(u3),
                       std::sqrt(u1) * std::cos(u3)};
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  const double shift[3] = {4 * Uniform(g) - 2, 4 * Uniform(g) - 2, 4 * Uniform(g) - 2};
  std::vector<Atom> out;
  for (const Atom &a : atoms) {
    Atom b{a.element, {}};
    for (int i = 0; i < 3; ++i)
      b.r[i] = R[i][0] * a.r[0] + R[i][1] * a.r[1] + R[i][2] * a.r[2] + shift[i] + noise * (2 * Uniform(g) - 1);
    out.push_back(b);
  }
  return out;
}

// Every atom moved by d in a random direction, then turned and shifted as above (no noise).
inline std::vector<Atom> Moved(std::vector<Atom> atoms, double d, uint32_t seed) {
  std::mt19937 g(seed);
  for (Atom &a : atoms) {
    const double z = 2 * Uniform(g) - 1, t = 2 * 3.14159265358979323846 * Uniform(g), s = std::sqrt(1 - z * z);
    a.r[0] += d * s * std::cos(t), a.r[1] += d * s * std::sin(t), a.r[2] += d * z;
  }
  return Perturbed(atoms, 0, seed);
}

inline const Molecule &Find(const std::string &name) {
  for (const Molecule &m : Molecules())
    if (name == m.name) return m;
  throw std::runtime_error("no molecule " + name);
}

inline int AtomicNumber(const std::string &s) {
  static const char *const names[] = {"H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si",
                                      "P",  "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni",
                                      "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo",
                                      "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te"};
  for (int k = 0; k < 52; ++k)
    if (s == names[k]) return k + 1;
  return 0;
}

}  // namespace noisy
