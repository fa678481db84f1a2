// Copies of the SCF's state and a silenced run, for the SCF runs that the job's own SCF makes
// besides itself (displaced geometries, other open-shell occupations).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_basis.hpp"
#include "semiempirical/setup/orbital_results.hpp"

// Everything of the SCF in hand that another run of SCF cycles overwrites and the closing steps
// of the SCF in hand read.
class SavedScf {
 public:
  SavedScf() {
    for (size_t k = 0; k < kCount; ++k) copies_[k] = *Arrays()[k];
    results_ = *MAOResults;
  }
  // The densities, orbitals and orbital results as they were when this was made.
  void Restore() const {
    for (size_t k = 0; k < kCount; ++k) *Arrays()[k] = copies_[k];
    *MAOResults = results_;
  }

 private:
  static constexpr size_t kCount = 15;
  static std::array<std::vector<double> *, kCount> Arrays() {
    return {&pa, &pb, &ptot, &ca, &cb, &fa, &fb, &eigena, &eigenb, &seigena, &seigenb, &orbocy, &spCharge, &dCharge,
            &hdiag};
  }
  std::vector<double> copies_[kCount];
  OrbitalResults results_;
};

// Silences a run of SCF cycles besides the job's own: no log, debug or status lines, no CI listings. The settings come
// back when it goes, also when the run stops with an error.
class QuietRun {
 public:
  QuietRun()
      : debug_(debug), logging_(fLogging), calType_(ComputeInfo.nCalType), printLevel_(QuantumInfo.PrintLevel) {
    debug = 0;
    fLogging = 0;
    ComputeInfo.nCalType = -1;  // the CI reports its progress only in a single point's own run
    QuantumInfo.PrintLevel = 0x10000;
  }
  ~QuietRun() {
    debug = debug_;
    fLogging = logging_;
    ComputeInfo.nCalType = calType_;
    QuantumInfo.PrintLevel = printLevel_;
  }
  QuietRun(const QuietRun &) = delete;
  QuietRun &operator=(const QuietRun &) = delete;

 private:
  int32_t debug_, logging_, calType_, printLevel_;
};

// A setting (a field of the job's records) changed to another value for as long as this lives.
template <class T>
class HeldSetting {
 public:
  HeldSetting(T &field, T value) : field_(field), before_(field) { field = value; }
  ~HeldSetting() { field_ = before_; }
  HeldSetting(const HeldSetting &) = delete;
  HeldSetting &operator=(const HeldSetting &) = delete;

 private:
  T &field_;
  T before_;
};
