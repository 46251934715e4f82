// Whole-file operations: every file is read into one str and written from
// one str. Paths are relative to the working directory unless
// they start with "/"; every operation that opens a file first turns each
// backslash of the path into a slash. Failures are returned and logged in
// category 0.
#pragma once

#include "foundation/mutex.h"
#include "foundation/str.h"

// Serialises list_directory: one listing at a time in the whole process.
// Taken before the allocator locks.
extern mutex directory_mutex;

// Replaces the file at path with data's bytes: written to a temporary file
// next to it (owner-only) and renamed into place; the folders above it are
// created. True on success; a failure is logged.
bool write_file(const str& data, const str& path);

// Appends data's bytes to the file, creating it and the folders above it;
// true on success. A failed append leaves the file as it was before. A
// failure for a full disk or a file grown too large (ENOSPC, EDQUOT, EFBIG)
// is logged at most once a minute, here and in write_file, with the number
// of such failures left out since.
bool append_file(const str& data, const str& path);

// The whole contents of the file; empty when the path is empty, the file
// cannot be opened (not logged) or read, or its status cannot be read
// (logged "Could not fstat %s" unless quiet). A file whose status reports
// size 0 (the /proc file system) is read in chunks until its end.
str read_file(const str& path, bool quiet = false);

// The file's size in bytes from its status; 0 on any failure.
long long file_size(const str& path);

// file_size above 0: a missing file and an empty file are both absent; a
// directory counts as present.
bool file_exists(const str& path);

// Creates every directory on the path above its last component (mode 0700);
// failures, an existing directory included, are ignored.
void make_parent_dirs(const str& path);

// True when the path holds a NUL byte or a ".." segment (backslashes count
// as slashes): a path that could leave the folder it is meant for.
bool path_has_parent_or_nul(const str& path);

// One line per entry of the directory except "." and "..", in the order the
// system returns them, each ended by CRLF: the name alone, or with details
// the name, "dir" or "file", and the size in decimal, separated by spaces
// (from lstat; a symbolic link is a "file" of its own size; a failed lstat
// gives "file" and 0). One trailing "/" of the path is ignored. Empty when
// the directory cannot be opened.
str list_directory(const str& path, bool details);

// True for the name of the temporary file that write_file writes next
// to its target ("<target>.tmp" and six letters or digits): one left behind
// by a crash during a rewrite. Takes a name or a path.
bool is_rewrite_temporary(const str& name);

// Removes the rewrite temporaries (is_rewrite_temporary) directly inside
// the folder and, with subfolders, inside each folder directly below it: the
// leftovers of rewrites cut off by a crash. Only while nothing writes files
// (the start-up). Gives the number removed; each is logged at level 1.
int remove_rewrite_temporaries(const str& folder, bool subfolders);

// Forgets when a full disk was last logged. For tests.
void files_reset_full_disk_log();

// Unlinks the file; a failure is logged "Cannot remove file %s" (level 1)
// unless quiet.
void remove_file(const str& path, bool quiet = false);

// Renames old_path to new_path (no directory is created); a failure is
// logged "Cannot rename file %s to %s" (level 1).
void rename_file(const str& old_path, const str& new_path);
