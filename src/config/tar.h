// Tar archives held whole in memory: the writer of the backup and domain
// downloads and the reader of the uploaded archives.
//
// The layout is the old tar format (512-byte headers, type flag at offset 156,
// no ustar magic, owner and group ids 500 and 100, one modification time for
// the whole archive). Only directories and regular files are written; the
// reader accepts the subset the writer produces (sizes as 11 octal digits,
// type flag "0", names of at most 98 printable bytes), so archives of other
// tools read back when they keep to it.
//
// No lock of its own: a writer or a reading belongs to the calling thread.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/str.h"

// Builds one archive in memory. Members appear in the order of the calls; a
// member that would pass the size limit is left out and logged ("tar: Cannot
// add file because it would exceed the total size", category 5, level 5).
class tar_writer {
 public:
  // Empty archive, modification time now, no limit.
  tar_writer();

  // Size limit of the whole archive in bytes; 0 or less means no limit.
  void set_max_size(int bytes);

  // Appends a directory member named path + "/" (one 512-byte header).
  void add_directory(const str& path);

  // Appends a file member: header, content, zero padding to a multiple of
  // 512. A name longer than 100 bytes is cut to 100. The limit test does not
  // count the padding.
  void add_file(const str& name, const str& content);

  // Reads the file and appends it under path exactly as given; a missing,
  // unreadable or empty file adds nothing.
  void add_file_from_disk(const str& path);

  // Appends the directory path (always, also when it cannot be listed) and
  // then everything below it, depth first, in the host's listing order.
  // Temporaries left by a crashed file rewrite (is_rewrite_temporary) are
  // left out, and so is every entry whose member name the reader would
  // refuse (a blank or a byte outside ASCII, more than 98 bytes), with the
  // log line "tar: Leaving out %s because its name cannot be read back"
  // (category 0, level 0): one such member would make the whole archive
  // unreadable.
  void add_tree(const str& path);

  // The archive with its two zero end blocks, or empty when the limit
  // cannot take the end blocks. The writer is left unchanged. The result
  // shares the writer's storage; nothing is copied.
  str finish() const;

  // Number of members left out because of the limit so far.
  int refused() const { return refused_; }

 private:
  int archive_length() const;  // without the end blocks
  bool fits(int64_t added);    // logs and counts when it does not
  void append_member(const char* header, const str& content);

  str text_;       // the members so far, always followed by 1,024 zero bytes
  int32_t mtime_;  // seconds since the epoch, the same for every member
  int32_t max_size_ = 0;
  int refused_ = 0;
};

// Exactly n octal digits of value (treated as unsigned), most significant
// first, zero-filled; a longer value keeps its lowest n digits.
str tar_octal(uint32_t value, int n);

// The name in a header block: the bytes before the first zero byte within
// its first 99 bytes. Empty when none of those is zero, or when a byte before
// it is 32 or less or 128 or more.
str tar_member_name(const str& header);

// The value of octal digits (the 11 size bytes at offset 124 of a header);
// -1 when any byte is not "0" to "7" or the value does not fit an int.
int tar_parse_octal(const str& digits);

// True when a member name stays inside the working directory: not empty, not
// absolute, no ".." segment, no NUL byte (backslashes count as slashes, as
// the file functions turn them into slashes).
bool tar_name_is_safe(const str& name);

// Reads every file member of archive into members (name to content; a later
// member of the same name replaces the earlier). Contents share the
// archive's storage. Zero blocks are skipped. Stops at the first malformed
// member with "Configuration: This is not a tar file" or at an unsupported
// one (a directory, an empty file) with "Configuration: Can not read tar
// file" (category 0, level 0), keeping what it read. A member whose name
// leaves the working directory is left out and logged. Returns true when the
// whole archive was read and nothing was left out.
bool tar_read_members(const str& archive, std::map<str, str>& members);
