#include "soap/csta.h"

#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/calls.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/xml.h"
#include "services/click_to_dial.h"
#include "soap/csta_access.h"
#include "soap/csta_texts.h"

namespace {

constexpr int status_ok = 200;
constexpr int status_failed = 500;

const str bad_device("invalidCalledDeviceID");
const str bad_call("invalidConnectionIdentifier");
const str do_not_prompt("Do Not Prompt");

// Up to three request values by the local names of the content's children
// (any case, the last one of a name counts; entities decoded).
void read_values(const str& content, const char* const* names, str* values,
                 int n) {
  str rest = content;
  while (!rest.empty()) {
    xml_element child(xml_pop_element(rest), false);
    str name = soap_local_name(child.name());
    for (int i = 0; i < n; ++i)
      if (name.equals_nocase(names[i])) values[i] = child.content();
  }
}

void succeed(int& status, str& reason, str& response, const str& text) {
  status = status_ok;
  reason = c_ok;
  response = text;
}

void fail(int& status, str& reason, str& response, const str& error) {
  status = status_failed;
  reason = str("Internal Server Error");
  response = csta_error_response(error);
}

// The domain part of a device: the second "@" field (runs of "@" as one
// separator, CR or LF ending a field).
str device_domain(const str& device) { return device.field(1, '@'); }

// The calls row that ClearCall names: the leg of that Call-ID, else the
// primary leg that carries it as its record's Call-ID (the click-to-dial
// call after its first party answered, whose first leg has gone).
int call_to_clear(const str& call_id) {
  if (call_id.empty()) return 0;
  int row = call_find(call_id);
  if (row) return row;
  return calls.find2(col_cdr_callid, call_id, col_reference, str());
}

}  // namespace

void csta_make_call(const str& content, int& status, str& reason, str& response,
                    http_session* session) {
  const char* names[] = {"callingDevice", "calledDirectoryNumber",
                         "autoOriginate"};
  str v[3];
  read_values(content, names, v, 3);
  str device = v[0], called = v[1];
  str domain = device_domain(device);
  if (domain.empty()) {
    device = str::format("%s@localhost", &device);
    if (!called.contains('@')) called = str::format("%s@localhost", &called);
  } else if (!called.contains('@')) {
    called = str::format("%s@%s", &called, &domain);
  }
  int account = find_account_by_address(device, false);
  if (!account) return fail(status, reason, response, bad_device);
  if (!csta_session_may_use_account(session, account)) {
    csta_log_refusal(session, device);
    return fail(status, reason, response, bad_device);
  }
  str name = user_alias_name(account);
  str id = v[2].equals_nocase(do_not_prompt)
               ? start_click_to_dial(account, name, called, str())
               : start_click_to_dial2(account, name, called, str());
  succeed(status, reason, response, csta_make_call_response(id, device));
}

void csta_clear_call(const str&, const str& content, int& status, str& reason,
                     str& response, http_session* session) {
  const char* names[] = {"callToBeCleared"};
  str call_id;
  read_values(content, names, &call_id, 1);
  int row = call_to_clear(call_id);
  if (!row) return fail(status, reason, response, bad_call);
  if (!csta_session_may_clear_call(session, row)) {
    csta_log_refusal(session, call_id);
    return fail(status, reason, response, bad_call);
  }
  call_set_stat_state(row, str());
  hangup_call_tree(row);
  succeed(status, reason, response, csta_clear_call_response());
}

void csta_directed_pickup(const str& content, int& status, str& reason,
                          str& response, http_session* session) {
  const char* names[] = {"callToBePickedUp", "requestingDevice", "ringingUser"};
  str v[3];
  read_values(content, names, v, 3);
  str device = v[1];
  row_set first = domains.rows(1, 0, false);
  if (!first.empty() && !device.empty() && device_domain(device).empty()) {
    str name = domain_name(*first.begin());
    device = str::format("%s@%s", &device, &name);
  }
  int account = find_account_by_address(device, false);
  if (!account) return fail(status, reason, response, bad_device);
  if (!csta_session_may_use_account(session, account)) {
    csta_log_refusal(session, device);
    return fail(status, reason, response, bad_device);
  }
  // The pickup code of the account's own domain: another domain's code
  // would pick up nothing there, or the wrong call.
  str destination = domains.get(user_domain(account), col_code_pickup);
  destination += v[2];
  start_click_to_dial2(account, device.field(0, '@'), destination, str());
  succeed(status, reason, response, csta_pickup_response());
}
