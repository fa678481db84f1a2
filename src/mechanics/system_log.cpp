/*
 * Passes entries to syslog, logging a null text as an empty one.
 */
#include "mechanics/system_log.hpp"

#include <syslog.h>

namespace mech {

void OpenSystemLog() { openlog("Varmex", LOG_PID, LOG_DAEMON); }

void SystemLogDebug(const char *text) { syslog(LOG_DEBUG, "%s", text ? text : ""); }

}  // namespace mech
