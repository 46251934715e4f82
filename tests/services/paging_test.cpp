// Paging at the bus: who may page, the multicast stream, member calls with
// the auto-answer tone, the refusals, and the answers of the members.
#include "features/paging.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../callcontrol/leg_fixture.h"
#include "bus/dispatch.h"
#include "callcontrol/calls.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/incoming_call_messages.h"
#include "callcontrol/routing.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "features/entries.h"
#include "features/service_rules.h"
#include "services/entries.h"

namespace {

using lines = std::vector<std::string>;

struct Paging : leg_fixture {
  soap_route saved[ctrl_soap_route_count];
  str (*saved_tone)() = nullptr;
  int group = 0, group_row = 0, multicast = 0, multicast_row = 0;
  int call = 0;

  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    std::memcpy(saved, ctrl_soap_routes, sizeof saved);
    set_dialog_event_handlers();
    set_incoming_call_handlers();
    saved_tone = service_rules.auto_answer_tone;
    service_rules.auto_answer_tone = [] { return str("intercom"); };
    registrations.clear();
    for (int i = 1; i <= 4; ++i) phone(ext[i]);
    group_row = hoots.new_row(false);
    hoots.set(group_row, col_ext, str("202 203 204 nobody 100"), false, false);
    hoots.set(group_row, col_display, str("Paging"), false, false);
    group = add_account(d1, t_hoots, "400", group_row);
    multicast_row = hoots.new_row(false);
    hoots.set(multicast_row, col_mode, str("multicast"), false, false);
    hoots.set(multicast_row, col_ext, str("239.255.0.1:5004:8"), false, false);
    hoots.set(multicast_row, col_perm, str("*"), false, false);
    multicast = add_account(d1, t_hoots, "401", multicast_row);
  }
  void TearDown() override {
    service_rules.auto_answer_tone = saved_tone;
    std::memcpy(ctrl_soap_routes, saved, sizeof saved);
    leg_fixture::TearDown();
  }
  void phone(int account) {
    int r = registrations.new_row(false);
    str alias = user_alias_name(account);
    registrations.set(r, col_tuser, str(account, 1), false, false);
    registrations.set(r, col_contact,
                      str::format("<sip:%s@127.0.0.1:%d>", &alias, 5060 + r),
                      false, false);
  }
  // A call from the extension (0: from outside) routed to the number.
  std::vector<bus_command> dial(int caller, const char* number) {
    calls.clear();
    call = leg("pg#1", "", caller, d1);
    calls.set(call, col_from, str("<sip:202@d1.example>;tag=a"), false, false);
    std::string uri = std::string("sip:") + number + "@d1.example";
    calls.set(call, col_to, str(("<" + uri + ">").c_str()), false, false);
    bus.clear();
    route_call(caller, call, str(uri.c_str()), str(("<" + uri + ">").c_str()));
    return bus.drain();
  }
  static lines rung(const std::vector<bus_command>& sent) {
    lines out;
    for (const auto& m : sent)
      if (m.name == "StartDialog" && !m.has("MediaDestination"))
        out.push_back(m.child("Username"));
      else if (m.name == "StartDialog" && m.child("MediaDestination").empty())
        out.push_back(m.child("Username"));
    return out;
  }
  // The final answer of the page: code and reason of the last
  // SetDialogState before the 487 that ends it.
  static std::string refusal(const std::vector<bus_command>& sent) {
    std::string out;
    for (const auto& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == "pg#1" &&
          m.child("StateCode") != "487" && m.child("StateCode") != "183")
        out = m.child("StateCode") + " " + m.child("StateReason") + " " +
              m.child("PlayFile");
    return out;
  }
};

TEST_F(Paging, WhoMayPage) {
  struct {
    const char* permission;
    int caller;  // 0 from outside, else 201..205
    bool permitted;
  } cases[] = {
      {"*", 0, true},        {"20?", 201, true},     {"20?", 0, false},
      {"2[01]1", 201, true}, {"300 201", 201, true}, {"", 201, false},
      {"301", 201, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        paging_permitted(str(c.permission), c.caller ? ext[c.caller - 200] : 0),
        c.permitted)
        << c.permission << " " << c.caller;
}

TEST_F(Paging, MulticastStream) {
  auto sent = dial(0, "401");
  std::string media;
  lines names;
  for (const auto& m : sent) {
    names.push_back(m.name);
    if (m.name == "StartDialog") {
      EXPECT_EQ(m.child("MediaDestination"), "ip:239.255.0.1:5004:8");
      media = m.child("CallID");
    }
  }
  ASSERT_FALSE(media.empty());
  EXPECT_NE(media, "pg#1");
  int leg = call_find(str(media.c_str()));
  ASSERT_TRUE(leg);
  EXPECT_EQ(col(leg, col_reference), "pg#1");
  EXPECT_EQ(col(leg, col_domain), std::to_string(d1));
  bool answered = false, routed = false;
  for (const auto& m : sent) {
    answered |= m.name == "SetDialogState" && m.child("CallID") == "pg#1" &&
                m.child("StateCode") == "200" && m.child("PlayFile").empty() &&
                m.child("AnalyseDTMF") == "false";
    routed |= m.name == "ChangeRTPDest" && m.child("CallID") == "pg#1" &&
              m.child("Add") == media;
  }
  EXPECT_TRUE(answered);
  EXPECT_TRUE(routed);
  EXPECT_EQ(col(call, col_ivr_state), "connected");
  EXPECT_EQ(col(call, col_state), "connected");

  // The caller's hang-up ends the media leg too.
  bus.hangup("pg#1");
  EXPECT_FALSE(calls.row_exists(leg));
}

TEST_F(Paging, MulticastDestinations) {
  struct {
    const char* ext;
    bool valid;
  } cases[] = {
      {"239.255.0.1:5004:8", true},
      {"239.255.0.1:5004", true},
      {"[ff02::1]:5004:0", true},
      {"nowhere", false},
      {"1.2.3.4", false},
      {"[::1]:x", false},
      {"", false},
      {"1.2.3.4:0", false},
      {"1.2.3.4:65536", false},
      {"1.2.3.4:99999999999", false},
      {"host.example:5004", false},
      {"1.2.3.4:5004:x", false},
      {"1.2.3.4:5004:300", false},
      {"[::1]5004", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_media_destination(str(c.ext)), c.valid) << c.ext;
    hoots.set(multicast_row, col_ext, str(c.ext), false, false);
    forget_log();
    auto sent = dial(0, "401");
    if (c.valid) continue;
    EXPECT_EQ(refusal(sent),
              "503 Service Unavailable audio_en/aa_busy_callback.wav")
        << c.ext;
    EXPECT_TRUE(
        logged(std::string("Paging: Invalid multicast destination ") + c.ext))
        << c.ext;
    EXPECT_FALSE(calls.row_exists(call));
    EXPECT_EQ(calls.row_count(), 0) << c.ext;
  }
  // Nobody may page a multicast group without a permission list.
  hoots.set(multicast_row, col_ext, str("239.255.0.1:5004"), false, false);
  hoots.set(multicast_row, col_perm, str(""), false, false);
  EXPECT_EQ(refusal(dial(ext[2], "401")).substr(0, 3), "403");
}

TEST_F(Paging, MembersAreRungWithTheAutoAnswerTone) {
  auto sent = dial(ext[2], "400");
  EXPECT_EQ(rung(sent), (lines{"203", "204"}));
  for (const auto& m : sent)
    if (m.name == "StartDialog") {
      EXPECT_EQ(m.child("AlertInfo"), "intercom");
      EXPECT_EQ(m.child("From"), "Paging <sip:400@d1.example>");
      EXPECT_NE(
          m.child("To").find("sip:" + m.child("Username") + "@d1.example"),
          std::string::npos);
    }
  EXPECT_TRUE(
      logged("Paging: Extension nobody cannot be found in domain d1.example"));
  EXPECT_EQ(col(call, col_ivr_state), "invite");

  // Not a member: refused.
  sent = dial(ext[1], "400");
  EXPECT_EQ(refusal(sent),
            "403 Permission Denied audio_en/aa_busy_callback.wav");
  EXPECT_TRUE(rung(sent).empty());
  EXPECT_FALSE(calls.row_exists(call));
}

TEST_F(Paging, LinesAndCallLimits) {
  // 203 with lines set takes no call beside one it has; 204 without lines
  // is rung whatever its calls.
  set_extension(ext[3], col_lines, "3");
  int busy3 = leg("b3#1", "", ext[3], d1);
  int busy4 = leg("b4#1", "", ext[4], d1);
  call = leg("pg#1", "", ext[2], d1);
  calls.set(call, col_ivr_user, str(group, 1), false, false);
  calls.set(call, col_type, str("hoot"), false, false);
  bus.clear();
  paging(str("pg#1")).start();
  EXPECT_EQ(rung(bus.drain()), (lines{"204"}));
  (void)busy3;
  (void)busy4;

  // The limit counts members, not their phones: 203 has two.
  set_extension(ext[3], col_lines, "");
  phone(ext[3]);
  domains.set(d1, col_max_calls, str("3"), false, false);
  EXPECT_EQ(rung(dial(ext[2], "400")), (lines{"203", "203", "204"}));
  domains.set(d1, col_max_calls, str("2"), false, false);
  auto sent = dial(ext[2], "400");
  EXPECT_TRUE(logged("Paging: Paging would cause too many active calls"));
  EXPECT_EQ(refusal(sent),
            "503 Service Unavailable audio_en/aa_busy_callback.wav");
  EXPECT_TRUE(rung(sent).empty());

  // Nobody can be rung: refused as unavailable.
  domains.set(d1, col_max_calls, str(""), false, false);
  registrations.clear();
  sent = dial(ext[2], "400");
  EXPECT_EQ(refusal(sent),
            "480 Temporarily Unavailable audio_en/aa_busy_callback.wav");
  EXPECT_FALSE(calls.row_exists(call));
}

TEST_F(Paging, AnswersJoinTheListeners) {
  auto sent = dial(ext[2], "400");
  lines legs;
  for (const auto& m : sent)
    if (m.name == "StartDialog") legs.push_back(m.child("CallID"));
  ASSERT_EQ(legs.size(), 2u);
  bus.response(legs[0], 180, "Ringing");
  EXPECT_EQ(col(call, col_state), "alerting");

  auto moves = [](const std::vector<bus_command>& s) {
    lines out;
    for (const auto& m : s)
      if (m.name == "ChangeRTPDest" && m.child("CallID") == "pg#1")
        out.push_back(m.child("Add"));
    return out;
  };
  sent = bus.response(legs[0], 200, "OK");
  EXPECT_EQ(moves(sent), (lines{legs[0]}));
  EXPECT_EQ(col(call, col_ivr_var1), legs[0]);
  EXPECT_EQ(col(call, col_ivr_state), "connected");
  EXPECT_EQ(col(call, col_state), "connected");
  EXPECT_EQ(refusal(sent), "200 Ok ");
  sent = bus.response(legs[1], 200, "OK");
  EXPECT_EQ(moves(sent), (lines{legs[0], legs[1]}));
  EXPECT_EQ(col(call, col_ivr_var1), legs[0] + "\t" + legs[1]);
  // Ringing after the answer changes nothing.
  sent = bus.response(legs[1], 180, "Ringing");
  EXPECT_EQ(col(call, col_state), "connected");

  // A member hanging up leaves the page; the caller's ends everything.
  bus.hangup(legs[0]);
  EXPECT_TRUE(calls.row_exists(call));
  EXPECT_FALSE(call_find(str(legs[0].c_str())));
  EXPECT_TRUE(call_find(str(legs[1].c_str())));
  bus.hangup("pg#1");
  EXPECT_FALSE(call_find(str(legs[1].c_str())));
  EXPECT_EQ(calls.row_count(), 0);
}

}  // namespace
