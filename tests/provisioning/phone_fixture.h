// A configured domain for the phone tests: extensions 201 to 205, a CO line
// "L1" (colines row and "colines" account), an agent group 300, a hunt
// group 400, a service flag 500 ("Night"), a park orbit 700. NOTIFY bodies
// that provisioning hands to voicemail's event sending are kept in events;
// MESSAGEs and other bus commands are taken by the bus recorder.
#pragma once

#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "../support/bus_recorder.h"
#include "callcontrol/phone_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "foundation/run_locks.h"
#include "provisioning/entries.h"
#include "provisioning/feature_calls.h"

struct sent_event {
  int account, registration;
  std::string event, type, body;
};

inline std::vector<sent_event>& sent_events() {
  static std::vector<sent_event> events;
  return events;
}
inline std::string text_of(const str& t) {
  return std::string(t.data(), t.length());
}

struct phone_fixture : account_fixture {
  bus_recorder bus;
  int dom = 0;
  int ext[6] = {0};  // ext[1] is 201 ... ext[5] is 205
  int line = 0, line_account = 0, queue = 0, hunt = 0, flag = 0, orbit = 0;

  void SetUp() override {
    account_fixture::SetUp();
    ctrl_run_mutex.lock();
    sent_events().clear();
    voicemail_calls.send_event_to_registrations =
        [](int account, int registration, const str& event, const str& type,
           const str& body) {
          sent_events().push_back({account, registration, text_of(event),
                                   text_of(type), text_of(body)});
        };
    voicemail_calls.send_extension_status_email = [](int) {};
    fill_phone_entries();
    dom = add_domain("pbx.example");
    const char* names[] = {"", "201", "202", "203", "204", "205"};
    for (int i = 1; i <= 5; i++) ext[i] = add_extension(dom, {names[i]});
    line = colines.new_row(false);
    line_account = add_account(dom, t_colines, {"L1"}, line);
    int q = acds.new_row(false);
    queue = add_account(dom, t_acds, {"300"}, q);
    int h = hunts.new_row(false);
    hunt = add_account(dom, t_hunts, {"400"}, h);
    int f = srvflags.new_row(false);
    srvflags.set(f, col_display, s("Night"), false, false);
    flag = add_account(dom, t_srvflags, {"500"}, f);
    orbit = add_account(dom, s("orbits"), {"700"}, 0);
  }
  void TearDown() override {
    voicemail_calls = default_voicemail_entries();
    phone_notices = default_phone_entries();
    provisioning_calls = default_provisioning_entries();
    bus.clear();
    ctrl_run_mutex.unlock();
    account_fixture::TearDown();
  }

  int ext_row(int account) { return users.get(account, col_id).to_int(); }
  void set_ext(int account, const str& column, const char* value) {
    extensions.set(ext_row(account), column, s(value), false, false);
  }
  void set_domain(const str& column, const char* value) {
    domains.set(dom, column, s(value), false, false);
  }

  // A calls row: id, from and to addresses, state, the extension it
  // belongs to (0: none) and the primary's id (empty: a primary).
  int add_call(const char* id, const char* from, const char* to,
               const str& state, int extension, const char* reference = "",
               const char* type = "", int ivr_user = 0) {
    int c = calls.new_row(false);
    calls.set(c, col_id, s(id), false, false);
    calls.set(c, col_from, s(from), false, false);
    calls.set(c, col_to, s(to), false, false);
    calls.set(c, col_state, state, false, false);
    if (extension) calls.set(c, col_extension, str(extension, 1), false, false);
    calls.set(c, col_reference, s(reference), false, false);
    calls.set(c, col_type, s(type), false, false);
    if (ivr_user) calls.set(c, col_ivr_user, str(ivr_user, 1), false, false);
    return c;
  }

  // A live registrations row of the account for the event (empty: a
  // phone's REGISTER binding), from the account fuser.
  int add_registration(int account, const char* event, int from = 0,
                       bool buttons_on = false) {
    int r = registrations.new_row(false);
    std::string id = "reg-" + std::to_string(r);
    registrations.set(r, col_callid, str(id.c_str()), false, false);
    registrations.set(r, col_tuser, str(account, 1), false, false);
    registrations.set(r, col_fuser, str(from ? from : account, 1), false,
                      false);
    registrations.set(r, col_domain, str(dom, 1), false, false);
    registrations.set(r, col_event, s(event), false, false);
    if (buttons_on) registrations.set(r, col_buttons, str::t, false, false);
    return r;
  }

  // A buttons row of the profile.
  int add_button(int profile, const char* number, const char* type,
                 const char* parameter, int user) {
    int b = buttons.new_row(false);
    buttons.set(b, col_profile, str(profile, 1), false, false);
    buttons.set(b, col_number, s(number), false, false);
    buttons.set(b, col_type, s(type), false, false);
    buttons.set(b, col_parameter, s(parameter), false, false);
    buttons.set(b, col_user, str(user, 1), false, false);
    return b;
  }
  int add_profile(int owner = 0) {
    int p = button_lists.new_row(false);
    button_lists.set(p, col_domain, str(dom, 1), false, false);
    if (owner) button_lists.set(p, col_user, str(owner, 1), false, false);
    return p;
  }

  // The MESSAGEs posted so far: receiver's To text and body, in order.
  std::vector<bus_command> messages() {
    bus.drain();
    return bus.named("SendMessage");
  }
};
