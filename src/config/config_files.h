// Removing configuration files below a directory: the cleaning that a
// configuration restore does before it unpacks an archive, the emptying of a
// directory member's directory, and the DeleteDirectory element of a
// configuration document. Directories themselves are never removed, symbolic
// links are removed like files and never followed, and removal failures are
// not logged. Caller holds ctrl_run_mutex (or runs before the threads start).
#pragma once

#include "foundation/str.h"

// True when a path from outside (an archive member, a document) stays inside
// the working directory: not empty, not absolute, no ".." segment, no NUL
// byte (backslashes count as slashes).
bool config_path_is_safe(const str& path);

// True when every segment of the path is "." (".", "./", "././"): the path
// names the working directory itself.
bool names_working_directory(const str& path);

// Removes every file named "index.txt" or ending in ".xml" or ".wav" below the
// directory, entering every subdirectory except those whose names begin with
// "audio_".
void clean_config_files(const str& directory);

// Removes every file below the directory and empties every subdirectory the
// same way.
void empty_directory(const str& directory);

// Removes every file below the directory, entering subdirectories whose names
// do not begin with "."; files whose names begin with "." are removed too. A
// path that config_path_is_safe refuses is logged ("Configuration: Refusing
// to delete files below %s", category 0, level 0) and nothing is removed.
void delete_directory_files(const str& directory);
