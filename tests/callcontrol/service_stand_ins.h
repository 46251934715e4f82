// Entries for the services above call control, as their libraries' own
// stand-ins behave: each writes "Stand-in NAME: WHAT" (category 3, level 9),
// the ones that decide a join answer no, a page goes on. Call control's
// tests read from these lines where it handed a call, without linking the
// services. The attendant is a real service, tested with its library: here
// it only logs as well.
#pragma once

#include <string>

#include "callcontrol/call_statistics.h"
#include "callcontrol/service_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "foundation/constants.h"
#include "foundation/log.h"

namespace stand_in {

// Nothing is written unless level 9 is enabled for the application's log, so a test that expects a
// line needs that level on.
inline void line(const char* name, const str& what) {
  if (!log_enabled(log_app, 9)) return;
  str n(name);
  log_write(log_app, 9, str::format("Stand-in %s: %s", &n, &what), str::null);
}
// Key, Call-ID, code. The failure lines put the code before the Call-ID, and tests that compare
// whole lines depend on this difference.
inline str event_text(const str& key, const call_event& event) {
  return str::format("%s %s %d", &key, &event.call_id, event.code);
}
inline str error_text(const str& key, const call_event& event) {
  return str::format("%s %d %s", &key, event.code, &event.call_id);
}

// Extension and check_cell are logged here as well, while the start entries of the other services
// write the key alone. Entries not assigned keep the defaults of service_entries.
inline service_entries attendant() {
  service_entries e;
  e.start = [](const str& k, int extension, bool check_cell) {
    line("attendant::start",
         str::format("%s %d %d", &k, extension, check_cell ? 1 : 0));
  };
  e.dial = [](const str& k, const str& number) {
    line("attendant::call_account", k + " " + number);
  };
  e.on_hangup = [](const str& k, int, bool) {
    line("attendant::on_hangup", k);
    return false;
  };
  e.on_media_end = [](const str& k) { line("attendant::on_media_end", k); };
  e.on_dtmf = [](const str& k, const str& d) {
    line("attendant::on_dtmf", k + " " + d);
  };
  e.on_timeout = [](const str& k, const str& n, const str& a) {
    line("attendant::on_timeout", k + " " + n + " " + a);
  };
  e.on_ringing = [](const call_event& ev, const str& k) {
    line("attendant::on_ringing", event_text(k, ev));
  };
  // The names in the lines are not always those of the entries: this one logs on_leg_connected,
  // on_failure logs on_response and on_leg_dtmf logs on_called_dtmf. Tests have to look for the
  // logged name.
  e.on_connected = [](const call_event& ev, const str& k) {
    line("attendant::on_leg_connected", event_text(k, ev));
    return false;
  };
  e.on_failure = [](const call_event& ev, const str& k) {
    line("attendant::on_response", error_text(k, ev));
  };
  e.on_leg_media_end = [](const str& k, const str& leg) {
    line("attendant::on_leg_media_end", k + " " + leg);
  };
  e.on_leg_dtmf = [](const str& k, const str& leg, const str& d) {
    line("attendant::on_called_dtmf", k + " " + leg + " " + d);
  };
  return e;
}

inline service_entries hunt() {
  service_entries e;
  e.start = [](const str& k, int, bool) { line("hunt_group::start", k); };
  e.on_media_end = [](const str& k) { line("hunt_group::on_media_end", k); };
  e.on_dtmf = [](const str& k, const str& d) {
    line("hunt_group::on_dtmf", k + " " + d);
  };
  // Drops the third argument, which the attendant and the IVR node do log.
  e.on_timeout = [](const str& k, const str& n, const str&) {
    line("hunt_group::on_timeout", k + " " + n);
  };
  e.on_ringing = [](const call_event& ev, const str& k) {
    line("hunt_group::on_ringing", event_text(k, ev));
  };
  e.on_connected = [](const call_event& ev, const str& k) {
    line("hunt_group::on_connected", event_text(k, ev));
    return false;
  };
  e.on_failure = [](const call_event& ev, const str& k) {
    line("hunt_group::on_error", error_text(k, ev));
  };
  return e;
}

inline service_entries paging() {
  service_entries e;
  e.start = [](const str& k, int, bool) { line("paging::start", k); };
  // A called leg that hangs up is logged and answered true, so the page goes on. When the primary
  // leg hangs up there is no line at all: only the statistics state of its row is cleared, and the
  // answer is false.
  e.on_hangup = [](const str& k, int row, bool is_primary) {
    if (!is_primary) {
      line("paging::on_hangup", k);
      return true;
    }
    call_set_stat_state(row, str::null);
    return false;
  };
  e.on_ringing = [](const call_event& ev, const str& k) {
    line("paging::on_ringing", event_text(k, ev));
  };
  e.on_connected = [](const call_event& ev, const str& k) {
    line("paging::on_connected", event_text(k, ev));
    return false;
  };
  e.on_failure = [](const call_event& ev, const str& k) {
    line("paging::on_error", error_text(k, ev));
  };
  return e;
}

inline service_entries acd() {
  service_entries e;
  e.start = [](const str& k, int, bool) { line("acd::start", k); };
  // The primary leg leaves one line, any other leg two, on_hangup and then not_connected. The
  // answer is false in both cases.
  e.on_hangup = [](const str& k, int, bool is_primary) {
    line("acd::on_hangup", k);
    if (is_primary) return false;
    line("acd::not_connected", k);
    return false;
  };
  e.on_media_end = [](const str& k) { line("acd::on_media_end", k); };
  e.on_dtmf = [](const str& k, const str& d) {
    line("acd::on_dtmf", k + " " + d);
  };
  e.on_timeout = [](const str& k, const str& n, const str&) {
    line("acd::on_timeout", k + " " + n);
  };
  e.on_ringing = [](const call_event& ev, const str& k) {
    line("acd::on_ringing", event_text(k, ev));
  };
  e.on_connected = [](const call_event& ev, const str& k) {
    line("acd::on_connected", event_text(k, ev));
    return false;
  };
  e.on_failure = [](const call_event& ev, const str& k) {
    line("acd::on_error", error_text(k, ev));
  };
  // Among the services here only this one sets on_stat_cleared and on_call_ended. The latter gets
  // an account and no call key, so its line carries the account's number.
  e.on_stat_cleared = [](const str& k) { line("acd::on_stat_cleared", k); };
  e.on_call_ended = [](int account) {
    line("acd_queue_update", str(account, 1));
  };
  return e;
}

inline service_entries service_flag() {
  service_entries e;
  e.start = [](const str& k, int, bool) {
    line("service_flag_call::start", k);
  };
  e.on_media_end = [](const str& k) {
    line("service_flag_call::on_media_end", k);
  };
  e.on_dtmf = [](const str& k, const str& d) {
    line("service_flag_call::on_dtmf", k + " " + d);
  };
  return e;
}

inline service_entries star_code() {
  service_entries e;
  // Star codes are entered through dial with the number called, not through start, though the line
  // says start. The closing 0 is fixed text and does not depend on the call.
  e.dial = [](const str& k, const str& number) {
    line("starcode_call::start", str::format("%s %s 0", &k, &number));
  };
  e.on_media_end = [](const str& k) { line("starcode_call::on_media_end", k); };
  e.on_dtmf = [](const str& k, const str& d) {
    line("starcode_call::on_dtmf", k + " " + d);
  };
  return e;
}

// Has neither start nor dial, as it only receives events of a call that already exists. Connection
// and failure are logged as on_response and on_reject.
inline service_entries caller() {
  service_entries e;
  e.on_media_end = [](const str& k) { line("caller::on_media_end", k); };
  e.on_dtmf = [](const str& k, const str& d) {
    line("caller::on_dtmf", k + " " + d);
  };
  e.on_timeout = [](const str& k, const str&, const str&) {
    line("caller::on_timeout", k);
  };
  e.on_connected = [](const call_event& ev, const str& k) {
    line("caller::on_response", event_text(k, ev));
    return false;
  };
  // Adds the redirect target after the Call-ID, which error_text does not carry, so the line is
  // put together here.
  e.on_failure = [](const call_event& ev, const str& k) {
    line("caller::on_reject",
         str::format("%s %d %s %s", &k, ev.code, &ev.call_id, &ev.redirect));
  };
  return e;
}

inline service_entries conference() {
  service_entries e;
  e.start = [](const str& k, int, bool) { line("conference::start", k); };
  // Logs the hangup of any leg alike, without telling whether it was the primary one.
  e.on_hangup = [](const str& k, int, bool) {
    line("conference::on_hangup", k);
    return false;
  };
  e.on_media_end = [](const str& k) { line("conference::on_media_end", k); };
  e.on_dtmf = [](const str& k, const str& d) {
    line("conference::on_dtmf", k + " " + d);
  };
  return e;
}

inline service_entries ivr_node() {
  service_entries e;
  e.start = [](const str& k, int, bool) { line("ivr_node::start", k); };
  e.on_media_end = [](const str& k) { line("ivr_node::on_media_end", k); };
  e.on_dtmf = [](const str& k, const str& d) {
    line("ivr_node::on_dtmf", k + " " + d);
  };
  e.on_timeout = [](const str& k, const str& n, const str& a) {
    line("ivr_node::on_timeout", k + " " + n + " " + a);
  };
  return e;
}

// Sets the entries of every call type.
inline void set_service_stand_ins() {
  // Setting a type again replaces its earlier entries, so this can be called before each test, and
  // a test may afterwards override single types.
  set_service_entries(c_type_attendant, attendant());
  set_service_entries(c_type_hunt, hunt());
  // The hoot type is served by the paging entries, so its calls show up as "paging::" lines.
  set_service_entries(c_type_hoot, paging());
  set_service_entries(c_type_acd, acd());
  set_service_entries(c_type_srvflag, service_flag());
  set_service_entries(c_type_starcode, star_code());
  set_service_entries(c_type_caller, caller());
  set_service_entries(c_type_conference, conference());
  set_service_entries(c_type_ivrnode, ivr_node());
}

// Services that only log and keep the call, in place of the stand-ins of
// their own libraries (which end it with 480), for tests of the rows a call
// handed over leaves. The attendant and the caller keep their entries.
inline void keep_service_calls() {
  set_service_entries(c_type_hunt, hunt());
  set_service_entries(c_type_hoot, paging());
  set_service_entries(c_type_acd, acd());
  set_service_entries(c_type_srvflag, service_flag());
  set_service_entries(c_type_starcode, star_code());
  set_service_entries(c_type_conference, conference());
  set_service_entries(c_type_ivrnode, ivr_node());
}

// A mailbox that only logs its start and leaves the call as it is (the
// default entry ends it with 480), for tests of the rows a call leaves.
inline void keep_mailbox_calls() {
  // Replaces just this one function of the shared voicemail_calls; its other entries stay as they
  // were. The change lasts until the entry is assigned again.
  voicemail_calls.mailbox_start = [](const str& k, bool owner) {
    line("mailbox::start", str::format("%s %d", &k, owner ? 1 : 0));
  };
}

}  // namespace stand_in
