/*
 * Passes text to syslog as an argument, not as the format.
 */
#include "foundation/system_log.h"

#include <syslog.h>

void syslog_open() { openlog("PBX", LOG_PID, LOG_DAEMON); }

void syslog_write(const str& text) {
  str copy = text;
  syslog(LOG_NOTICE, "%s", copy.c_str());
}
