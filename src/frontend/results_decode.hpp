// The results a semi-empirical back end sent, decoded block by block: the hello, the results
// records, charges, spins, coordinates, gradients, velocities, orbital information, IR and UV
// spectra and eigenvectors. The blocks carry no names on the link; which one a message starts
// follows from its type, its size and the block before it, and the job tells the counts
// (atoms, orbitals) and which blocks can come.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/job.hpp"
#include "frontend/peer.hpp"
#include "lib/commun/common/records.hpp"

namespace frontend {

// What the decoder needs to know of the job.
struct ResultsContext {
  int natoms = 0;
  int calType = 0;
  bool interactive = true;
  bool uhf = false;
  bool foreign = false;        // the job's bodies were in the other byte order
  int orbitals = 0;            // T as the job's task counts it (used only when no orbital block came)
  bool sendEigenvectors = false;
  // The molecular-mechanics back end: a single point sends the results record and the
  // gradients; the other tasks' reports send the results, the coordinates and the gradients, the
  // dynamics their velocities before them; a vibrational analysis its IR block after the results.
  bool mechanics = false;
};
ResultsContext ContextOf(const SemiJob &job);
ResultsContext ContextOf(const JobRequest &request);

struct DecodedBlock {
  // "hello", "answers", "charges", "spins", "coordinates", "gradients", "velocities",
  // "orbital-info", "ir-spectrum", "uv-spectrum", "eigenvectors-alpha", "eigenvectors-beta"
  std::string kind;
  size_t firstMessage = 0;  // index in RunResult::messages
  size_t messages = 0;      // messages the block took

  int32_t hello = 0;            // nodes << 16 | interface version
  ComResultsRecord answers;
  std::vector<double> values;   // charges; s-orbital spins; triples (3 per atom); eigenvector rows (T x T)
  std::vector<double> totals;   // spins: total spin of each atom
  OrbitalInfoBlock orbitals;
  std::vector<IRModeRecord> modes;
  std::vector<double> modeVectors;  // K vectors, each of coordinates doubles
  int32_t vectorCount = 0;          // K
  std::vector<UVStateRecord> states;
};

// A state of a microstate CI as the back end's log table lists it: its number from 1 (1 the
// lowest), its total energy and its energy above the lowest state (kcal/mol), S(S+1) and S.
struct MicrostateCIState {
  int state = 0;
  double absolute = 0, relative = 0, spinSquared = 0, spin = 0;
};

// The last microstate CI table among a run's log texts (the states of the final geometry): at
// most the back end's 20 lowest states. Empty when there is none, or when it is not whole and
// well-formed (numbered 1, 2, ... up to the count its heading gives; finite numbers).
std::vector<MicrostateCIState> MicrostateTableOf(const RunResult &run);

struct DecodedResults {
  std::vector<DecodedBlock> blocks;
  std::vector<std::string> problems;  // messages that fit no block; decoding stops at the first
  // The microstate CI's states, which the back end sends only as a log table; empty when none.
  std::vector<MicrostateCIState> microstates;

  // The last block of a kind, or none.
  const DecodedBlock *Last(const std::string &kind) const;
  std::vector<const DecodedBlock *> All(const std::string &kind) const;
  // The kinds in order (for tests and people).
  std::vector<std::string> Kinds() const;
};

DecodedResults DecodeResults(const ResultsContext &context, const RunResult &run);

// The values of a section of a batch export file's text ("[coordinates]", "[total-energy]", ...):
// its lines up to the next section, continuation breaks (a backslash ending a line) joined,
// comments after ";" dropped, split at commas. Empty when the section is absent; throws
// std::runtime_error when a value is not a finite number.
std::vector<double> ExportSection(const std::string &text, const std::string &section);

// The export file a batch job writes: BatchN.ext in the batch directory.
std::string BatchExportPath(const std::string &batchDir, int batchIndex);
// The text file a batch job writes its texts to (logs, status lines, warnings): BatchN.txt.
std::string BatchLogPath(const std::string &batchDir, int batchIndex);

// A text as a JSON string (quoted, with escapes).
std::string JsonQuoted(const std::string &text);

// A block as a JSON object, every field by name.
std::string BlockJson(const DecodedBlock &block);

}  // namespace frontend
