// The calculation set-up: turns a received job into a ready-to-run calculation (parameter files
// and derived parameters, hybrid constants, the checked molecule with its orbital tables and
// electron counts, the node split, every per-job array, the working coordinates and the orbital
// basis). Returns LocalOrbitals. Fatal errors end the job through _Error (0x6000 for a molecule
// too large for memory).
#pragma once

int maincalc();
