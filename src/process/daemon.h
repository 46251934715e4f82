// Process set-up of the start-up: the daemon fork, the pid file, signals, the
// open-file limit and processor affinity. Main thread only.
#pragma once

#include <sys/types.h>

#include "foundation/str.h"

// The path made absolute against the current directory (the pid file is
// named relative to the directory the program was started in, before --dir
// changes it). An empty path stays empty.
str absolute_path(const str& path);

// Writes the decimal pid and a line feed to the file (replaced atomically,
// owner-only). Returns whether it was written.
bool write_pid_file(const str& path, pid_t pid);

// Goes into the background: forks; the parent writes the child's pid to
// pid_file (when not empty) and ends with exit code 0 (1 when the pid file
// cannot be written, with a message on the error stream). The child starts a
// session of its own (setsid) and points standard input, output and error at
// "/dev/null", so that descriptors 0 to 2 are never reused by sockets.
// Returns in the child only; a failed fork ends the process with exit code 1.
void become_daemon(const str& pid_file);

// Ignores SIGHUP, SIGPIPE and SIGXFSZ.
void ignore_signals();

// Raises the soft and hard limit of open files to at least 65,536 where the
// system allows it, else the soft limit to the hard limit. Returns the soft
// limit in force afterwards.
long raise_open_file_limit();

// Reads a CPU mask in the hexadecimal form that taskset prints ("1", "3",
// "0xff", "ff00"; blanks around it allowed). Returns false for an empty text
// or one that is not such a mask, or a mask without any CPU below
// CPU_SETSIZE.
bool parse_affinity_mask(const str& text, cpu_set_t& set);

// Binds every thread of the process to the CPUs of the mask (setting
// affinity_mask). An empty mask changes nothing; an unreadable one or a
// refused call logs "Could not set processor affinity %s" (category 0,
// level 1). Returns whether the mask was applied.
bool set_processor_affinity(const str& mask);

// Ends the process once its threads may run: writes every pending log entry
// (log file and, in the foreground, the error stream), then _exit(code).
// Never calls exit(): static destructors would run under live threads.
[[noreturn]] void process_exit(int code);

// A fatal start-up error: logs the text (category 0, level 0) and writes it
// to the error stream when the log does not copy it there, then
// process_exit(1).
[[noreturn]] void fatal_start_error(const str& text);
