/*
 * Turns the global results of a finished batch job into a text file of named sections and makes a
 * failed write end the job. DoExport hands the path from szExtPath to ExportFileSz, which refuses
 * non-finite results, opens the file, lets an ExportWriter fill it and closes it. Lists are built
 * whole in the writer's buffer and then split into continuation lines by WithLineBreaks; single
 * values go straight to the file. Writes are not tested one by one: CloseExportFile checks the
 * stream once at the end, so a filled file must be closed through it.
 */
#include "semiempirical/frame/export.hpp"

#include <sys/stat.h>
#include <syslog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib/commun/common/records.hpp"
#include "lib/util/edition.hpp"
#include "semiempirical/frame/job_globals.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/senders.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/scf/results_state.hpp"
#include "semiempirical/setup/electron_state.hpp"
#include "semiempirical/setup/job_arrays.hpp"
#include "semiempirical/setup/orbital_map.hpp"
#include "semiempirical/setup/orbital_results.hpp"

namespace {

// Rotational constant of a principal moment of inertia (amu A^2), 0 for a vanishing moment.
double RotationalConstant(double I) { return I < 0.000001 ? 0.0 : 16.8576522 / I; }

void AppendInt(std::string &text, int value) { text += std::to_string(value); }

// Entry i of v, or 0 where v has none.
template <class T>
T At(const std::vector<T> &v, size_t i) {
  return i < v.size() ? v[i] : T{};
}

// One export file being written.
class ExportWriter {
 public:
  // The stream is borrowed: whoever opened it closes it, also when a section throws.
  explicit ExportWriter(FILE *f) : f_(f) {}

  void Line(const char *text) {
    std::fputs(text, f_);
    std::fputc('\n', f_);
  }
  void Section(const char *name) { Line(name); }
  void Real(double v) {
    std::string s;
    AppendReal(s, v);
    Line(s.c_str());
  }
  void Int(int v) { Line(std::to_string(v).c_str()); }
  // "%lf, %lf, %lf" on one line.
  void Triple(double a, double b, double c) {
    std::string s;
    AppendReal(s, a);
    s += ", ";
    AppendReal(s, b);
    s += ", ";
    AppendReal(s, c);
    Line(s.c_str());
  }
  // A comma-joined list of n values, value(i) appending value i.
  template <class F>
  void List(size_t n, F value) {
    // buffer_ is shared with Columns, so value may only append to the string it is given and must
    // not start another list. With n = 0 the section name is followed by an empty line.
    buffer_.clear();
    for (size_t i = 0; i < n; ++i) {
      if (i) buffer_ += ',';
      value(buffer_, i);
    }
    PrintWithLineBreaks(f_, buffer_.c_str());
  }
  // For each of n columns a comment line, then its `length` entries; a comma after every entry
  // but the very last.
  template <class F>
  void Columns(const char *comment, size_t n, size_t length, F entry) {
    buffer_.clear();
    char head[64];
    for (size_t d = 0; d < n; ++d) {
      // comment is a printf format with one %d, the column number counted from 1.
      std::snprintf(head, sizeof head, comment, static_cast<int>(d + 1));
      buffer_ += head;
      buffer_ += '\n';
      for (size_t k = 0; k < length; ++k) {
        AppendReal(buffer_, entry(d, k));
        // With n = 2 and length = 3 a comma follows entries 1 to 5 but not the sixth, so the comma
        // closing column 1 stands before the second comment line.
        if (d + 1 < n || k + 1 < length) buffer_ += ',';
      }
    }
    PrintWithLineBreaks(f_, buffer_.c_str());
  }

 private:
  FILE *f_;
  std::string buffer_;
};

void AppendTriple(std::string &s, double x, double y, double z) {
  AppendReal(s, x);
  s += ',';
  AppendReal(s, y);
  s += ',';
  AppendReal(s, z);
}

// The IR sections of a vibrational analysis: band count, frequencies, intensities and their
// components, the normal modes and the principal moments of inertia.
void WriteIRSections(ExportWriter &w) {
  const size_t TC = static_cast<size_t>(std::max(TotalCoords, 0));
  // Capped by the records present, so ir[i] stays in range: 9 coordinates less 6 give 3 bands, but
  // only 2 if IRResults holds 2. A negative difference gives 0.
  const size_t M = static_cast<size_t>(std::clamp(TotalCoords - NumTRModes, 0, static_cast<int32_t>(std::min(IRResults.size(), TC))));
  const IRModeRecord *ir = IRResults.data();
  w.Section("[ir-band-count]");
  w.Int(static_cast<int>(M));
  w.Section("[ir-frequency]");
  w.List(M, [&](std::string &s, size_t i) { AppendReal(s, ir[i].rFrequency); });
  w.Section("[ir-intensity]");
  w.List(M, [&](std::string &s, size_t i) { AppendReal(s, ir[i].rIntensity); });
  w.Section("[ir-intensity-components]");
  w.List(M, [&](std::string &s, size_t i) { AppendTriple(s, ir[i].rIntensityX, ir[i].rIntensityY, ir[i].rIntensityZ); });
  w.Section("[ir-normal-mode]");
  // Records need not be in the order of the mode matrix: nModeIndex picks the column, stored as TC
  // consecutive entries. A negative index or a missing entry is written as 0.
  w.Columns("; IR transition #%d:", M, TC, [&](size_t d, size_t k) {
    const int32_t column = ir[d].nModeIndex;
    return column < 0 ? 0.0 : At(vector, static_cast<size_t>(column) * TC + k);
  });
  w.Section("[moments-of-inertia]");
  // The values are rotational constants rather than the moments themselves, index 2 first.
  w.Triple(RotationalConstant(rMomentOfInertia[2]), RotationalConstant(rMomentOfInertia[1]),
           RotationalConstant(rMomentOfInertia[0]));
}

void WriteSections(ExportWriter &w) {
  const int calType = ComputeInfo.nCalType;
  const bool uhf = QuantumInfo.nHFMethod != 0;
  const size_t T = static_cast<size_t>(std::max(TotalOrbitals, 0));
  const OrbitalResults &r = *MAOResults;

  w.Line(szQuenvaleHeader);
  if (calType == 1 || calType == 5 || calType == 6) {
    const size_t n = static_cast<size_t>(std::max(natoms, 0));
    // The working coordinates count only if they cover every atom; otherwise the atom records are
    // used, which must then hold natoms entries.
    const bool working = datom.size() >= 3 * n;
    // Methods in these two masks work in bohr, so their coordinates are converted; those from the
    // atom records are written unscaled.
    const double scale = working && InMask(kCindoMask | kZindoMask, extra->method) ? kBohrToAngstrom : 1.0;
    w.Section("[coordinates]");
    w.List(n, [&](std::string &s, size_t i) {
      if (working) AppendTriple(s, datom[3 * i] * scale, datom[3 * i + 1] * scale, datom[3 * i + 2] * scale);
      else AppendTriple(s, atom[i].x, atom[i].y, atom[i].z);
    });
  }
  w.Section("[total-energy]");
  w.Real(ComResults.rTotalEnergy);
  w.Section("[uhf]");
  w.Line(uhf ? "true" : "false");
  w.Section("[orbital-count]");
  w.Int(static_cast<int>(T));
  w.Section("[scf-orbital-energy]");
  // UHF puts both spins in this one list, 2 * T values; missing entries become 0, so the length
  // always agrees with the orbital count.
  w.List(uhf ? 2 * T : T, [&](std::string &s, size_t i) { AppendReal(s, At(r.eigenvalues, i)); });

  // Occupations by electron counts: UHF one per alpha (beta) electron, RHF two per pair (the
  // singly occupied level of an open shell shows 0).
  auto coefficients = [&](const std::vector<double> &C) {
    // Orbital d occupies T consecutive entries: with T = 4, coefficient 2 of orbital 1 is entry 6.
    return [&C, T](size_t d, size_t k) { return At(C, d * T + k); };
  };
  w.Section("[alpha-orbital-occupancy]");
  const size_t filled = static_cast<size_t>(std::max(uhf ? NumAlphaElecs : NumElecs / 2, 0));
  const int full = uhf ? 1 : 2;
  // For RHF with 7 electrons and T = 5, filled is 3 and the list reads 2,2,2,0,0.
  w.List(T, [&](std::string &s, size_t i) { AppendInt(s, i < filled ? full : 0); });
  w.Section("[alpha-scf-eigenvector]");
  w.Columns("; Orbital #%d:", T, T, coefficients(ca));
  if (uhf) {
    const size_t beta = static_cast<size_t>(std::max(NumBetaElecs, 0));
    w.Section("[beta-orbital-occupancy]");
    w.List(T, [&](std::string &s, size_t i) { AppendInt(s, i < beta ? 1 : 0); });
    w.Section("[beta-scf-eigenvector]");
    w.Columns("; Orbital #%d:", T, T, coefficients(cb));
  }
  w.Section("[dipole-moment]");
  w.Real(ComResults.rDipoleTotal);
  w.Section("[dipole-moment-components]");
  w.Triple(ComResults.rDipoleX, ComResults.rDipoleY, ComResults.rDipoleZ);

  // The excited states of a CI, all of them (none is dropped here).
  const size_t states = std::min(static_cast<size_t>(std::max(NumConfig, 0)), UVResults.size());
  // Entry 0 is skipped as no excited state, so at least two are needed; 4 states give 3 bands.
  if (QuantumInfo.nCIMethod != 0 && states > 1) {
    const size_t A = states - 1;
    const UVStateRecord *uv = UVResults.data() + 1;
    w.Section("[uv-band-count]");
    w.Int(static_cast<int>(A));
    w.Section("[uv-energy]");
    w.List(A, [&](std::string &s, size_t i) { AppendReal(s, uv[i].rWavelength); });
    w.Section("[uv-spin]");
    w.List(A, [&](std::string &s, size_t i) { AppendReal(s, uv[i].rSpin); });
    w.Section("[uv-total-dipole]");
    w.List(A, [&](std::string &s, size_t i) { AppendReal(s, uv[i].rTotalDipole); });
    w.Section("[uv-dipole-components]");
    w.List(A, [&](std::string &s, size_t i) { AppendTriple(s, uv[i].rDipoleX, uv[i].rDipoleY, uv[i].rDipoleZ); });
    w.Section("[uv-oscillator-strength]");
    w.List(A, [&](std::string &s, size_t i) { AppendReal(s, uv[i].rOscillatorStrength); });
    w.Section("[uv-transition-dipole]");
    w.List(A, [&](std::string &s, size_t i) {
      AppendTriple(s, uv[i].rTransitionDipoleX, uv[i].rTransitionDipoleY, uv[i].rTransitionDipoleZ);
    });
  }

  if (calType == 4) WriteIRSections(w);
  w.Line(szQuenvaleTrailer);
}

}  // namespace

// Adds neither header nor trailer and leaves the stream open; both are up to the caller.
void WriteIRExportSections(FILE *f) {
  ExportWriter w(f);
  WriteIRSections(w);
}

void AppendReal(std::string &text, double value) {
  // The longest finite double takes 317 characters here: sign, 309 digits, point and 6 decimals.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", value);
  text += buf;
}

std::string WithLineBreaks(std::string_view text) {
  static constexpr const char *kBreak = "\\\n";
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  size_t count = 0;
  bool breakAfterSeparator = false;  // the last break followed a comma or blank ...
  bool onlyBlanksSince = false;      // ... and only blanks have been copied since
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    // A comment gets its own line, unless the break after the preceding comma has already started
    // one; a second break would leave an empty continuation line.
    if (c == ';' && i > 0 && !(breakAfterSeparator && onlyBlanksSince)) {
      out += kBreak;
      count = 0;
      breakAfterSeparator = false;
    }
    out += c;
    const bool blank = c == ' ' || c == '\t';
    if (c == '\n') count = 0;
    else ++count;
    if (!blank) onlyBlanksSince = false;
    const bool separator = c == ',' || (c != '\n' && (blank || c == '\r' || c == '\v' || c == '\f'));
    // Nine-character items such as "0.123456," reach 72 after eight, which is not enough; the
    // ninth makes 81 and the break follows it.
    if (separator && count > 72) {
      // No break when fewer than two characters remain. The count restarts even then, so the next
      // chance comes at least 73 characters later.
      if (i + 2 < n && text[i + 2] != '\\') {
        out += kBreak;
        breakAfterSeparator = true;
        onlyBlanksSince = true;
      }
      count = 0;
    }
  }
  out += '\n';
  return out;
}

void PrintWithLineBreaks(FILE *file, const char *text) {
  // The result of fwrite is not looked at here; a failure stays in the stream's error flag for
  // CloseExportFile.
  const std::string out = WithLineBreaks(text);
  std::fwrite(out.data(), 1, out.size(), file);
}

int ExportFileSz(const char *path) {
  szErrorFileGlobal = "impexp";
  if (!path || !*path) _Error(kEmdExportFile, "", "no path");
  // Must precede the opening, which would truncate an existing file at path.
  RefuseNonFiniteResults();
  FILE *f = CreateExportFile(path);
  try {
    ExportWriter w(f);
    WriteSections(w);
  } catch (...) {
    std::fclose(f);
    throw;
  }
  CloseExportFile(f, path);
  return 1;
}

FILE *CreateExportFile(const char *path) {
  FILE *f = std::fopen(path, "w");
  if (!f) _Error(kEmdExportFile, path, std::strerror(errno));
  return f;
}

void CloseExportFile(FILE *f, const char *path) {
  // A failed write leaves its error number behind; the flush of the close gives its own.
  errno = 0;
  const bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
  // Saved at once, because fstat and fclose may change errno.
  int err = errno;
  struct stat st {};
  // Needs the open descriptor, so it comes before fclose.
  const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  // An error from closing counts only if the writes succeeded; otherwise the earlier error number
  // is kept.
  if (std::fclose(f) != 0 && written) err = errno;
  else if (written) return;
  // A device such as /dev/full is no file of ours to remove.
  if (regular) std::remove(path);
  // An earlier write may have failed while the final flush succeeds; errno is then still 0 and EIO
  // supplies the text.
  _Error(kEmdExportFile, path, std::strerror(err != 0 ? err : EIO));
}

void DoExportWith(int (*writer)(const char *path)) {
  char path[256];
  // Copies all 256 bytes wherever the text ends, so szExtPath must be at least that large; the
  // path is cut at 255 characters.
  std::memcpy(path, szExtPath, sizeof path);
  path[sizeof path - 1] = 0;
  if (IsNdoEdition()) syslog(LOG_DEBUG, "file=%s", path);
  // The return value is dropped, so a writer has to report failure through a fatal error.
  writer(path);
}

void DoExport() { DoExportWith(ExportFileSz); }
