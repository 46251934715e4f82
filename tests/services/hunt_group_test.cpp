// Hunt groups at the bus: the stage script with injected timers, durations,
// skipped stages, hand-over by member type, member events, black list,
// night service and loops between groups.
#include "features/hunt_group.h"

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
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "features/entries.h"
#include "services/entries.h"

namespace {

using lines = std::vector<std::string>;

struct HuntGroup : leg_fixture {
  soap_route saved[ctrl_soap_route_count];
  int group = 0, hunt_row = 0, final_ext = 0;
  int call = 0;

  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    std::memcpy(saved, ctrl_soap_routes, sizeof saved);
    set_dialog_event_handlers();
    set_incoming_call_handlers();
    registrations.clear();
    final_ext = add_extension(d1, "209");
    for (int account : {ext[1], ext[2], ext[3], ext[4], final_ext})
      phone(account);
    phone(ext[2]);  // 202 has two phones
    set_extension(final_ext, col_mb_enable, "false");
    hunt_row = hunts.new_row(false);
    group = add_account(d1, t_hunts, "300", hunt_row);
    set_hunt(col_st1_ext, "201 202");
    set_hunt(col_st1_dur, "3");
    set_hunt(col_st2_ext, "202 203");
    set_hunt(col_st2_dur, "3");
    set_hunt(col_st3_ext, "204");
    set_hunt(col_st3_dur, "3");
    set_hunt(col_st4_ext, "209 205");
    set_hunt(col_melody, "bell");
  }
  void TearDown() override {
    std::memcpy(ctrl_soap_routes, saved, sizeof saved);
    leg_fixture::TearDown();
  }
  void set_hunt(const str& column, const char* value, int row = 0) {
    hunts.set(row ? row : hunt_row, column, str(value), false, false);
  }
  void phone(int account) {
    int r = registrations.new_row(false);
    str alias = user_alias_name(account);
    registrations.set(r, col_tuser, str(account, 1), false, false);
    registrations.set(r, col_contact,
                      str::format("<sip:%s@127.0.0.1:%d>", &alias, 5060 + r),
                      false, false);
  }
  // 205's call, routed to the group.
  std::vector<bus_command> dial(const char* number = "300") {
    call = leg("h#1", "", ext[5], d1);
    calls.set(call, col_from, str("\"Bob\" <sip:205@d1.example>;tag=f1"), false,
              false);
    std::string uri = std::string("sip:") + number + "@d1.example";
    calls.set(call, col_to, str(("<" + uri + ">").c_str()), false, false);
    bus.clear();
    route_call(ext[5], call, str(uri.c_str()), str(("<" + uri + ">").c_str()));
    return bus.drain();
  }
  // The users that the StartDialogs ring, in order.
  static lines rung(const std::vector<bus_command>& sent) {
    lines out;
    for (const auto& m : sent)
      if (m.name == "StartDialog") out.push_back(m.child("Username"));
    return out;
  }
  // The legs that the commands end with the code, by user of the leg.
  lines ended(const std::vector<bus_command>& sent, const char* code = "487") {
    lines out;
    for (const auto& m : sent)
      if (m.name == "SetDialogState" && m.child("StateCode") == code &&
          m.child("CallID") != "h#1")
        out.push_back(leg_user[m.child("CallID")]);
    return out;
  }
  // Remembers which user each new leg rings.
  std::map<std::string, std::string> leg_user;
  void learn(const std::vector<bus_command>& sent) {
    for (const auto& m : sent)
      if (m.name == "StartDialog")
        leg_user[m.child("CallID")] = m.child("Username");
  }
  std::string timer_expires(const std::vector<bus_command>& sent) {
    std::string out;
    for (const auto& m : sent)
      if (m.name == "SetDialogTimeout" && m.child("Arg1") == "next_hunt")
        out = m.child("Expires");
    return out;
  }
  std::vector<bus_command> next_hunt() {
    return bus.timer("h#1", "next_hunt", "");
  }
};

TEST_F(HuntGroup, StagesRingInTurnThenTheFinalDestination) {
  auto sent = dial();
  learn(sent);
  size_t first = 0;
  while (first < sent.size() && sent[first].name != "ClearDialogTimeout")
    ++first;
  ASSERT_LT(first + 1, sent.size());
  const bus_command& notice = sent[first + 1];
  EXPECT_EQ(notice.name, "SetDialogState");
  EXPECT_EQ(notice.child("PlayFile"), "audio_moh/noise.wav");
  EXPECT_EQ(notice.child("PlayLoop"), "true");
  EXPECT_EQ(notice.child("StateCode"), "183");
  EXPECT_EQ(notice.child("StateReason"), "Ringing");
  EXPECT_EQ(rung(sent), (lines{"201", "202", "202"}));
  for (const auto& m : sent)
    if (m.name == "StartDialog") {
      EXPECT_EQ(m.child("From"), "\"Bob\" <sip:205@d1.example>;tag=f1");
      EXPECT_EQ(m.child("To"), "<sip:300@d1.example>");
      EXPECT_EQ(m.child("AlertInfo"), "bell");
      EXPECT_EQ(m.child("AnalyseDTMF"), "false");
    }
  EXPECT_EQ(timer_expires(sent), "3000");
  EXPECT_TRUE(logged_at("Hunt Group 300: Moving to next stage", 7));
  EXPECT_TRUE(logged_at("Hunt group 300 called 3 registrations", 7));
  EXPECT_EQ(col(call, col_ivr_state), "stage1");
  EXPECT_EQ(col(call, col_type), "hunt");

  sent = next_hunt();
  learn(sent);
  EXPECT_EQ(sent[0].name, "ClearDialogTimeout");
  EXPECT_EQ(ended(sent), (lines{"201"}));  // 202 keeps ringing
  EXPECT_EQ(rung(sent), (lines{"203"}));
  EXPECT_EQ(timer_expires(sent), "3000");
  EXPECT_EQ(col(call, col_ivr_state), "stage2");

  sent = next_hunt();
  learn(sent);
  EXPECT_EQ(ended(sent), (lines{"202", "202", "203"}));
  EXPECT_EQ(rung(sent), (lines{"204"}));
  EXPECT_EQ(col(call, col_ivr_state), "stage3");

  sent = next_hunt();
  EXPECT_EQ(ended(sent), (lines{"204"}));
  EXPECT_EQ(rung(sent), (lines{"209"}));  // only the first word counts
  EXPECT_EQ(col(call, col_type), "attendant");
}

TEST_F(HuntGroup, StageDurations) {
  struct {
    const char* duration;
    const char* expires;
  } cases[] = {{"x", "10000"},
               {"", "10000"},
               {"0", "0"},
               {" 7", "7000"},
               {"99999999999", "86400000"},
               {"-5", "0"}};
  for (const auto& c : cases) {
    calls.clear();
    set_hunt(col_st1_dur, c.duration);
    EXPECT_EQ(timer_expires(dial()), c.expires) << c.duration;
  }
}

TEST_F(HuntGroup, StagesNobodyCanTakePassAtOnce) {
  set_extension(ext[1], col_dnd, "true");
  set_extension(ext[2], col_cfa, "205");
  set_hunt(col_st1_ext, "201 202");
  set_hunt(col_st2_ext, "");
  // 203 is at its line limit, 204 has no phone.
  set_extension(ext[3], col_lines, "1");
  leg("busy#1", "", ext[3], d1);
  registrations.delete_rows(col_tuser, str(ext[4], 1));
  set_hunt(col_st3_ext, "203 204 nobody");
  auto sent = dial();
  EXPECT_EQ(rung(sent), (lines{"209"}));
  EXPECT_TRUE(logged_at(
      "Hunt Group: Extension nobody cannot be found in domain d1.example", 5));
  EXPECT_EQ(col(call, col_type), "attendant");

  // With lines set but below the limit a member is rung.
  calls.clear();
  set_extension(ext[3], col_lines, "2");
  leg("busy#1", "", ext[3], d1);
  EXPECT_EQ(rung(dial()), (lines{"203"}));
}

TEST_F(HuntGroup, ManyMembersAndSecondStageMembers) {
  int extra = add_extension(d1, "206");
  phone(extra);
  set_hunt(col_st1_ext, "201 202 203 206 204");
  EXPECT_EQ(rung(dial()).size(), 6u);
  EXPECT_TRUE(logged_at("Hunt group 300 wants to add 5 members", 3));

  // 202 had no phone in stage 1; in stage 2 it has one and is rung.
  calls.clear();
  registrations.delete_rows(col_tuser, str(ext[2], 1));
  set_hunt(col_st1_ext, "201 202");
  EXPECT_EQ(rung(dial()), (lines{"201"}));
  phone(ext[2]);
  EXPECT_EQ(rung(next_hunt()), (lines{"202", "203"}));
}

TEST_F(HuntGroup, StageHandsTheCallToAService) {
  stand_in::set_service_stand_ins();
  set_service_entries(c_type_hunt, stand_in::hunt());
  int colines = add_account(d1, str("colines"), "310", 1);
  (void)colines;
  struct {
    const str* type;
    const char* call_type;
    const char* stand_in;
  } cases[] = {
      {&t_attendants, "attendant", "attendant::start: h#1 0 1"},
      {&t_conferences, "conference", "conference::start: h#1"},
      {&t_hoots, "hoot", "paging::start: h#1"},
      {&t_acds, "acd", "acd::start: h#1"},
      {&t_srvflags, "srvflag", "service_flag_call::start: h#1"},
      {&t_ivrnodes, "ivrnode", "ivr_node::start: h#1"},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string name = std::to_string(320 + n++);
    int member = add_account(d1, *c.type, name.c_str(), 1);
    calls.clear();
    forget_log();
    // The extension 201 comes first by id but is not rung.
    set_hunt(col_st1_ext, ("201 310 " + name).c_str());
    // hunt_group::start runs from routing: the stand-in of "hunt" only
    // logs, so start the group's own object.
    call = leg("h#1", "", ext[5], d1);
    calls.set(call, col_from, str("<sip:205@d1.example>"), false, false);
    calls.set(call, col_ivr_user, str(group, 1), false, false);
    calls.set(call, col_type, str("hunt"), false, false);
    bus.clear();
    hunt_group(str("h#1")).start();
    auto sent = bus.drain();
    EXPECT_TRUE(rung(sent).empty()) << name;
    lines started;
    for (const std::string& l : stand_ins())
      if (l.rfind("notify_dialog_state", 0) != 0) started.push_back(l);
    EXPECT_EQ(started, (lines{c.stand_in})) << name;
    EXPECT_EQ(col(call, col_type), c.call_type) << name;
    EXPECT_EQ(col(call, col_ivr_user), std::to_string(member)) << name;
    EXPECT_EQ(col(call, col_ivr_state), "") << name;  // nothing written back
    EXPECT_TRUE(
        logged_at("Hunt Group: Stage found extension type " + t(*c.type), 8));
    EXPECT_TRUE(logged_at("Hunt Group: Cannot switch to type colines", 5));
  }
  // A type without a service alone: the extensions of the stage ring.
  calls.clear();
  set_hunt(col_st1_ext, "201 310");
  call = leg("h#1", "", ext[5], d1);
  calls.set(call, col_ivr_user, str(group, 1), false, false);
  calls.set(call, col_type, str("hunt"), false, false);
  bus.clear();
  hunt_group(str("h#1")).start();
  EXPECT_EQ(rung(bus.drain()), (lines{"201"}));
}

TEST_F(HuntGroup, MemberEvents) {
  auto sent = dial();
  learn(sent);
  std::vector<std::string> keys;
  for (const auto& m : sent)
    if (m.name == "StartDialog") keys.push_back(m.child("CallID"));
  ASSERT_EQ(keys.size(), 3u);

  sent = bus.response(keys[0], 180, "Ringing");
  EXPECT_EQ(col(call, col_state), "alerting");
  bool ringback = false;
  for (const auto& m : sent)
    ringback |= m.name == "SetDialogState" && m.child("CallID") == "h#1" &&
                m.child("PlayFile").find("ringback.wav") != std::string::npos &&
                m.child("StateCode") == "183";
  EXPECT_TRUE(ringback);
  EXPECT_EQ(col(call, col_st), "dr");

  // An error while others ring: the stage goes on.
  forget_log();
  sent = bus.response(keys[1], 486, "Busy Here");
  EXPECT_TRUE(logged_at("Hunt member returns error code[486] (3 members)", 6));
  EXPECT_TRUE(rung(sent).empty());
  EXPECT_EQ(col(call, col_ivr_state), "stage1");

  sent = bus.response(keys[2], 200, "OK");
  EXPECT_EQ(col(call, col_ivr_state), "connected");
  EXPECT_EQ(col(call, col_state), "connected");
  bool joined = false;
  for (const auto& m : sent) joined |= m.name == "ConnectCalls";
  EXPECT_TRUE(joined);
  EXPECT_EQ(ended(sent, "1487"), (lines{"201"}));

  // After the answer neither timer moves the call on.
  EXPECT_TRUE(rung(next_hunt()).empty());
  EXPECT_TRUE(rung(bus.timer("h#1", "other", "")).empty());
  EXPECT_EQ(col(call, col_ivr_state), "connected");
  EXPECT_FALSE(hunt_group(str("h#1")).on_connected(call_event()));
  EXPECT_TRUE(logged_at("Hunt: Call already connected", 3));
}

TEST_F(HuntGroup, LastLegFailingMovesOnAtOnce) {
  set_hunt(col_st1_ext, "201");
  set_hunt(col_st2_ext, "201 203");
  auto sent = dial();
  learn(sent);
  ASSERT_EQ(rung(sent), (lines{"201"}));
  std::string key;
  for (const auto& m : sent)
    if (m.name == "StartDialog") key = m.child("CallID");
  sent = bus.response(key, 486, "Busy Here");
  EXPECT_TRUE(logged_at("Hunt member returns error code[486] (1 members)", 6));
  // 201 failed in stage 1 and is rung again in stage 2.
  EXPECT_EQ(rung(sent), (lines{"201", "203"}));
  EXPECT_EQ(col(call, col_ivr_state), "stage2");
}

TEST_F(HuntGroup, NoFinalDestination) {
  set_hunt(col_st1_ext, "");
  set_hunt(col_st2_ext, "");
  set_hunt(col_st3_ext, "");
  set_hunt(col_st4_ext, " ");
  auto sent = dial();
  EXPECT_TRUE(logged_at("Hunt: Last stage, no destination", 6));
  EXPECT_EQ(sent.back().child("StateCode"), "487");
  EXPECT_EQ(sent.back().child("CallID"), "h#1");
  EXPECT_FALSE(calls.row_exists(call));
}

TEST_F(HuntGroup, BlackListedCaller) {
  int entry = adrbook.new_row(false);
  adrbook.set(entry, col_domain, str(d1, 1), false, false);
  adrbook.set(entry, col_number, str("205"), false, false);
  adrbook.set(entry, col_type, str("black"), false, false);
  auto sent = dial();
  EXPECT_TRUE(rung(sent).empty());
  EXPECT_TRUE(
      logged_at("Hunt: Caller 205 is on black list, dropping the call", 5));
  EXPECT_EQ(sent.back().child("StateCode"), "486");
  EXPECT_EQ(sent.back().child("StateReason"), "Black listed Number");
  EXPECT_FALSE(calls.row_exists(call));
}

TEST_F(HuntGroup, NightService) {
  struct {
    const char* flag;
    const char* night;
    const char* flag_state;
    bool night_on;
    const char* log;
  } cases[] = {
      {"#T", "209", "false", true, ""},
      {"150", "209", "true", true, ""},
      {"150", "209", "false", false, ""},
      {"201 #t", "204 209", "false", true, "Account 201 is not a Service Flag"},
      {"nobody #t", "204 209", "false", true,
       "Account nobody is not a Service Flag"},
      {"150 #t", "209", "false", false, ""},  // more flags than destinations
  };
  for (const auto& c : cases) {
    calls.clear();
    forget_log();
    set_hunt(col_flag, c.flag);
    set_hunt(col_night, c.night);
    srvflags.set(flag_row, col_state, str(c.flag_state), false, false);
    auto sent = dial();
    EXPECT_EQ(logged_at("Hunt group: Night service", 8), c.night_on) << c.flag;
    lines expected = c.night_on ? lines{"209"} : lines{"201", "202", "202"};
    EXPECT_EQ(rung(sent), expected) << c.flag;
    if (*c.log) EXPECT_TRUE(logged_at(c.log, 3)) << c.log;
  }
}

TEST_F(HuntGroup, GroupsNamingEachOtherEndWithLoopDetected) {
  int other_row = hunts.new_row(false);
  add_account(d1, t_hunts, "301", other_row);
  set_hunt(col_st1_ext, "301");
  set_hunt(col_st1_ext, "300", other_row);
  for (const char* max_loop : {"10", "100000"}) {
    calls.clear();
    set_setting(setting_max_loop, str(max_loop), false);
    auto sent = dial();
    EXPECT_TRUE(rung(sent).empty()) << max_loop;
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().child("StateCode"), "482") << max_loop;
    EXPECT_EQ(sent.back().child("StateReason"), "Loop Detected");
    EXPECT_FALSE(calls.row_exists(call));
  }
}

TEST_F(HuntGroup, FromRuleOfTheGroup) {
  set_hunt(col_from_header, "$g: $f");
  set_hunt(col_display, "Sales");
  auto sent = dial();
  for (const auto& m : sent)
    if (m.name == "StartDialog")
      EXPECT_EQ(m.child("From"), "\"Sales: 205\" <sip:205@d1.example>;tag=f1");
}

}  // namespace
