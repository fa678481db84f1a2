// The frames of a dynamics, Langevin or Monte Carlo run: from the reports the back end sent (each
// a results record followed by the coordinates), or in batch mode from the snapshot file the
// mechanics back end writes, BatchN.snp. Written out as a multi-frame XYZ file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/job.hpp"
#include "frontend/results_decode.hpp"

namespace frontend {

struct TrajectoryFrame {
  // Of the results record: rTime (ps; Monte Carlo: the sweep), rTemperature, rKineticEnergy,
  // rPotentialEnergy, rTotalEnergy, rAcceptanceRatio, nCycle and fFinished are the frame's.
  ComResultsRecord results;
  std::vector<double> xyz;         // 3 per atom, A
  std::vector<double> velocities;  // 3 per atom, A/ps; empty when none came (Monte Carlo)
};

struct Trajectory {
  std::vector<TrajectoryFrame> frames;
  std::string source;   // "results" or the snapshot file's path
  std::string problem;  // why frames are missing ("" when the run's frames are all here)
  int32_t period = 0;   // steps between two frames, as the snapshot file says (0: not known)
};

// The snapshot file of a batch job: BatchN.snp in the batch directory.
std::string BatchSnapshotPath(const std::string &batchDir, int batchIndex);

// Reads a snapshot file of a run on natoms atoms. Everything in it is checked before it is used:
// the header's counts against the file's size and natoms. A file whose header was never
// rewritten (the run did not finish) gives the whole frames it holds and says so in problem.
Trajectory ReadSnapshotFile(const std::string &path, size_t natoms);

// The frames of a run: from the decoded results (interactive) or the snapshot file (batch).
// Empty for a task that is not a run.
Trajectory TrajectoryOf(const JobRequest &req, const DecodedResults &d);

// The comment line of a frame: time (or sweep), temperature and energies.
std::string FrameTitle(const JobRequest &req, const TrajectoryFrame &f);
// The frame's geometry: the request's atoms at the frame's coordinates, titled.
InputMolecule FrameMolecule(const JobRequest &req, const TrajectoryFrame &f);
// Every frame as an XYZ block, one after another.
std::string TrajectoryXyzText(const JobRequest &req, const Trajectory &t);

}  // namespace frontend
