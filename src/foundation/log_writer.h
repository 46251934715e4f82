// The log writer: drains log_pending into the daily log file and, in
// foreground mode, the error stream.
#pragma once

#include <ctime>

#include "foundation/log.h"
#include "foundation/str.h"

// Under log_mutex closes the log file (the writer opens it again with the
// next entry) and empties log_entries; pending entries stay.
void log_close();

// Body of the log writer thread; never returns. Waits on log_sema (at most
// 60 s), asks log_keep for the number of days to keep (the setting log_keep)
// before taking log_mutex, then drains. log_keep may take locks that are
// held while logging (the settings lock).
void log_writer_thread(int (*log_keep)());

// One pass of the writer, called with log_mutex held: writes and removes
// every entry of log_pending. A log file that was deleted or renamed is
// closed and opened again under its name (checked at most once a second). keep
// is log_keep as a number; on a change of file, with "$" in the pattern and
// keep above 0, the file of the day keep days back is removed.
void log_writer_drain(int keep);

// The line of an entry: "[", level, "] ", local time as YYYYMMDDhhmmss,
// ": ", text, and when the extra is not empty a line feed and the extra.
str log_line(const log_entry& entry);

// The file name for a local time: the pattern with its first "$" replaced by
// the date as YYYY-MM-DD; the pattern itself without "$"; empty pattern, no
// file.
str log_file_name_for(const str& pattern, time_t seconds);
