#include "lib/util/element_masses.hpp"

#include <cstddef>

namespace {

// Relative atomic masses (u) of the most abundant isotope of elements 1 to 105, from the NIST
// table "Atomic Weights and Isotopic Compositions" (J. S. Coursey, D. J. Schwab, R. A. Dragoset,
// NIST Physics Laboratory), whose isotope masses are those of G. Audi and A. H. Wapstra, the 1995
// update to the atomic mass evaluation (Nucl. Phys. A 595 (1995) 409), and whose abundances are
// those of K. J. R. Rosman and P. D. P. Taylor, Isotopic Compositions of the Elements 1997
// (Pure Appl. Chem. 70 (1998) 217). Elements marked * have no stable isotope: theirs is the
// isotope whose mass number the table gives in brackets as the element's atomic weight.
constexpr double kElementMass[105] = {
    1.0078250321, 4.0026032497, 7.016004,  // 1 H-1, 2 He-4, 3 Li-7
    9.0121821, 11.0093055, 12.0,  // 4 Be-9, 5 B-11, 6 C-12
    14.0030740052, 15.9949146221, 18.9984032,  // 7 N-14, 8 O-16, 9 F-19
    19.9924401759, 22.98976967, 23.9850419,  // 10 Ne-20, 11 Na-23, 12 Mg-24
    26.98153844, 27.9769265327, 30.97376151,  // 13 Al-27, 14 Si-28, 15 P-31
    31.97207069, 34.96885271, 39.962383123,  // 16 S-32, 17 Cl-35, 18 Ar-40
    38.9637069, 39.9625912, 44.9559102,  // 19 K-39, 20 Ca-40, 21 Sc-45
    47.9479471, 50.9439637, 51.9405119,  // 22 Ti-48, 23 V-51, 24 Cr-52
    54.9380496, 55.9349421, 58.9332002,  // 25 Mn-55, 26 Fe-56, 27 Co-59
    57.9353479, 62.9296011, 63.9291466,  // 28 Ni-58, 29 Cu-63, 30 Zn-64
    68.925581, 73.9211782, 74.9215964,  // 31 Ga-69, 32 Ge-74, 33 As-75
    79.9165218, 78.9183376, 83.911507,  // 34 Se-80, 35 Br-79, 36 Kr-84
    84.9117893, 87.9056143, 88.9058479,  // 37 Rb-85, 38 Sr-88, 39 Y-89
    89.9047037, 92.9063775, 97.9054078,  // 40 Zr-90, 41 Nb-93, 42 Mo-98
    97.907216, 101.9043495, 102.905504,  // 43 Tc-98 *, 44 Ru-102, 45 Rh-103
    105.903483, 106.905093, 113.9033581,  // 46 Pd-106, 47 Ag-107, 48 Cd-114
    114.903878, 119.9021966, 120.903818,  // 49 In-115, 50 Sn-120, 51 Sb-121
    129.9062228, 126.904468, 131.9041545,  // 52 Te-130, 53 I-127, 54 Xe-132
    132.905447, 137.905241, 138.906348,  // 55 Cs-133, 56 Ba-138, 57 La-139
    139.905434, 140.907648, 141.907719,  // 58 Ce-140, 59 Pr-141, 60 Nd-142
    144.912744, 151.919728, 152.921226,  // 61 Pm-145 *, 62 Sm-152, 63 Eu-153
    157.924101, 158.925343, 163.929171,  // 64 Gd-158, 65 Tb-159, 66 Dy-164
    164.930319, 165.93029, 168.934211,  // 67 Ho-165, 68 Er-166, 69 Tm-169
    173.9388581, 174.9407679, 179.9465488,  // 70 Yb-174, 71 Lu-175, 72 Hf-180
    180.947996, 183.9509326, 186.9557508,  // 73 Ta-181, 74 W-184, 75 Re-187
    191.961479, 192.962924, 194.964774,  // 76 Os-192, 77 Ir-193, 78 Pt-195
    196.966552, 201.970626, 204.974412,  // 79 Au-197, 80 Hg-202, 81 Tl-205
    207.976636, 208.980383, 208.982416,  // 82 Pb-208, 83 Bi-209, 84 Po-209 *
    209.987131, 222.0175705, 223.0197307,  // 85 At-210 *, 86 Rn-222 *, 87 Fr-223 *
    226.0254026, 227.027747, 232.0380504,  // 88 Ra-226 *, 89 Ac-227 *, 90 Th-232
    231.0358789, 238.0507826, 237.0481673,  // 91 Pa-231, 92 U-238, 93 Np-237 *
    244.064198, 243.0613727, 247.070347,  // 94 Pu-244 *, 95 Am-243 *, 96 Cm-247 *
    247.070299, 251.07958, 252.08297,  // 97 Bk-247 *, 98 Cf-251 *, 99 Es-252 *
    257.095099, 258.098425, 259.10102,  // 100 Fm-257 *, 101 Md-258 *, 102 No-259 *
    262.10969, 261.10875, 262.11415,  // 103 Lr-262 *, 104 Rf-261 *, 105 Db-262 *
};

constexpr std::array<double, kMassSlots> BuildMasses() {
  std::array<double, kMassSlots> m{};
  for (int z = 0; z < 105; ++z) m[static_cast<std::size_t>(z)] = m[static_cast<std::size_t>(z) + 105] = kElementMass[z];
  for (double &x : m)
    if (x == 0.0) x = 0.01;
  return m;
}

}  // namespace

constinit const std::array<double, kMassSlots> com_istope = BuildMasses();

double IsotopeMassOfSlot(int atnum) {
  return atnum >= 1 && atnum <= kMassSlots ? com_istope[static_cast<std::size_t>(atnum) - 1] : 0.01;
}
