// The active space of a singles CI chosen by an energy window (the largest excitation energy W,
// in the method's energy unit): the rule the CI takes it by, and whether a small motion of the
// atoms could change it. Both read the T ascending orbital energies e of the SCF, with NC doubly
// occupied and NO occupied levels.
#pragma once
#include <cmath>

struct CIWindowCounts {
  int occupied = 0, unoccupied = 0;
};

// The window reaches down from the lowest level that is not doubly occupied (none when every
// orbital is) and up from the highest occupied one (none without electrons, NO >= 1 here): an
// occupied level k is active when e[NC] - e[k] <= W, an empty level a when e[a] - e[NO - 1] <= W.
// With neither, the highest occupied level alone.
inline CIWindowCounts WindowActiveCounts(const double *e, int NC, int NO, int T, double W) {
  int fail = -1;
  for (int k = NC - 1; k >= 0; --k)
    if (NC >= T || e[NC] - e[k] > W) {
      fail = k;
      break;
    }
  CIWindowCounts c;
  c.occupied = NO - 1 - fail;
  for (int k = NO; k < T && e[k] - e[NO - 1] <= W; ++k) ++c.unoccupied;
  if (c.occupied == 0 && c.unoccupied == 0) c.occupied = 1;
  return c;
}

// Whether an orbital energy difference that decides the window (an active level, or an allowed
// excitation: e[a] - e[i] <= W for i below NO and a from NC up) lies within `margin` of W, so
// that a small motion of the atoms can move an orbital or a configuration in or out of the CI
// and its energy has no derivative there.
inline bool WindowEdgeNear(const double *e, int NC, int NO, int T, double W, double margin) {
  for (int i = 0; i < NO && i < T; ++i)
    for (int a = i + 1 > NC ? i + 1 : NC; a < T; ++a)
      if (std::fabs(e[a] - e[i] - W) <= margin) return true;
  return false;
}
