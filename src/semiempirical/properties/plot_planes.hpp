// Plot planes for the front end: a stack of nContours parallel rectangular grids of one quantity
// of the finished job (electrostatic potential followed by the total density, total density,
// orbital amplitude, its square, or spin density), each sent as one plot grid block: nVerttical
// rows of nHorizontal doubles, row 0 first, as MSG_DATA messages of at most 16384 bytes.
//
// Lengths are in bohr. Point (i, j) of a plane (row i, column j) lies at O + i V + j H; plane k
// (k = 1 .. nContours) has its origin at (X0, Y0, Z0 + (k - 1) XH): the planes are stacked along
// the molecular z axis with the x component of the horizontal step as their spacing.
//
// Only the one-centre blocks of the density matrices enter the densities and the potential.
#pragma once
#include <cstdint>
#include <vector>

#include "lib/util/error.hpp"
#include "semiempirical/properties/esp_integrals.hpp"

// Ids of the plot's fatal errors and warnings.
inline constexpr EMD kEmdGraphNoJob = 0x6090;       // no finished job to plot
inline constexpr EMD kEmdGraphNoEsp = 0x6091;       // no potential in the extended-Hueckel method
inline constexpr EMD kEmdGraphType = 0x6092;        // plot type (or plot settings) out of range
inline constexpr EMD kEmdAlphaOrbitalRange = 0x5080;
inline constexpr EMD kEmdBetaOrbitalRange = 0x5081;

// Limits on the plot settings, checked before anything is allocated.
inline constexpr int32_t kPlotMaxSide = 4096;             // points along one side of a plane
inline constexpr int64_t kPlotMaxPlanePoints = 1 << 22;   // points of one plane
inline constexpr int32_t kPlotMaxPlanes = 4096;
inline constexpr int64_t kPlotMaxPoints = int64_t{1} << 25;  // points of the whole stack
inline constexpr double kPlotMaxCoordinate = 1.0e6;      // bohr, origin and step components

// One plane: its size, origin and steps (bohr), and the atom positions (bohr) of the basis.
struct PlotPlane {
  int32_t nHorizontal = 0, nVerttical = 0;
  double O[3] = {0, 0, 0};  // first grid point
  double H[3] = {0, 0, 0};  // step to the right-hand neighbour
  double V[3] = {0, 0, 0};  // step to the next row
  std::vector<double> atoms;  // natoms x 3, bohr
};

// Walks the points of a plane row by row, by accumulation as the plot's grid defines it (a
// running row start from O - V - H gaining V, a running point from the row start gaining H), and
// stores f(point, row, column) at index row nHorizontal + column.
template <class F>
void Walk(const PlotPlane &p, double *grid, F f) {
  double row[3] = {p.O[0] - p.V[0] - p.H[0], p.O[1] - p.V[1] - p.H[1], p.O[2] - p.V[2] - p.H[2]};
  for (int i = 0; i < p.nVerttical; ++i) {
    for (int c = 0; c < 3; ++c) row[c] += p.V[c];
    double pt[3] = {row[0], row[1], row[2]};
    for (int j = 0; j < p.nHorizontal; ++j) {
      for (int c = 0; c < 3; ++c) pt[c] += p.H[c];
      grid[static_cast<size_t>(i) * static_cast<size_t>(p.nHorizontal) + static_cast<size_t>(j)] = f(pt, i, j);
    }
  }
}

// Value of a normalised real Slater function of principal quantum number n and kind t (1 s;
// 2-4 px, py, pz; 5-9 d z2, xz, yz, x2-y2, xy; 10-16 f) with exponent zeta at the displacement
// (dx, dy, dz) from its centre (bohr). n = 1 is always the 1s function; a kind that n lacks
// (2: s, p; 3: s, p, d; 4, 5: s, p, d, f; 6: s, p, d; 7: s, p) and n outside 1..7 give 0.
double phi(int n, int t, double dx, double dy, double dz, double zeta);
// Value of basis orbital k (0-based) of the job at the point (x, y, z) with exponent zeta.
double phi(const PlotPlane &plane, int k, double x, double y, double z, double zeta);

// The fill routines of one plane; each writes all nHorizontal x nVerttical values.
int formorbital(const PlotPlane &plane, int fSquare, double *grid, int fReport);
int formrho(const PlotPlane &plane, double *grid);
int formspinrho(const PlotPlane &plane, double *grid);
int formpotential(const PlotPlane &plane, double *grid);

// The spin-density matrix of a restricted open-shell wave function into out (TotalOrbitals x
// TotalOrbitals): the outer products of the orbitals whose energies lie between those of the
// lowest and the highest open-shell orbital, times the open-shell occupancy when it is not 1.
void FormSpinDensity(const double *energies, const double *sorted, const double *vectors, int nSingle, int nDouble,
                     int stride, std::vector<double> &out);

// The node reduction of a filled grid: nothing to do on one node.
void SumGrid(double *grid);
// Debug print-out of one grid, six values a line; idShift moves the ids of its line texts (the
// extended-Hueckel table holds them 0x200 lower).
void PrintGrid(const double *grid, int nHorizontal, int nVerttical, int idShift = 0);

// Refuses plot settings that cannot make a plot (plane sizes, plane count, coordinates not finite
// or absurd) with a text; the plot type is checked first.
void CheckPlotSettings();
// Sends one filled plane as one plot grid block (after the debug print-out); a value that is not
// finite ends the plot with a text. foreign: in the other byte order.
void SendPlotGrid(const PlotPlane &plane, const double *grid, std::vector<unsigned char> &wire, bool foreign,
                  int idShift = 0);

// Computes and sends every plane the quantum settings ask for. Settings out of range, a job
// that has not run, and values that are not finite end in a fatal error with a text.
int SendGraph();
