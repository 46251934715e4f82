// The services that handle calls, reached by the call type word (calls
// column type: "attendant", "hunt", ...): each service library sets the
// entries of its types at start-up (process/hooks.cpp), so call control
// names no service. A type without entries, and an entry left null, get
// call control's own handling of that event (see each member). Set before
// the threads run; read on the application event thread with
// ctrl_run_mutex held.
#pragma once

#include "callcontrol/calls.h"
#include "foundation/str.h"

struct service_entries {
  // A routed call reaches the service. extension: the extension dialled
  // (attendant of an extension), else 0; check_cell: the call came to the
  // service's own account. Null: the call is refused 404.
  void (*start)(const str& key, int extension, bool check_cell) = nullptr;
  // A number handed to the service: the star code dialled, the intercom
  // target. Null: the call is refused 404.
  void (*dial)(const str& key, const str& number) = nullptr;
  // A leg of the call (of the key, its primary) hung up; true when the call
  // goes on without it. Null: the call's statistics state is cleared.
  bool (*on_hangup)(const str& key, int row, bool is_primary) = nullptr;
  // The primary leg's playback ended, a digit, a named timer ran out. Null:
  // a media end or digit goes to the attendant of a leg's primary, a timer
  // is ignored.
  void (*on_media_end)(const str& key) = nullptr;
  void (*on_dtmf)(const str& key, const str& digit) = nullptr;
  void (*on_timeout)(const str& key, const str& name,
                     const str& argument) = nullptr;
  // A leg the service placed rings, answers (true: join it with the
  // caller), fails (event.code, event.redirect). Null: ring-back and
  // "alerting"; the leg is joined; the caller hears the failure when no
  // other leg tries.
  void (*on_ringing)(const call_event& event, const str& key) = nullptr;
  bool (*on_connected)(const call_event& event, const str& key) = nullptr;
  void (*on_failure)(const call_event& event, const str& key) = nullptr;
  // Playback end and digit on a leg (leg key) whose primary is the call.
  void (*on_leg_media_end)(const str& key, const str& leg) = nullptr;
  void (*on_leg_dtmf)(const str& key, const str& leg,
                      const str& digit) = nullptr;
  // The call's statistics ended (its record is written next).
  void (*on_stat_cleared)(const str& key) = nullptr;
  // A call of the service's account (users row) ended.
  void (*on_call_ended)(int account) = nullptr;
};

// Sets the entries of a call type, replacing earlier ones. At most
// service_type_limit types; more are refused (false).
constexpr int service_type_limit = 16;
bool set_service_entries(const str& call_type, const service_entries& entries);
// The entries of the call type; null when none were set.
const service_entries* find_service_entries(const str& call_type);
// Forgets every type's entries (tests).
void clear_service_entries();
