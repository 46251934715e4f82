/*
 * Connects call control with the four call services through tables of callbacks, and lends some
 * attendant functions to the feature services. fill_service_entries builds one table per call
 * type; a callback gets the call's key, makes a service object from it and passes the event on. No
 * object is kept here between events, so what a service must remember has to be reachable through
 * the key. A callback that a service doesn't supply is left as service_entries sets it. Two
 * further rules place system calls through the caller service.
 */
#include "services/entries.h"

#include "callcontrol/service_entries.h"
#include "features/service_rules.h"
#include "foundation/constants.h"
#include "provisioning/active_calls.h"
#include "services/attendant.h"
#include "services/caller.h"
#include "services/conference.h"
#include "services/do_not_disturb.h"
#include "services/ivr_node.h"

namespace {

constexpr int wakeup_ring_seconds = 60;
constexpr int callback_ring_seconds = 20;

service_entries attendant_entries() {
  service_entries e;
  e.start = [](const str& key, int extension, bool check_cell) {
    attendant(key).start(extension, check_cell);
  };
  e.dial = [](const str& key, const str& number) {
    attendant(key).call_account(number);
  };
  // The extension and the flag are dropped, and the entry answers a fixed false whatever the
  // attendant does with the hangup.
  e.on_hangup = [](const str& key, int, bool) {
    attendant(key).on_hangup();
    return false;
  };
  e.on_media_end = [](const str& key) { attendant(key).on_media_end(); };
  e.on_dtmf = [](const str& key, const str& digit) {
    attendant(key).on_dtmf(digit);
  };
  e.on_timeout = [](const str& key, const str& name, const str& argument) {
    attendant(key).on_timeout(name, argument);
  };
  e.on_ringing = [](const call_event& event, const str& key) {
    attendant(key).on_ringing(event);
  };
  // Here the attendant's own answer is handed back, unlike the caller entry, which answers false
  // for each connected leg.
  e.on_connected = [](const call_event& event, const str& key) {
    return attendant(key).on_leg_connected(event);
  };
  e.on_failure = [](const call_event& event, const str& key) {
    attendant(key).on_response(event.code, event, event.redirect);
  };
  e.on_leg_media_end = [](const str& key, const str& leg) {
    attendant(key).on_leg_media_end(leg);
  };
  e.on_leg_dtmf = [](const str& key, const str& leg, const str& digit) {
    attendant(key).on_called_dtmf(leg, digit);
  };
  return e;
}

service_entries caller_entries() {
  service_entries e;
  e.on_media_end = [](const str& key) { caller(key).on_media_end(); };
  e.on_dtmf = [](const str& key, const str& digit) {
    caller(key).on_dtmf(digit);
  };
  // The caller handles a timeout the same way whatever the timer's name, so name and argument are
  // dropped.
  e.on_timeout = [](const str& key, const str&, const str&) {
    caller(key).on_timeout();
  };
  // The caller's service joins its legs itself.
  e.on_connected = [](const call_event& event, const str& key) {
    caller(key).on_response(event);
    return false;
  };
  e.on_failure = [](const call_event& event, const str& key) {
    caller(key).on_reject(event.code, event, event.redirect);
  };
  return e;
}

service_entries conference_entries() {
  service_entries e;
  e.start = [](const str& key, int, bool) { conference(key).start(); };
  e.on_hangup = [](const str& key, int, bool) {
    conference(key).on_hangup();
    return false;
  };
  e.on_media_end = [](const str& key) { conference(key).on_media_end(); };
  e.on_dtmf = [](const str& key, const str& digit) {
    conference(key).on_dtmf(digit);
  };
  e.on_timeout = [](const str& key, const str& name, const str&) {
    conference(key).on_timeout(name);
  };
  return e;
}

service_entries ivr_node_entries() {
  service_entries e;
  e.start = [](const str& key, int, bool) { ivr_node(key).start(); };
  e.on_media_end = [](const str& key) { ivr_node(key).on_media_end(); };
  e.on_dtmf = [](const str& key, const str& digit) {
    ivr_node(key).on_dtmf(digit);
  };
  e.on_timeout = [](const str& key, const str& name, const str& argument) {
    ivr_node(key).on_timeout(name, argument);
  };
  return e;
}

}  // namespace

void fill_service_entries() {
  set_service_entries(c_type_attendant, attendant_entries());
  set_service_entries(c_type_caller, caller_entries());
  set_service_entries(c_type_conference, conference_entries());
  set_service_entries(c_type_ivrnode, ivr_node_entries());
  // Through this hook call control reaches the callback check without naming the service that
  // supplies it.
  extension_became_idle = check_auto_callback;
  service_rules.account_can_be_called = account_can_be_called;
  service_rules.adrbook_type = adrbook_type;
  service_rules.attendant_state_is_ringing = attendant_state_is_ringing;
  service_rules.place_wakeup_call = [](int account, const str& from,
                                       const str& to, const str& alias) {
    caller c = caller::create(account, from, to);
    // The alias is passed twice, for both leading text arguments.
    c.start_wakeup(alias, alias, wakeup_ring_seconds);
  };
  service_rules.place_callback_call = [](int account, const str& from,
                                         const str& to, const str& number,
                                         const str& extra) {
    caller c = caller::create(account, from, to);
    // The account goes along as decimal text too, besides being the one the call is created for,
    // and the text after it stays empty.
    c.start_callback(number, extra, str(account, 1), str(),
                     callback_ring_seconds);
  };
}
