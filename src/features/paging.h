// The paging call object: a call to a paging group carries the caller's
// voice one way, as RTP to a multicast destination or through calls to the
// member extensions, which answer by themselves with the auto-answer ring
// tone. Built from the call's calls row for one event; the changed state
// is written back when it is destroyed. Application event thread,
// ctrl_run_mutex held.
#pragma once

#include "callcontrol/calls.h"
#include "foundation/str.h"

class paging {
 public:
  // Loads the call of the key (logged "Paging: Cannot find call %s" when
  // it is gone; the handlers then do nothing).
  explicit paging(const str& key);
  // Writes the changed state back; nothing once the page was refused or
  // when the row is gone.
  ~paging();
  paging(const paging&) = delete;
  paging& operator=(const paging&) = delete;

  // A new page: refused (403 not permitted, 503 too many calls or no valid
  // multicast destination, 480 nobody rung), else the multicast stream
  // starts and the caller is answered, or the members are rung.
  void start();
  // A member leg rings: ring-back while nobody answered.
  void on_ringing(const call_event& event);
  // A member answered: the caller is answered and its audio goes to every
  // member that answered so far.
  void on_connected(const call_event& event);
  // No effect (the dispatcher ends the leg).
  void on_error(int code, const call_event& event);
  // A member leg hung up: always true, the page goes on.
  bool on_hangup();

  str key;

 private:
  // Rings the member extensions; false when the page was refused.
  bool ring_members(const str& members, int caller);
  // Answers the caller and sends its audio to every answered member.
  void connect_members();
  void refuse(int code, const str& reason);

  int row = 0;
  int account = 0;
  str state;
  str ivr_var1;
  str files;
  str loaded_state, loaded_files, loaded_var1;
};

// Whether the caller's extension (0 for a caller from outside) may page
// with the permission text: "*" everybody, else one of its blank-separated
// wildcard patterns must match the caller's primary alias.
bool paging_permitted(const str& permission, int caller);

// Whether the text is a multicast destination the core can send to: an
// IPv4 address or a bracketed IPv6 address, ":", a port 1 to 65535 and
// optionally ":" and a payload type of a known codec.
bool valid_media_destination(const str& text);
