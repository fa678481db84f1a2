// The system log of the mechanics back end: opened once by main under the identifier "Varmex"
// (process id, daemon facility); the restraint terms write one debug entry per evaluation.
#pragma once

namespace mech {

void OpenSystemLog();
// One debug-priority entry holding text as it stands (never read as a format).
void SystemLogDebug(const char *text);

}  // namespace mech
