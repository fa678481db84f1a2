// In-process single points of the NDO edition with the analytic gradient installed, and the
// central differences of their SCF energy that the gradient must match.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scf/scf_job_fixture.hpp"
#include "semiempirical/gradient/gradient_assembly.hpp"
#include "semiempirical/gradient/gradient_state.hpp"
#include "semiempirical/scf/scf_seams.hpp"
#include "semiempirical/setup/job_arrays.hpp"

namespace gradient_test {

using scf_test::JobSpec;
using scf_test::XyzAtom;

// A molecule of the SCF fixtures, every coordinate moved by a fixed pseudo-random amount of up
// to `amount` A so that no gradient vanishes by symmetry or by optimisation.
inline std::vector<XyzAtom> Distorted(const std::string &name, double amount = 0.05) {
  std::vector<XyzAtom> atoms = scf_test::ReadXyz(scf_test::GeometryPath(name));
  unsigned state = 12345;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) % 20001) / 10000.0 - 1.0;
  };
  for (XyzAtom &a : atoms) {
    a.x += amount * next();
    a.y += amount * next();
    a.z_ += amount * next();
  }
  return atoms;
}

class GradientJob : public scf_test::ScfJob {
 protected:
  void SetUp() override {
    ScfJob::SetUp();
    InstallGradient();
  }
  void TearDown() override {
    gScfSeams = ScfSeams{};
    gGradientSeams = GradientSeams{};
    ResetGradientState();
    ScfJob::TearDown();
  }

  // A job whose SCF converges far enough for differences of its energy.
  static JobSpec Tight(int method, std::vector<XyzAtom> atoms) {
    JobSpec spec;
    spec.method = method;
    spec.atoms = std::move(atoms);
    spec.convergence = 1e-11;
    spec.iterations = 400;
    spec.printLevel = 0x10000;  // no log lines
    return spec;
  }

  // One more SCF at the working coordinates; its energy (kcal/mol) with the restraint terms.
  double Energy() {
    double E = 0;
    EXPECT_TRUE(RunInErrorFrame("gradtest", __LINE__, [&] {
      scfiter();
      E = et;
    })) << Texts();
    return E;
  }

  // dE/dq of working coordinate q (index into datom) by a five-point central difference.
  double Difference(size_t q, double h = 1e-3) {
    const double x = datom[q];
    double f[4];
    const double steps[4] = {-2 * h, -h, h, 2 * h};
    for (int k = 0; k < 4; ++k) {
      datom[q] = x + steps[k];
      f[k] = Energy();
    }
    datom[q] = x;
    return (f[0] - 8.0 * f[1] + 8.0 * f[2] - f[3]) / (12.0 * h);
  }

  // The analytic gradient of the last SCF against differences of the energy, every coordinate
  // of every quantum atom; restores the analytic values afterwards.
  void ExpectMatchesDifferences(double absolute = 1e-4, double relative = 1e-5) {
    const std::vector<double> analytic(gradient.begin(), gradient.begin() + 3 * SelectedAtoms);
    for (int k = 0; k < SelectedAtoms; ++k) {
      const size_t atomIndex = static_cast<size_t>(task->indexreal[k] - 1);
      for (int c = 0; c < 3; ++c) {
        const double numeric = Difference(3 * atomIndex + c);
        const double a = analytic[3 * static_cast<size_t>(k) + c];
        if (std::getenv("GRAD_SHOW")) std::printf("%d %d %.8f %.8f\n", k + 1, c, a, numeric);
        EXPECT_NEAR(a, numeric, std::max(absolute, relative * std::fabs(numeric)))
            << "position " << k + 1 << " component " << c;
      }
    }
    Energy();
  }

  // Each component of the gradient summed over the quantum atoms, against its largest entry.
  void ExpectTranslationalInvariance() {
    double sum[3] = {0, 0, 0}, largest = 0;
    for (int k = 0; k < SelectedAtoms; ++k)
      for (int c = 0; c < 3; ++c) {
        sum[c] += gradient[3 * static_cast<size_t>(k) + c];
        largest = std::max(largest, std::fabs(gradient[3 * static_cast<size_t>(k) + c]));
      }
    for (double s : sum) EXPECT_NEAR(s, 0.0, 1e-9 * std::max(1.0, largest));
  }
};

}  // namespace gradient_test
