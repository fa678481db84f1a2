// Entry and driver of the molecular-mechanics back end: main receives the job in its fixed
// order, OrloVarmex sets the force field up for the molecule and runs the task the compute
// settings name, and main closes the link.
#pragma once

int MechanicsMain(int argc, char **argv);

namespace mech {

inline constexpr const char *Arch = "LINUX/i386";
inline constexpr const char *Version = "8.0";

// Runs the job described by the received records.
void OrloVarmex();
// Prepares the force field for the molecule.
void Setup();
// Releases every per-job array.
void Cleanup();
// Marks the job as over (fGotQuit).
void Suicide();

}  // namespace mech
