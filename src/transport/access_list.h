// The IP access list of the running server: entries of a raw address (4 or
// 16 bytes), a prefix length and a flag. The entry with the longest
// matching prefix decides: flag false refuses, true admits; an address that
// no entry matches is admitted (an empty list lets everybody in). An entry
// matches only addresses of its own family; an IPv4-mapped IPv6 source is
// checked as IPv4.
//
// One process-wide list behind its own leaf lock bw_mutex: every function
// takes it, none calls out while holding it. Any thread may call them.
#pragma once

#include "foundation/ip_port.h"
#include "foundation/mutex.h"
#include "foundation/str.h"

class table;

// The lock of the list (a leaf).
extern mutex bw_mutex;

class access_list {
 public:
  // Adds or replaces the entry for the address (4 or 16 bytes; the bits past
  // the prefix are ignored) and prefix length (0 to 32, or 0 to 128), with
  // its flag. Returns false, changing nothing, for another address length or
  // a prefix length out of range.
  static bool set(const str& address, int prefix_length, bool flag);
  // Removes that entry; false when there was none.
  static bool erase(const str& address, int prefix_length);
  // Whether the list admits the source address (the port is not looked at).
  // An empty source address is admitted.
  static bool check(const ip_port& source);
  static bool check_address(const str& address);

  // Removes every entry.
  static void clear();
  // Number of entries.
  static int size();

  // Replaces the list by the rows of an accesslist table (columns "adr": the
  // address text, IPv6 in brackets or not; "mask": the prefix length; "type":
  // "true" admits, anything else refuses). Rows whose address is not an IP
  // address text or whose prefix is out of range are skipped with a log line
  // "Access list: ignoring entry %s/%s" (category 0, level 3). Returns the
  // number of entries taken. The caller holds ctrl_run_mutex for the table.
  static int load(const table& rows);
};
