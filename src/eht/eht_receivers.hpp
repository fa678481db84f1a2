// The three receivers in which the extended-Hueckel back end differs from the semi-empirical
// frame: the fixed parameter table, the quantum settings and the task message.
#pragma once

namespace eht {

// Byte-order probe, method word (ignored) and the 23520-byte parameter table in one message.
void RecvEhtParameters();
// The quantum settings: plot plane to bohr, log level from the low 16 bits, status lines always.
void RecvEhtQuantumInfo();
// The task message, widened for d orbitals on Si to Cl and for the capping atoms.
void RecvEhtTask();

// The whole job as the front end sends it, up to the calculation: parameters, debug settings,
// batch output, quantum and compute settings and, when there is a calculation, the molecule,
// its restraints and the task.
void ReceiveJob();

}  // namespace eht
