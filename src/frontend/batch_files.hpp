// The files of a batch job in its directory (BatchN.txt, BatchN.ext, BatchN.snp): each run takes
// an index n of its own, so that runs sharing one directory never read each other's results, and
// the export file read back is checked against the job that was sent.
#pragma once
#include <string>

#include "frontend/job.hpp"

namespace frontend {

// Largest batch index: the debug word carries it in 24 bits.
inline constexpr int kMaxBatchIndex = (1 << 24) - 1;

// Claims the lowest index n of dir for which none of BatchN.txt, BatchN.ext and BatchN.snp
// exists, by creating BatchN.txt with O_CREAT | O_EXCL: of two runs that try the same n at once
// only one creates it, and the other goes on to n + 1. Files of earlier runs are left alone.
// Throws std::runtime_error when dir cannot take the file or holds no free index.
int ClaimBatchIndex(const std::string &dir);

// Gives back the index of a run that did not start: its text file goes when it is still empty.
void ReleaseBatchIndex(const std::string &dir, int index);

// What the job sent says of the molecule, as an export file can tell it back.
struct ExportIdentity {
  int atoms = 0;
  int orbitals = -1;  // basis orbitals of the task (-1: no task, as for MM2)
  int taskAtoms = -1; // atoms of the task, the quantum region of a mixed model (-1: no task)
};
// From the blocks of a job: the atom count and the task message.
ExportIdentity ExportIdentityOf(const Script &script);

// "" when the export file's text fits the job: every section that depends on the molecule (the
// coordinates, the orbital count, energies, occupancies and eigenvectors, the vibrational bands
// and their normal modes) has the size the job's atoms and orbitals give (the vibrations those of
// the task's atoms: in a mixed model the point charges stay put); else a line saying what
// does not fit. The orbital count follows from the elements, so another molecule with as many
// atoms but other elements is told apart wherever the file holds orbitals.
std::string ExportMismatch(const ExportIdentity &job, const std::string &exportText);

// In batch mode the back end's texts, its errors and warnings among them, go to BatchN.txt and
// none over the link. What the batch files tell of a job that the back end ended normally, as the
// texts it would have sent interactively: an error when the results file its job writes (the
// export file, or for a force-field run the snapshot file) is missing or cut short, with the
// last text the back end wrote (a fatal error is its last); the warning of an SCF that did not
// converge. Results that go over the link even in batch mode (a quantum run's frames, a Hessian
// alone) have no file to look for. exitedWithError: the back end ended with a status other than
// 0 and sent no error, so its last text is its error whatever its files hold. The last text is
// the last line, or all lines of a text of the back end's table that runs over several lines.
std::vector<Message> BatchOutcomeTexts(const JobRequest &req, bool exitedWithError = false);

}  // namespace frontend
