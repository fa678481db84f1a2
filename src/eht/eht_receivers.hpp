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

}  // namespace eht
