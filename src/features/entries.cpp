#include "features/entries.h"

#include "bus/dispatch.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/feature_entries.h"
#include "callcontrol/service_entries.h"
#include "features/acd.h"
#include "features/acd_status.h"
#include "features/feature_calls.h"
#include "features/group_calls.h"
#include "features/pickup.h"
#include "features/wakeup.h"
#include "foundation/constants.h"

namespace {

service_entries hunt_entries() {
  service_entries e;
  e.start = [](const str& key, int, bool) { hunt_group(key).start(); };
  e.on_media_end = [](const str& key) { hunt_group(key).on_media_end(); };
  e.on_dtmf = [](const str& key, const str& digit) {
    hunt_group(key).on_dtmf(digit);
  };
  e.on_timeout = [](const str& key, const str& name, const str&) {
    hunt_group(key).on_timeout(name);
  };
  e.on_ringing = [](const call_event& event, const str& key) {
    hunt_group(key).on_ringing(event);
  };
  e.on_connected = [](const call_event& event, const str& key) {
    return hunt_group(key).on_connected(event);
  };
  e.on_failure = [](const call_event& event, const str& key) {
    hunt_group(key).on_error(event.code, event);
  };
  return e;
}

service_entries paging_entries() {
  service_entries e;
  e.start = [](const str& key, int, bool) { paging(key).start(); };
  // One member leaving does not end the page.
  e.on_hangup = [](const str& key, int row, bool is_primary) {
    if (!is_primary && paging(key).on_hangup()) return true;
    call_set_stat_state(row, str::null);
    return false;
  };
  e.on_ringing = [](const call_event& event, const str& key) {
    paging(key).on_ringing(event);
  };
  e.on_connected = [](const call_event& event, const str& key) {
    paging(key).on_connected(event);
    return false;
  };
  e.on_failure = [](const call_event& event, const str& key) {
    paging(key).on_error(event.code, event);
  };
  return e;
}

service_entries acd_service_entries() {
  service_entries e;
  e.start = [](const str& key, int, bool) { acd(key).start(); };
  // An agent's leg ending while its caller is not connected leaves the
  // caller waiting: only that leg ends.
  e.on_hangup = [](const str& key, int, bool is_primary) {
    if (!is_primary && acd(key).not_connected()) return true;
    acd(key).on_hangup();
    return false;
  };
  e.on_media_end = [](const str& key) { acd(key).on_media_end(); };
  e.on_dtmf = [](const str& key, const str& digit) { acd(key).on_dtmf(digit); };
  e.on_timeout = [](const str& key, const str& name, const str&) {
    acd(key).on_timeout(name);
  };
  e.on_ringing = [](const call_event& event, const str& key) {
    acd(key).on_ringing(event);
  };
  e.on_connected = [](const call_event& event, const str& key) {
    return acd(key).on_connected(event);
  };
  e.on_failure = [](const call_event& event, const str& key) {
    acd(key).on_error(event.code, event);
  };
  e.on_stat_cleared = [](const str& key) { acd(key).on_stat_cleared(); };
  e.on_call_ended = acd_queue_update;
  return e;
}

service_entries service_flag_entries() {
  service_entries e;
  e.start = [](const str& key, int, bool) { service_flag_call(key).start(); };
  e.on_media_end = [](const str& key) {
    service_flag_call(key).on_media_end();
  };
  e.on_dtmf = [](const str& key, const str& digit) {
    service_flag_call(key).on_dtmf(digit);
  };
  return e;
}

service_entries star_code_entries() {
  service_entries e;
  e.dial = [](const str& key, const str& number) {
    starcode_call(key).start(number, false);
  };
  e.on_media_end = [](const str& key) { starcode_call(key).on_media_end(); };
  e.on_dtmf = [](const str& key, const str& digit) {
    starcode_call(key).on_dtmf(digit);
  };
  return e;
}

}  // namespace

void fill_feature_entries() {
  set_service_entries(c_type_hunt, hunt_entries());
  set_service_entries(c_type_hoot, paging_entries());
  set_service_entries(c_type_acd, acd_service_entries());
  set_service_entries(c_type_srvflag, service_flag_entries());
  set_service_entries(c_type_starcode, star_code_entries());
  set_ctrl_soap_handler(str("ACDRoute"), [](const str& content) {
    acd_route_response(content, 0);
  });
  call_features.directed_pickup = directed_pickup;
  call_features.undirected_pickup = undirected_pickup;
  call_features.find_parked_call = find_parked_call;
  call_features.park_reminder = park_reminder;
  call_features.wakeup_schedule = wakeup_schedule;
  call_features.wakeup_cancel = wakeup_cancel;
  call_features.wakeup_next_time = wakeup_next_time;
}
