/*
 * Splits a count into the node's share and its two halves, kept as 1-based starts and lengths in
 * the shared node job.
 */
#include "semiempirical/scf/node_work.hpp"

#include <algorithm>

#include "semiempirical/frame/texts.hpp"
#include "semiempirical/setup/node_split.hpp"

void tmptask(int n) {
  const int N = kComputeNodes, k = kComputeNode;
  const int b = n / N;
  NodeJob &j = *myjob;
  // The last node also takes the remainder, so the shares add up to n.
  j.m = (k == N - 1) ? n - (N - 1) * b : b;
  j.mb = j.m / 2;
  // An odd share gives its extra item to the first half: m = 7 makes mb 3, ma 4 and indexb 5.
  j.ma = j.m - j.mb;
  j.indexm = j.indexa = b * k + 1;
  j.indexb = j.indexa + j.ma;
  j.vboff = std::max(n - (N - 1) * b, j.m);
  // Rounds vboff up to an even number: 7 gives 8.
  j.vaoff = (j.vboff / 2 + j.vboff % 2) * 2;
  if (debug) {
    DebugPrint("in tmptask");
    const struct {
      const char *fmt;
      int value;
    } lines[] = {{"m=%ld", j.m},           {"ma=%ld", j.ma},     {"mb=%ld", j.mb},    {"indexa=%ld", j.indexa},
                 {"indexb=%ld", j.indexb}, {"vaoff=%ld", j.vaoff}, {"vboff=%ld", j.vboff}};
    for (const auto &l : lines) {
      FormatTo(debugbuff, sizeof debugbuff, l.fmt, l.value);
      DebugPrint(debugbuff);
    }
  }
}

void ringsum(const double *src, int n, double *dst) {
  // With one node, an array summed in place already holds its sum.
  if (src == dst) return;
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}
