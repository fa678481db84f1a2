// The log tables of the vibrational analysis: normal modes with their transformation matrix, and
// the per-atom-pair force constants.
#include <string>
#include <vector>

#include "lib/util/format.hpp"
#include "semiempirical/frame/molecule_state.hpp"
#include "semiempirical/frame/results_spectra.hpp"
#include "semiempirical/frame/settings_state.hpp"
#include "semiempirical/frame/texts.hpp"
#include "semiempirical/properties/vibrations.hpp"

namespace {

// Message ids of a block of w entries (1 to 6): header, value row, data row.
struct BlockIds {
  EMD header, values, row;
};
// Width 6 has its own three ids; widths 1 to 5 follow in steps of three, so w = 2 gives 0x8a30 to
// 0x8a32. The width must lie between 1 and 6.
BlockIds ModeBlock(int w) {
  if (w == 6) return {0x8a2a, 0x8a2b, 0x8a2c};
  const EMD base = 0x8a2d + 3 * static_cast<EMD>(w - 1);
  return {base, base + 1, base + 2};
}
// Same scheme as ModeBlock: w = 5 ends at 0x8a21, just below the id 0x8a22 that
// PrincipalInertiaAxis logs.
BlockIds AtomBlock(int w) {
  if (w == 6) return {0x8a10, 0x8a11, 0x8a12};
  const EMD base = 0x8a13 + 3 * static_cast<EMD>(w - 1);
  return {base, base + 1, base + 2};
}

int AtnumAt(int k) { return atom[static_cast<size_t>(task->indexreal[static_cast<size_t>(k)] - 1)].atnum; }

// The number of arguments depends on the block width at run time, so they are passed as a span.
void LogList(EMD emd, const std::vector<FmtArg> &args) { LogArgs(emd, std::span<const FmtArg>(args.data(), args.size())); }

}  // namespace

// Tells the kinds of mode apart by position alone, so IRResults must hold the vibrations first,
// then three translations, then the rotations. For n = 9 and M = 3, entries 3 to 5 are
// translations 1 to 3 and entries 6 to 8 rotations 1 to 3; a linear molecule has M = 4 and two
// rotations.
void LogIRSpectrum(int n, int M) {
  Log(0x8a04);
  Log(0x8a05);
  Log(0x81d0);
  for (int l = 0; l < n; ++l) {
    const IRModeRecord &rec = IRResults[static_cast<size_t>(l)];
    if (l < M) {
      Log(0x8a24, rec.rFrequency, l + 1, rec.rIntensity);
      if (VibsSymmetry) {
        // The precision limits the label to four characters, so it need not end in a null within
        // them.
        FormatTo(debugbuff, sizeof debugbuff, "               Symmetry        %3d %.4s\n", rec.nSymNumber,
                 rec.szSymLabel);
        LogPrint(debugbuff);
      }
    } else if (l < M + 3) {
      Log(0x8a26, rec.rFrequency, l - M + 1, rec.rIntensity);
    } else {
      Log(0x8a27, rec.rFrequency, l - M - 2, rec.rIntensity);
    }
    Log(0x8a25, rec.rIntensityX, rec.rIntensityY, rec.rIntensityZ);
  }
  Log(0x81d0);
}

// Prints the modes in columns of up to six, 9 modes giving blocks of 6 and 3. StoreIRModes must
// have filled IRResults first, since the symmetry line is read from there.
void PrintOutAnalysis(const double *V, const double *values, const int32_t *eigmap) {
  if (fLogging) {
    if (ComputeInfo.nCalType == 4) {
      Log(0x8a06);
    } else if (ComputeInfo.nCalType == 5) {
      FormatTo(debugbuff, sizeof debugbuff,
               "\n       Eigenvalues and eigenvectors of the final Hessian.\n   (The last %d modes are translational and "
               "rotational modes)\n",
               NumTRModes);
      LogPrint(debugbuff);
    }
  }
  const int n = LocalCoords;
  const int T = TotalCoords;
  for (int j = 0; j < n; j += 6) {
    const int w = n - j < 6 ? n - j : 6;
    const BlockIds ids = ModeBlock(w);
    std::vector<FmtArg> a;
    for (int q = 0; q < w; ++q) a.push_back(MakeFmtArg(j + q + 1));
    LogList(ids.header, a);
    if (VibsSymmetry) {
      std::string line = "  Symmetry:";
      for (int q = 0; q < w; ++q) {
        const IRModeRecord &rec = IRResults[static_cast<size_t>(j + q)];
        char part[32];
        FormatTo(part, sizeof part, q == 0 ? " %3d %.4s" : "   %3d %.4s", rec.nSymNumber, rec.szSymLabel);
        line += part;
      }
      LogPrint(line.c_str());
    }
    a.clear();
    for (int q = 0; q < w; ++q) a.push_back(MakeFmtArg(values[j + q]));
    LogList(ids.values, a);
    // Counts only the atoms printed, because the eigenvectors have no columns for dummy atoms;
    // using k would shift the later atoms.
    int p = 0;
    static const char *const letters[3] = {"x", "y", "z"};
    for (int k = 0; k < SelectedAtoms; ++k) {
      if (AtnumAt(k) <= 0) continue;
      for (int c = 0; c < 3; ++c) {
        a.clear();
        a.push_back(MakeFmtArg(task->indexreal[static_cast<size_t>(k)]));
        a.push_back(MakeFmtArg(letters[c]));
        // The values are sorted but the eigenvectors are not, so the row comes from eigmap.
        for (int q = 0; q < w; ++q) a.push_back(MakeFmtArg(V[static_cast<size_t>(eigmap[j + q]) * T + 3 * p + c]));
        LogList(ids.row, a);
      }
      ++p;
    }
  }
}

// SelectedAtoms serves as the row length of K, so it must be unchanged since K was filled;
// VibrationAnalysis lowers it before and restores it after.
void ForceMatrixOutput(const double *K) {
  Log(0x8a01);
  const int S = SelectedAtoms;
  for (int b = 0; b < S; b += 6) {
    const int w = S - b < 6 ? S - b : 6;
    const BlockIds ids = AtomBlock(w);
    Log(ids.header);
    std::vector<FmtArg> a;
    // Each column needs two arguments here, atom number and atomic number, so a full block passes
    // twelve.
    for (int q = 0; q < w; ++q) {
      a.push_back(MakeFmtArg(task->indexreal[static_cast<size_t>(b + q)]));
      a.push_back(MakeFmtArg(AtnumAt(b + q)));
    }
    LogList(ids.values, a);
    for (int r = 0; r < S; ++r) {
      a.clear();
      a.push_back(MakeFmtArg(task->indexreal[static_cast<size_t>(r)]));
      a.push_back(MakeFmtArg(AtnumAt(r)));
      for (int q = 0; q < w; ++q) a.push_back(MakeFmtArg(K[static_cast<size_t>(b + q) * S + r]));
      LogList(ids.row, a);
    }
  }
}
