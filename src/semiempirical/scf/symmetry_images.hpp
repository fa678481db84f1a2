// The images of a state that breaks a symmetry of its geometry.
//
// At a geometry with a symmetry operation, an SCF whose density the operation changes (a
// degenerate level partly filled, or a closed shell that breaks the symmetry) has an image under
// it: another solution of the same energy. Just off the symmetric geometry the images split, the
// distortion lowering some and raising others, and SCF cycles from the guess settle on any of
// them. Keeping the lowest makes the energy continuous through the symmetric point, and the
// gradient of the state at that point lies within the derivatives of that energy on either side.
#pragma once
#include <array>
#include <functional>
#include <vector>

#include "semiempirical/scf/scf_driver.hpp"

// Images are sought where every atom lies within this distance (angstrom) of the image of an atom
// of its kind: the deviation within which the program names a geometry's point group.
inline constexpr double kImageDeviation = 0.01;

// A geometry symmetric to this (angstrom) is taken as the symmetric point itself: above the
// rounding of coordinates written with six decimals, far below the steps of derivatives by
// differences.
inline constexpr double kExactDeviation = 1e-5;

// The largest change of a density element under an operation that still counts as the density
// having that symmetry: above the density's convergence noise, far below the tenths of an
// electron by which the images of a broken-symmetry solution differ.
inline constexpr double kBrokenDensity = 1e-3;

// After the converged run `found` (its state in place), runs the SCF cycles from each distinct
// image of its densities under the operations of the geometry (one node, no capping atoms, point
// charges or applied fields; at most 24 images), each followed by settle, and leaves in place the
// lowest state, `found` unless one is lower by more than the SCF's noise; returns its outcome.
// A geometry whose atoms all lie within kExactDeviation of their images is the symmetric point
// itself, where `found` stays; an NDDO shell of several singly occupied orbitals there is run
// instead from the mean of its densities and their image under each operation that is its own
// inverse, the lowest kept likewise.
// The NDDO family ranks the states by the energy it reports (SCF energy plus correction),
// CNDO/INDO/ZINDO by the SCF energy, as their other searches among solutions do.
ScfOutcome LowestImage(const ScfOutcome &found, const std::function<ScfOutcome(const ScfOutcome &)> &settle);

// The NDDO family ranks states by the energy it reports, whose half-electron correction, unlike
// the SCF energy, moves to first order with the density: at the job's limit it is still uncertain
// by some 1e-3 kcal/mol near a degenerate level (AM1 CF3 quartet 1e-4 A off D3h), more than
// images are split by. The state in hand (restricted NDDO open shells only) converged on to
// 1e-12 kcal/mol from its densities, in place; where that does not converge, left as it was.
ScfOutcome PolishedForRanking(const ScfOutcome &run);

// The half-electron correction's uncertainty at the limit that chooses among states (kcal/mol):
// states closer than this are one state in orientations of a near-continuous level. In the
// method's working unit of energy (eV for the NDDO family, hartree for CNDO/INDO/ZINDO), the unit
// RankedEnergy uses.
inline constexpr double kCorrectionUncertainty = 1e-3;
double CorrectionUncertainty();

// One angstrom in the method's working unit of coordinates (bohr for CNDO/INDO/ZINDO).
double WorkingUnit();

// A geometry whose atoms lie within this distance (angstrom) of their images under orthogonal
// operations is symmetric: the rounding of coordinates written with ten decimals.
inline constexpr double kSymmetricDeviation = 1e-9;

// Whether the geometry lies within kImageDeviation of a symmetric one (the operations as
// LowestImage finds them): None where it does not (or the search does not apply, see
// LowestImage), Exact where it is that symmetric geometry within kSymmetricDeviation, else Near,
// and then `geometry` holds the working coordinates of every atom (as datom) with the quantum
// region's atoms at the nearest symmetric geometry: each at the mean of its images under the
// operations, about the same centre.
enum class NearbySymmetry { None, Exact, Near };
NearbySymmetry NearbySymmetricGeometry(std::vector<double> &geometry);

// The cell (angstrom) to which SnappedSymmetricGeometry rounds a symmetric geometry, and the
// number of its frames (the own frame, then that frame under fixed turns). Over AX3 and AX4 open
// shells at and near their symmetric points (720 geometries, six NDDO methods), a third frame
// reached a lower state at 3 of them and cost a quarter more; one frame, a higher state at 8.
inline constexpr double kSnapCell = 1e-3;
inline constexpr int kSnapFrames = 2;

// The symmetric geometry nearest the one in hand (see NearbySymmetricGeometry), in a frame of its
// own (centre at the origin, z toward the first atom off it, x toward the next one well off that
// line), its coordinates rounded to kSnapCell and made symmetric again: `canonical` (working
// coordinates of every atom, as datom). Geometries whose nearest symmetric ones differ by turns,
// translations and less than the cell (the steps of derivatives by differences, their totally
// symmetric part) give the same bits here, unless they straddle a cell's edge. `frame` above 0
// turns the own frame by a fixed turn first. `toHere` turns that frame's axes into the working
// frame's. False where there is no such geometry.
// `symmetric` and `symmetry` are what NearbySymmetricGeometry gave for the geometry in hand.
bool SnappedSymmetricGeometry(const std::vector<double> &symmetric, NearbySymmetry symmetry,
                              std::vector<double> &canonical, std::array<double, 9> &toHere, int frame);

// out := the T x T matrix P (basis of the geometry in hand, every atom in place) with each atom's
// basis turned by R (p as a vector, d as a quadratic form): a density of the frame turned by R^T
// in that of the geometry in hand.
void TurnedDensity(const std::array<double, 9> &R, const std::vector<double> &P, std::vector<double> &out);

// Whether the geometry lies within kImageDeviation of a symmetric one (as LowestImage finds its
// operations) whose operations change the densities in place: the state breaks that symmetry.
bool BreaksNearbySymmetry();

// The same for the operations that carry every atom to within kExactDeviation of an atom of its
// kind, where one of them is a turn by other than a half or whole turn: the state breaks the
// symmetry of a geometry whose levels can be degenerate, at the symmetric point itself.
bool BreaksDegenerateSymmetry();
