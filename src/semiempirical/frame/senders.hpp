// The result senders: the results record, per-atom charges, spins, coordinates, gradients and
// velocities, the orbital information and eigenvectors, and the IR and UV spectra, all to the
// front end as MSG_DATA (charges MSG_CHARGES, spins MSG_SPINS) messages in its byte order and
// its atom order. Every sender sends zeros for what no computation has written (spins before
// any SCF, gradients of atoms outside the task) and leaves the job's state as it found it, so
// a sender may be called any number of times.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/util/error.hpp"

// Source-file names recorded before the senders raise the out-of-memory error 0x6001.
inline constexpr const char *kSendResultsFile = "sendresu";
// A results record holding a value that is not a finite number (the text is shown by the sender).
inline constexpr EMD kEmdResultsNotFinite = 0x614d;
// A results record with a value that is not a finite number is no result: clears fConverged,
// shows the field's name and raises kEmdResultsNotFinite. Returns when every value is finite.
void RefuseNonFiniteResults();
// The last guard of every result sender: a result that is not a finite number is never sent as
// a success. Shows "The results hold a value that is not a finite number (what); they are not
// sent." and raises kEmdResultsNotFinite; returns when all n values are finite.
void RefuseNonFiniteValues(const double *values, size_t n, const char *what);
[[noreturn]] void RefuseNonFiniteValue(const char *what);
inline constexpr const char *kSendCoordsFile = "sendcoor";
inline constexpr const char *kSendVelocityFile = "sendvelo";
inline constexpr const char *kSendOrbitalsFile = "sendorbi";
inline constexpr const char *kSendVectorsFile = "sendvect";
inline constexpr const char *kSendIRFile = "sendirsp";

// Bohr to Angstrom for the coordinates of the CNDO/INDO/ZINDO family.
inline constexpr double kBohrToAngstrom = 0.52917725;

// Sends length bytes as consecutive messages of the type, each of at most CHUNK_BYTES; nothing
// for a length of 0 or less.
void CsendInChunks(int type, const void *data, long length, int node, int pid);

// Sends n per-atom triples (3n doubles) as MSG_DATA in the front end's byte order, in pieces of
// at most XYZ_PER_BLOCK atoms; memoryEmd is the fatal error when the wire buffer cannot be had.
// A value that is not finite is refused (RefuseNonFiniteValues, what names the triples).
void SendTripleBlocks(const double *xyz, size_t n, EMD memoryEmd, const char *what);

// The periodic-image rule of the coordinate block: each atom i with exactly one neighbour j
// (soleNeighbour(i) = j, 0-based; -1 when the atom has not exactly one) is moved, axis by axis,
// by one box edge to the image beside j when j lies half an edge or more away; of two atoms
// bonded only to each other, the later one moves. xyz and sent hold n triples; sent starts as a
// copy of xyz.
template <class SoleNeighbour>
void PlaceBesideNeighbours(const double *xyz, double *sent, size_t n, const double edge[3], const double half[3],
                           SoleNeighbour soleNeighbour) {
  for (size_t i = 0; i < n; ++i) {
    const long long j = soleNeighbour(i);
    if (j < 0 || static_cast<size_t>(j) >= n) continue;
    const size_t J = static_cast<size_t>(j);
    if (soleNeighbour(J) >= 0 && J > i) continue;
    for (int c = 0; c < 3; ++c) {
      const double d = xyz[3 * J + c] - xyz[3 * i + c];
      if (d >= half[c]) sent[3 * i + c] = xyz[3 * i + c] + edge[c];
      else if (d <= -half[c]) sent[3 * i + c] = xyz[3 * i + c] - edge[c];
    }
  }
}

// The results record as one 424-byte message.
void SendAnswers();
// The charge field of every atom record, natoms doubles, as MSG_CHARGES.
void SendCharges();
// The s-orbital spins, then the total spins of every atom, each array its own MSG_SPINS run.
void SendSpins();
// The working coordinates of every atom (Angstrom), refreshing the atom records, with the
// periodic-image rule for singly bonded atoms in a periodic box.
void SendCoords();
// The gradient of every atom, gathered from the task positions.
void SendGradients();
// Velocities of the task positions first .. first + count - 1 (0-based), count triples, sent
// as the velocities of every atom.
void SendVelocity(int32_t first, int32_t count, const double *velocities);

// Rearranges count lists of TotalOrbitals doubles from task order into the front end's atom
// order; entries that no atom reaches keep the value dst held.
void ReOrderingOrbitals(const double *src, double *dst, int count);
// The orbital count and the orbital information block.
void SendOrbitalInfo();
// The coefficient vectors in orbital-position order and the front end's atom order (alpha, then
// beta for UHF); nothing when there are no orbitals, zeros when no SCF has run.
void SendEigenvector();

// Rearranges count vectors of per-atom triples from task order into the front end's atom order,
// each vector TotalCoords long; capping atoms are left out in a vibrational analysis.
void ReOrderingAtoms(const double *src, double *dst, int count);
// The IR modes and their normal-mode vectors.
void SendIRSpectrum();
// The same with another back end's rearrangement of the mode vectors into the front end's order.
void SendIRSpectrumWith(void (*reorder)(const double *src, double *dst, int count));
// With the singly excited CI: the reference state and every state whose wavelength is not
// negative.
void SendUVSpectrum();
