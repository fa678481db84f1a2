// Gaussian cube files of the plot planes a semi-empirical back end sends, and the plot settings
// orlorun asks for.
//
// A cube holds values on a grid of n1 x n2 x n3 points at origin + i1 a1 + i2 a2 + i3 a3 (bohr),
// written with i3 running fastest, six values a line, a new line after each run of i3. The back
// end's planes are nContours grids of nVerttical rows of nHorizontal values at
// O + i V + j H + (k - 1) (0, 0, XH): the cube's axes are H (columns), V (rows) and (0, 0, XH)
// (planes), so that the cube's third axis is z.
#pragma once
#include <string>
#include <vector>

#include "frontend/molecule.hpp"
#include "frontend/peer.hpp"
#include "lib/commun/common/records.hpp"

namespace frontend {

struct CubeAtom {
  int z = 0;
  double x = 0, y = 0, zc = 0;  // bohr
};

struct CubeGrid {
  double origin[3] = {0, 0, 0};        // bohr
  int n[3] = {0, 0, 0};                // points along the three axes
  double axis[3][3] = {};              // step vectors, bohr
  std::vector<double> values;          // n[0] n[1] n[2] values, index (i1 n[1] + i2) n[2] + i3
};

// The cube of a stack of planes as the back end sends them (plane after plane, each row after
// row); lengths in bohr. Throws std::runtime_error when the sizes do not match the values.
CubeGrid CubeFromPlanes(int nHorizontal, int nVerttical, int nPlanes, const double origin[3], const double H[3],
                        const double V[3], double planeStep, const std::vector<double> &planes);

// The text of a cube file: two title lines, the atom count and origin, the three axes, the atoms
// (atomic number, charge, position) and the values. Throws std::runtime_error for a value that is
// not finite or a grid whose size does not match its values.
std::string CubeText(const std::string &title1, const std::string &title2, const std::vector<CubeAtom> &atoms,
                     const CubeGrid &grid);
// Writes the cube text to path whole or not at all (WriteWholeFile); throws std::runtime_error
// with a line for a person on failure.
void WriteCube(const std::string &path, const std::string &text);

// What orlorun plots: the plot kind (nOrbitalType), the orbital (nOffsetType 2, 1-based number)
// and the grid. The grid covers the molecule with `margin` Angstrom on every side at `spacing`
// Angstrom, the planes stacked along z; spacing and margin are checked and the points bounded.
struct PlotRequest {
  int type = 1;            // 0 potential (then density), 1 density, 2 orbital, 3 orbital squared, 4 spin density
  int orbital = 0;         // types 2, 3: 1-based orbital number; 0 = the highest occupied orbital
  bool beta = false;       // types 2, 3: the beta orbital of an unrestricted job
  double spacing = 0.2;    // Angstrom
  double margin = 4.0;     // Angstrom
  std::string cubePath;    // "" = plot.cube in the current directory
};
inline constexpr long kPlotMaxCubePoints = 8000000;
// Parses the kind name of --plot: density, orbital, orbital2, spin, potential; -1 when unknown.
int PlotTypeOf(const std::string &name);

// Fills the plot fields of the quantum settings (Angstrom, as the wire carries them) for the
// molecule; throws std::runtime_error when the spacing or margin is out of range or the grid
// would pass kPlotMaxCubePoints points.
void SetPlotSettings(const PlotRequest &request, const InputMolecule &molecule, QuantumInfoRecord &q);

// Takes the plot grid blocks out of a run: the last `blocks` x 8 nHorizontal nVerttical bytes of
// data messages (the blocks follow every other result). Returns the doubles of every block in
// order and removes their messages from the run; throws std::runtime_error when the data
// messages at the end do not add up to the blocks.
std::vector<double> TakePlotBlocks(RunResult &run, const QuantumInfoRecord &q, int blocks, bool foreign = false);

// The plot of a finished run as a cube file: takes the plot blocks out of the run (so that the
// rest decodes as usual), writes the planes (for the potential the potential planes, without the
// density planes that follow each) with the molecule's atoms to request.cubePath, and returns a
// line for a person that says what was written where. q holds the plot settings as sent
// (Angstrom). Throws std::runtime_error with a line for a person.
std::string WritePlotCube(const PlotRequest &request, const InputMolecule &molecule, const QuantumInfoRecord &q,
                          RunResult &run);

}  // namespace frontend
