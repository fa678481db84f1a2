// What the MOPAC comparisons need beyond the SCF: the reference tables, and a stand-in for the
// molecular-orbital integral (pq|rs) that the half-electron correction takes from the CI
// subsystem, written from its definition for atoms with s and p orbitals.
#pragma once
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/params.hpp"
#include "semiempirical/integrals/nddo_store.hpp"
#include "semiempirical/setup/atom_params.hpp"
#include "semiempirical/setup/orbital_map.hpp"

namespace scf_test {

struct ReferenceRow {
  std::string molecule, method, constants, shell;
  double hof = 0, total = 0, electronic = 0, core = 0, dipole = 0, homo = 0, lumo = 0;
  std::vector<double> charges;
};

inline std::vector<std::string> SplitTabs(const std::string &line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) out.push_back(cell);
  return out;
}

inline std::vector<double> SplitCharges(const std::string &text) {
  std::vector<double> out;
  std::string cell;
  std::istringstream in(text);
  while (std::getline(in, cell, ',')) out.push_back(std::stod(cell));
  return out;
}

// The rows of a reference table (tab-separated, one header line), each made by `row` from its
// cells when it has at least `columns` of them.
template <class F>
std::vector<ReferenceRow> ReadRows(const std::string &path, size_t columns, F row) {
  std::vector<ReferenceRow> rows;
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  while (std::getline(f, line)) {
    const std::vector<std::string> c = SplitTabs(line);
    if (c.size() >= columns) rows.push_back(row(c));
  }
  return rows;
}

// MOPAC 22's rows (tests/scf/fixtures/mopac/reference.tsv).
inline std::vector<ReferenceRow> Mopac22Rows(const std::string &path) {
  return ReadRows(path, 15, [](const std::vector<std::string> &c) {
    ReferenceRow r;
    r.molecule = c[0];
    r.method = c[1];
    r.constants = c[2];
    r.shell = c[3];
    r.hof = std::stod(c[4]);
    r.total = std::stod(c[5]);
    r.electronic = std::stod(c[6]);
    r.core = std::stod(c[7]);
    r.dipole = std::stod(c[8]);
    r.homo = std::stod(c[12]);
    r.lumo = std::stod(c[13]);
    r.charges = SplitCharges(c[14]);
    return r;
  });
}

// MOPAC 7's MINDO/3 rows (tests/scf/fixtures/mopac7/reference.tsv).
inline std::vector<ReferenceRow> Mopac7Rows(const std::string &path) {
  return ReadRows(path, 5, [](const std::vector<std::string> &c) {
    ReferenceRow r;
    r.molecule = c[0];
    r.method = "MINDO3";
    r.shell = "closed";
    r.hof = std::stod(c[1]);
    r.total = std::stod(c[2]);
    r.dipole = std::stod(c[3]);
    r.charges = SplitCharges(c[4]);
    return r;
  });
}

// (pq|rs) over four molecular-orbital vectors for NDDO atoms with s and p orbitals: the
// two-centre blocks of g through indexg, and the one-centre terms of each atom's parameters.
inline void NddoOrbitalIntegral(const double *p, const double *q, const double *r, const double *s, const double *gs,
                                double *out) {
  const int S = SelectedAtoms;
  double sum = 0.0;
  auto atomOf = [](int pos) -> const AtomRecord & { return atom[task->indexreal[pos - 1] - 1]; };
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    if (atomOf(u).atnum <= 0) continue;
    const int a0 = molorb->icolb[u - 1] - 1, nA = molorb->icole[u - 1] - a0;
    for (int R = 1; R <= S; ++R) {
      if (R == u || atomOf(R).atnum <= 0) continue;
      const int b0 = molorb->icolb[R - 1] - 1, nB = molorb->icole[R - 1] - b0;
      const double *v = gs + indexg[(u - task->iatbegin) * S + R - 1];
      for (int mu = 0; mu < nA; ++mu)
        for (int nu = 0; nu <= mu; ++nu)
          for (int la = 0; la < nB; ++la)
            for (int si = 0; si <= la; ++si) {
              const double I = *v++;
              const int m = a0 + mu, n = a0 + nu, l = b0 + la, k = b0 + si;
              double t = p[m] * q[n] * r[l] * s[k] + p[l] * q[k] * r[m] * s[n];
              if (m != n) t += p[n] * q[m] * r[l] * s[k] + p[l] * q[k] * r[n] * s[m];
              if (l != k) t += p[m] * q[n] * r[k] * s[l] + p[k] * q[l] * r[m] * s[n];
              if (m != n && l != k) t += p[n] * q[m] * r[k] * s[l] + p[k] * q[l] * r[n] * s[m];
              sum += I * t;
            }
    }
  }
  sum *= 0.5;
  for (int u = task->iatbegin; u <= task->iatend; ++u) {
    if (atomOf(u).atnum <= 0) continue;
    const double *k = TaskAtomParam(u - 1).kelvo;
    const int o = molorb->icolb[u - 1] - 1;
    sum += p[o] * q[o] * r[o] * s[o] * k[kGss];
    if (molorb->icole[u - 1] - o < 4) continue;
    const int x[3] = {o + 1, o + 2, o + 3};
    double pp = 0, rs = 0, pq = 0, cross = 0, hsp = 0, ex = 0;
    for (int a = 0; a < 3; ++a) {
      pp += p[x[a]] * q[x[a]] * r[x[a]] * s[x[a]];
      rs += r[x[a]] * s[x[a]];
      pq += p[x[a]] * q[x[a]];
      hsp += (p[o] * q[x[a]] + p[x[a]] * q[o]) * (r[x[a]] * s[o] + r[o] * s[x[a]]);
      for (int b = 0; b < 3; ++b)
        if (a != b) {
          cross += p[x[a]] * q[x[a]] * r[x[b]] * s[x[b]];
          ex += p[x[a]] * q[x[b]] * (r[x[a]] * s[x[b]] + r[x[b]] * s[x[a]]);
        }
    }
    sum += pp * k[kGpp] + (p[o] * q[o] * rs + r[o] * s[o] * pq) * k[kGsp] + cross * k[kGp2] + hsp * k[kHsp] +
           ex * 0.5 * (k[kGpp] - k[kGp2]);
  }
  *out = sum;
}

}  // namespace scf_test
