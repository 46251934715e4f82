// The operating system's log: start-up, administrator logins and
// configuration restores and requests reach it, nothing else.
#pragma once

#include "foundation/str.h"

// Opens the system log with ident "PBX", option LOG_PID and facility
// LOG_DAEMON. Called once at start-up, before the process becomes a daemon.
void syslog_open();

// Writes the text with priority LOG_NOTICE as plain text: a "%" in it is
// not interpreted.
void syslog_write(const str& text);
