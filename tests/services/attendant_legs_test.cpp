// The attendant's call after the hand-over, driven at the bus: the core's
// events (responses of the legs, end of playback, keys, timers, hang-up)
// built by the core's own builders and handed to the application's
// handlers; the commands that go back read in order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../callcontrol/leg_fixture.h"
#include "bus/dispatch.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/incoming_call_messages.h"
#include "config/schema.h"
#include "features/entries.h"
#include "services/attendant.h"
#include "services/entries.h"

namespace {

using lines = std::vector<std::string>;

const char* const caller_key = "a@h#1";

struct attendant_legs : leg_fixture {
  soap_route saved[ctrl_soap_route_count];

  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    std::memcpy(saved, ctrl_soap_routes, sizeof saved);
    set_dialog_event_handlers();
    set_incoming_call_handlers();
    // No callback offers, no mailbox unless a case turns it on: the
    // treatments then end a plain call with their code.
    domains.set(d1, col_camp_enabled, str::f, true, false);
    set_extension(ext[2], col_mb_enable, "false");
  }
  void TearDown() override {
    std::memcpy(ctrl_soap_routes, saved, sizeof saved);
    leg_fixture::TearDown();
  }

  // 201's call to 202 as the hand-over leaves it: the attendant state,
  // the target 202 and the caller's extension.
  int caller_row = 0;
  int attendant_call(const char* attendant_state, int account = 0) {
    caller_row = leg(caller_key, "", ext[1], d1);
    calls.set(caller_row, col_type, str("attendant"), false, false);
    if (account)
      calls.set(caller_row, col_ivr_user, str(account, 1), false, false);
    calls.set(caller_row, col_from, str("<sip:201@d1.example>;tag=f1"), false,
              false);
    calls.set(caller_row, col_to, str("<sip:202@d1.example>"), false, false);
    calls.set(caller_row, col_lang, str("en"), false, false);
    calls.set(caller_row, col_state, str("alerting"), false, false);
    calls.set(caller_row, col_ivr_state, str(attendant_state), false, false);
    calls.set(caller_row, col_ivr_var1, str::format("%d ", ext[2]), false,
              false);
    return caller_row;
  }
  // A leg ringing 202 for the caller.
  int ring_leg(const char* key) {
    int row = leg(key, caller_key, ext[2], d1);
    calls.set(row, col_lang, str("en"), false, false);
    return row;
  }

  // The commands as "Name a=1 b=2", only those of the names given.
  static lines text(const std::vector<bus_command>& sent,
                    const std::set<std::string>& names) {
    lines out;
    for (const bus_command& m : sent) {
      if (!names.empty() && !names.count(m.name)) continue;
      std::string line = m.name;
      for (const auto& c : m.children) line += " " + c.first + "=" + c.second;
      out.push_back(line);
    }
    return out;
  }
  // What the attendant sends for its call, without call control's music
  // and lamps.
  static lines own(const std::vector<bus_command>& sent) {
    return text(sent,
                {"SetDialogTimeout", "ClearDialogTimeout", "SetDialogState",
                 "StartDialog", "DeleteFile", "ConnectCalls", "FaxDetection"});
  }
  // The SetDialogState that ended the leg with the code and reason.
  static bool ended(const std::vector<bus_command>& sent, const char* key,
                    int code, const char* reason) {
    for (const bus_command& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == key &&
          m.child("StateCode") == std::to_string(code) &&
          m.child("StateReason") == reason && m.child("PlayFile").empty())
        return true;
    return false;
  }
  static std::string played(const std::string& key, const std::string& file,
                            bool dtmf = true) {
    return "SetDialogState CallID=" + key + " PlayFile=" + file +
           " PlayLoop=false PlayAlert=true ConfDest= AnalyseDTMF=" +
           (dtmf ? "true" : "false") + " StateCode=200 StateReason=Ok";
  }
  std::string state() { return col(caller_row, col_ivr_state); }

  // The treatments, by what they do with the plain call set up here (no
  // camping; the mailbox only where a case turns it on).
  bool busy_treated(const std::vector<bus_command>& sent) {
    return ended(sent, caller_key, 486, "Busy Here");
  }
  bool unavailable_treated(const std::vector<bus_command>& sent) {
    return ended(sent, caller_key, 480, "Temporarily Unavailable") ||
           to_mailbox("unavailable");
  }
  bool neither_treated(const std::vector<bus_command>& sent) {
    return !ended(sent, caller_key, 486, "Busy Here") &&
           !ended(sent, caller_key, 480, "Temporarily Unavailable") &&
           stand_ins("set_diversion").empty();
  }
  // The call went to 202's mailbox with the reason.
  bool to_mailbox(const std::string& reason) {
    return stand_ins("set_diversion") ==
           lines{"set_diversion: " + std::to_string(caller_row) + " " +
                 std::to_string(ext[2]) + " " + reason};
  }
  bool redirected(const std::string& number) {
    return logged("Attendant: Redirect to " + number) ||
           logged("Attendant: Redirecting to external number " + number);
  }
  bool missed_call_reported() {
    return stand_ins("send_missed_call_email") ==
           lines{"send_missed_call_email: " + std::to_string(ext[2]) + " " +
                 std::to_string(caller_row)};
  }
};

// 201 calls 202 with two registrations: the first 180 starts the ringback,
// the second only cancels the hang-up timer again, the first 200 ends the
// other fork as completed elsewhere and joins the pair, and 201's hang-up
// writes the one record.
TEST_F(attendant_legs, the_plain_call_from_the_first_ringing_on) {
  attendant_call("noise");
  calls.set(caller_row, col_state, str("idle"), false, false);
  ring_leg("l1@h#2");
  ring_leg("l2@h#3");

  auto sent = bus.response("l1@h#2", 180, "Ringing");
  EXPECT_EQ(own(sent),
            (lines{"SetDialogTimeout CallID=a@h#1 Arg1=timeout Arg2=",
                   "SetDialogTimeout CallID=a@h#1 Arg1=press Arg2=",
                   "SetDialogState CallID=a@h#1 "
                   "PlayFile=audio_en/ringback.wav PlayLoop=true "
                   "PlayAlert=false ConfDest= AnalyseDTMF=true "
                   "StateCode=183 StateReason=Ringing"}));
  EXPECT_EQ(state(), "ringing");
  EXPECT_EQ(col(caller_row, col_state), "alerting");
  EXPECT_EQ(col(caller_row, col_st), "dr");

  sent = bus.response("l2@h#3", 180, "Ringing");
  EXPECT_EQ(own(sent),
            lines{"SetDialogTimeout CallID=a@h#1 Arg1=timeout Arg2="});
  EXPECT_EQ(state(), "ringing");

  sent = bus.response("l1@h#2", 200, "OK");
  lines commands = own(sent);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], "ClearDialogTimeout CallID=a@h#1");
  EXPECT_TRUE(ended(sent, "l2@h#3", 1487, "Request Terminated"));
  EXPECT_EQ(text(sent, {"ConnectCalls"}),
            lines{"ConnectCalls CallID=l1@h#2 CallID=a@h#1"});
  EXPECT_EQ(calls.find(col_id, str("l2@h#3")), 0);
  EXPECT_EQ(state(), "connected");
  EXPECT_EQ(col(caller_row, col_state), "connected");
  EXPECT_EQ(col(caller_row, col_st), "dt");

  int records = written_records;
  sent = bus.hangup(caller_key);
  EXPECT_EQ(written_records, records + 1);
  EXPECT_EQ(calls.find(col_id, str(caller_key)), 0);
  EXPECT_EQ(calls.find(col_id, str("l1@h#2")), 0);
  EXPECT_FALSE(missed_call_reported());
}

// Ringing changes the attendant state only from "noise"; the call is set
// alerting whenever it is not active yet.
TEST_F(attendant_legs, ringing_in_other_states) {
  struct {
    const char* attendant_state;
    const char* call_state;
    const char* call_state_after;
  } cases[] = {
      {"ringing", "idle", "alerting"},    {"ask3", "idle", "alerting"},
      {"ask3", "connected", "connected"}, {"noise", "holding", "holding"},
      {"welcome", "park", "park"},
  };
  for (const auto& c : cases) {
    calls.clear();
    attendant_call(c.attendant_state);
    calls.set(caller_row, col_state, str(c.call_state), false, false);
    ring_leg("l1@h#2");
    auto sent = bus.response("l1@h#2", 183, "Session Progress");
    lines commands = own(sent);
    ASSERT_FALSE(commands.empty()) << c.attendant_state;
    EXPECT_EQ(commands[0], "SetDialogTimeout CallID=a@h#1 Arg1=timeout Arg2=");
    std::string after = std::string(c.attendant_state) == "noise"
                            ? "ringing"
                            : c.attendant_state;
    EXPECT_EQ(state(), after) << c.attendant_state;
    EXPECT_EQ(col(caller_row, col_state), c.call_state_after)
        << c.attendant_state << " " << c.call_state;
    if (after != "ringing" || std::string(c.attendant_state) == "ringing")
      EXPECT_EQ(commands.size(), 1u) << c.attendant_state;
  }
}

// A hang-up while the phones still ring tells the dialled account it
// missed the call; one after the answer does not.
TEST_F(attendant_legs, missed_call_notice_by_state) {
  struct {
    const char* attendant_state;
    bool missed;
  } cases[] = {
      {"noise", true},      {"ringing", true}, {"redirecting", true},
      {"connected", false}, {"busy", false},   {"ask_extension", false},
  };
  for (const auto& c : cases) {
    calls.clear();
    forget_log();
    attendant_call(c.attendant_state);
    ring_leg("l1@h#2");
    auto sent = bus.hangup(caller_key);
    EXPECT_EQ(missed_call_reported(), c.missed) << c.attendant_state;
    EXPECT_TRUE(ended(sent, "l1@h#2", 487, "Request Terminated"))
        << c.attendant_state;
    EXPECT_EQ(calls.find(col_id, str(caller_key)), 0);
  }
}

// Failures of the legs: only the last one counts, by its code; a
// redirection names the target's own mailbox, the mailbox code, another
// number of the domain or another domain.
TEST_F(attendant_legs, one_leg_failing_while_another_rings_changes_nothing) {
  attendant_call("ringing");
  ring_leg("l1@h#2");
  ring_leg("l2@h#3");
  auto sent = bus.response("l1@h#2", 486, "Busy Here");
  EXPECT_TRUE(neither_treated(sent));
  EXPECT_TRUE(text(sent, {"ClearDialogTimeout"}).empty());
  EXPECT_TRUE(ended(sent, "l1@h#2", 487, "Request Terminated"));
  EXPECT_EQ(calls.find(col_id, str("l1@h#2")), 0);
  EXPECT_EQ(state(), "ringing");

  // The last leg's 480 decides: unavailable, not busy.
  sent = bus.response("l2@h#3", 480, "Temporarily Unavailable");
  EXPECT_EQ(text(sent, {"ClearDialogTimeout"}).at(0),
            "ClearDialogTimeout CallID=a@h#1");
  EXPECT_TRUE(unavailable_treated(sent));
}

TEST_F(attendant_legs, the_last_leg_failing) {
  struct {
    const char* name;
    int code;
    const char* contact;  // Redirect of the response
    bool mailbox;         // 202's mailbox
    const char* outcome;  // busy, unavailable, mailbox, redirect
  } cases[] = {
      {"busy", 486, "", false, "busy"},
      {"declined", 603, "", false, "unavailable"},
      {"not found", 404, "", true, "unavailable"},
      {"redirect without contact", 302, "", true, "unavailable"},
      {"busy with contact", 486, "<sip:203@d1.example>", false, "busy"},
      {"to the own mailbox", 302, "<sip:202@d1.example>", true, "mailbox"},
      {"to itself without mailbox", 302, "<sip:202@d1.example>", false,
       "myself"},
      {"to the mailbox code", 302, "<sip:8500@d1.example>", true, "mailbox"},
      {"to the mailbox code without mailbox", 302, "<sip:8500@d1.example>",
       false, "redirect 8500"},
      {"to another number", 302, "Bob <sip:203@d1.example>;q=1", true,
       "redirect 203"},
      {"to an outside number", 301, "<sip:+12125550100@d1.example>", true,
       "redirect +12125550100"},
      {"into another domain", 302, "<sip:202@d2.example>", true, "unavailable"},
      {"into an unknown host", 302, "<sip:202@elsewhere.example>", true,
       "unavailable"},
  };
  domains.set(d1, col_code_govm, str("8500"), true, false);
  for (const auto& c : cases) {
    calls.clear();
    forget_log();
    set_extension(ext[2], col_mb_enable, c.mailbox ? "true" : "false");
    attendant_call("ringing");
    ring_leg("l1@h#2");
    auto sent = bus.response("l1@h#2", c.code, "Failed", c.contact);
    EXPECT_EQ(text(sent, {"ClearDialogTimeout"}).at(0),
              "ClearDialogTimeout CallID=a@h#1")
        << c.name;
    std::string outcome = c.outcome;
    if (outcome == "busy")
      EXPECT_TRUE(busy_treated(sent)) << c.name;
    else if (outcome == "unavailable")
      EXPECT_TRUE(unavailable_treated(sent)) << c.name;
    else if (outcome == "mailbox")
      EXPECT_TRUE(to_mailbox("user-busy")) << c.name;
    else if (outcome == "myself")
      EXPECT_TRUE(logged_at("Cannot redirect to myself", 3) &&
                  unavailable_treated(sent))
          << c.name;
    else
      EXPECT_TRUE(redirected(outcome.substr(9))) << c.name;
    if (outcome != "busy") EXPECT_FALSE(busy_treated(sent)) << c.name;
    if (outcome != "mailbox") EXPECT_FALSE(to_mailbox("user-busy")) << c.name;
  }
}

// A trunk leg whose trunk allows no failover is the last leg like any
// other.
TEST_F(attendant_legs, a_failed_trunk_leg_without_failover) {
  attendant_call("ringing");
  int trunk_leg = ring_leg("t1@h#2");
  calls.set(trunk_leg, col_trunk, str(t1, 1), false, false);
  auto sent = bus.response("t1@h#2", 503, "Service Unavailable");
  EXPECT_TRUE(stand_ins("extcall::start").empty());
  EXPECT_TRUE(unavailable_treated(sent));
}

// What each of the attendant's timers does when it runs out, for 201's
// call to 202 with one leg still ringing.
TEST_F(attendant_legs, timer_expiry) {
  struct timer_case {
    const char* name;
    const char* argument;
    std::function<void()> prepare;
    bool legs_end;
    std::function<bool(const std::vector<bus_command>&)> outcome;
  };
  auto nothing_else = [this](const std::vector<bus_command>& sent) {
    return own(sent).empty() && stand_ins().empty();
  };
  auto cfn = [this](const char* target) {
    return [this, target] { set_extension(ext[2], col_cfn, target); };
  };
  auto mailbox_on = [this] { set_extension(ext[2], col_mb_enable, "true"); };
  auto gave_up = [](const std::vector<bus_command>& sent) {
    return ended(sent, caller_key, 408, "Request Timeout");
  };
  const timer_case cases[] = {
      {"press", "#", [] {}, false,
       // The key of the timer: while ringing it only clears the call's
       // timers, and the legs go on.
       [](const std::vector<bus_command>& sent) {
         return !sent.empty() && sent[0].name == "ClearDialogTimeout" &&
                sent[0].child("CallID") == caller_key;
       }},
      {"timeout", "", [] {}, true,
       [this](const std::vector<bus_command>& sent) {
         return ended(sent, caller_key, 487, "Request Terminated") &&
                calls.find(col_id, str(caller_key)) == 0;
       }},
      {"cell", "", [this] { set_extension(ext[2], col_cell, "+12125550100"); },
       false,
       [this](const std::vector<bus_command>&) {
         for (const std::string& l : stand_ins())
           if ((l.rfind("attendant::call_cell:", 0) == 0 ||
                l.rfind("extcall::start:", 0) == 0) &&
               l.find("+12125550100") != std::string::npos)
             return true;
         return false;
       }},
      {"cell", "", [] {}, false, nothing_else},
      {"extension", "", cfn("(203)"), true,
       [this](const std::vector<bus_command>&) { return redirected("203"); }},
      {"extension", "", [] {}, false, nothing_else},
      {"noanswer", "", cfn("203"), true,
       [this](const std::vector<bus_command>&) { return redirected("203"); }},
      {"noanswer", "", [] {}, true, gave_up},
      {"mailbox", "", mailbox_on, true,
       [this](const std::vector<bus_command>&) {
         return to_mailbox("no-answer");
       }},
      // No callback and no mailbox: what "noanswer" would have done.
      {"mailbox", "", cfn("203"), true,
       [this](const std::vector<bus_command>&) { return redirected("203"); }},
      {"mailbox", "", [] {}, true, gave_up},
      {"unknown", "x", [] {}, false, nothing_else},
  };
  for (const timer_case& c : cases) {
    calls.clear();
    set_extension(ext[2], col_cfn, "");
    set_extension(ext[2], col_cell, "");
    set_extension(ext[2], col_mb_enable, "false");
    c.prepare();
    attendant_call("ringing");
    ring_leg("l1@h#2");
    forget_log();
    auto sent = bus.timer(caller_key, c.name, c.argument);
    std::string what = std::string(c.name) + " " + c.argument;
    EXPECT_TRUE(
        logged_at("Attendant: Timeout (" + std::string(c.name) + ")", 8))
        << what;
    EXPECT_EQ(ended(sent, "l1@h#2", 487, "Request Terminated"), c.legs_end)
        << what;
    EXPECT_EQ(calls.find(col_id, str("l1@h#2")) == 0, c.legs_end) << what;
    EXPECT_TRUE(c.outcome(sent)) << what;
  }
}

// The operator timer of an attendant call: the legs end, fax detection
// goes off and the call is routed to the operator's first word.
TEST_F(attendant_legs, the_operator_timer) {
  attendants.set(attendant_row, col_operator, str("205 204"), true, false);
  attendant_call("ask_extension", attendant_account);
  calls.set(caller_row, col_to, str("<sip:100@d1.example>"), true, false);
  ring_leg("l1@h#2");
  auto sent = bus.timer(caller_key, "operator", "");
  EXPECT_TRUE(ended(sent, "l1@h#2", 487, "Request Terminated"));
  lines commands = text(sent, {"FaxDetection", "SetMohFile"});
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], "FaxDetection CallID=a@h#1 Fax=false");
  EXPECT_EQ(commands[1],
            "SetMohFile CallID=a@h#1 MOHFile= MOHDestination=0 MOHDelta=-4");
  auto started = stand_ins("attendant::start");
  if (!started.empty())
    EXPECT_EQ(started, lines{"attendant::start: a@h#1 " +
                             std::to_string(ext[5]) + " 0"});
}

// Events of a leg whose row is gone change nothing; a join is allowed.
TEST_F(attendant_legs, events_of_a_leg_without_row) {
  attendant_call("ask4");
  ring_leg("l1@h#2");
  calls.set(caller_row, col_ivr_var2, str("recordings/anonymous1.wav"), true,
            false);
  call_event gone;
  gone.call_id = str("gone@h#9");
  gone.code = 200;
  {
    attendant a{str(caller_key)};
    EXPECT_TRUE(a.on_leg_connected(gone));
    a.on_response(486, gone, str::null);
    a.on_leg_media_end(gone.call_id);
    a.on_called_dtmf(gone.call_id, str("1"));
  }
  // Only the timers were cancelled: the caller stays screened.
  EXPECT_EQ(own(bus.drain()), lines{"ClearDialogTimeout CallID=a@h#1"});
  EXPECT_EQ(state(), "ask4");
  EXPECT_EQ(col(caller_row, col_ivr_var2), "recordings/anonymous1.wav");
  EXPECT_NE(calls.find(col_id, str("l1@h#2")), 0);
}

// Screening: the answering leg of three hears who calls and the options
// in a loop, the others end as completed elsewhere; its keys decide.
struct screening : attendant_legs {
  void SetUp() override {
    attendant_legs::SetUp();
    make_call();
  }
  void make_call() {
    attendant_call("ask3");
    calls.set(caller_row, col_ivr_var2, str("recordings/anonymous7.wav"), false,
              false);
    ring_leg("l1@h#2");
    ring_leg("l2@h#3");
    ring_leg("l3@h#4");
  }
  std::vector<bus_command> answer() {
    return bus.response("l2@h#3", 200, "OK");
  }
};

TEST_F(screening, the_answering_leg_hears_the_announcement_in_a_loop) {
  auto sent = answer();
  EXPECT_EQ(own(sent).at(0), "ClearDialogTimeout CallID=a@h#1");
  EXPECT_EQ(calls.find(col_id, str("l1@h#2")), 0);
  EXPECT_EQ(calls.find(col_id, str("l3@h#4")), 0);
  EXPECT_TRUE(text(sent, {"ConnectCalls"}).empty());
  const std::string elsewhere =
      " PlayFile= PlayLoop=false PlayAlert=false ConfDest= AnalyseDTMF=false "
      "StateCode=1487 StateReason=Request Terminated";
  EXPECT_EQ(text(sent, {"SetDialogState"}),
            (lines{"SetDialogState CallID=l1@h#2" + elsewhere,
                   "SetDialogState CallID=l3@h#4" + elsewhere,
                   played("l2@h#3", "audio_en/aa_incoming_anonymous.wav"),
                   "SetDialogState CallID=a@h#1 "
                   "PlayFile=audio_en/pb_hold.wav space50 PlayLoop=false "
                   "PlayAlert=true ConfDest= AnalyseDTMF=true StateCode=200 "
                   "StateReason=Ringing"}));
  int answering = calls.find(col_id, str("l2@h#3"));
  EXPECT_EQ(col(answering, col_ivr_files),
            "recordings/anonymous7.wav $a/aa_trying_to_reach.wav "
            "$a/aa_incoming_options.wav space50");
  EXPECT_EQ(state(), "ask4");

  // Each end of playback plays the next item; then the list again.
  const char* next[] = {
      "recordings/anonymous7.wav",          "audio_en/aa_trying_to_reach.wav",
      "audio_en/aa_incoming_options.wav",   "space50",
      "audio_en/aa_incoming_anonymous.wav", "recordings/anonymous7.wav"};
  for (const char* file : next)
    EXPECT_EQ(text(bus.media_end("l2@h#3"), {"SetDialogState"}),
              lines{played("l2@h#3", file)});
  EXPECT_EQ(state(), "ask4");
}

TEST_F(screening, keys_of_the_called_party) {
  struct {
    const char* key;
    bool mailbox;
    const char* outcome;  // connected, mailbox, busy, nothing
  } cases[] = {
      {"1", false, "connected"}, {"2", true, "mailbox"},
      {"2", false, "nothing"},   {"3", false, "busy"},
      {"5", true, "nothing"},    {"#", true, "nothing"},
  };
  for (const auto& c : cases) {
    calls.clear();
    forget_log();
    bus.clear();
    make_call();
    set_extension(ext[2], col_mb_enable, c.mailbox ? "true" : "false");
    answer();
    auto sent = bus.dtmf("l2@h#3", c.key);
    std::string outcome = c.outcome;
    lines deleted = text(sent, {"DeleteFile"});
    if (outcome == "nothing") {
      EXPECT_TRUE(deleted.empty()) << c.key;
      EXPECT_EQ(state(), "ask4") << c.key;
      EXPECT_EQ(col(caller_row, col_ivr_var2), "recordings/anonymous7.wav");
      continue;
    }
    EXPECT_EQ(deleted, lines{"DeleteFile Name=recordings/anonymous7.wav"})
        << c.key;
    if (outcome == "connected") {
      EXPECT_EQ(text(sent, {"ConnectCalls"}),
                lines{"ConnectCalls CallID=l2@h#3 CallID=a@h#1"});
      EXPECT_EQ(state(), "connected");
      EXPECT_EQ(col(caller_row, col_state), "connected");
      EXPECT_EQ(col(caller_row, col_type), "attendant");
      EXPECT_EQ(col(caller_row, col_ivr_var2), "");
    } else {
      // The called party's leg ends: its hang-up must not end the caller.
      EXPECT_TRUE(ended(sent, "l2@h#3", 487, "Request Terminated")) << c.key;
      if (outcome == "mailbox")
        EXPECT_TRUE(to_mailbox("deflection")) << c.key;
      else
        EXPECT_TRUE(busy_treated(sent)) << c.key;
    }
  }
}

TEST_F(screening, a_key_text_of_two_characters_is_only_logged) {
  answer();
  auto sent = bus.dtmf("l2@h#3", "12");
  EXPECT_TRUE(logged_at("Attendant: Received unknown DTMF 12", 0));
  EXPECT_TRUE(own(sent).empty());
  EXPECT_EQ(state(), "ask4");
}

TEST_F(screening, the_callers_hang_up_deletes_the_recorded_name) {
  answer();
  auto sent = bus.hangup(caller_key);
  EXPECT_EQ(text(sent, {"DeleteFile"}),
            lines{"DeleteFile Name=recordings/anonymous7.wav"});
  EXPECT_TRUE(ended(sent, "l2@h#3", 487, "Request Terminated"));
  EXPECT_FALSE(missed_call_reported());
}

// Timers that depend on who calls: the caller's own extension is no
// forward target, and an internal caller may camp.
TEST_F(attendant_legs, timers_that_know_the_caller) {
  struct {
    const char* name;
    const char* cfn;
    const char* camp;  // the domain's camp_enabled
    bool legs_end;
    const char* attendant_state;  // after the timer
  } cases[] = {
      // A cfn target naming the caller keeps the phones ringing.
      {"extension", "201", "false", false, "ringing"},
      {"noanswer", "", "", true, "ask_cb2"},
      {"noanswer", "201", "false", true, ""},
      {"mailbox", "", "true", true, "ask_cb2"},
  };
  for (const auto& c : cases) {
    calls.clear();
    forget_log();
    set_extension(ext[2], col_cfn, c.cfn);
    domains.set(d1, col_camp_enabled, str(c.camp), true, false);
    attendant_call("ringing");
    ring_leg("l1@h#2");
    auto sent = bus.timer(caller_key, c.name, "");
    EXPECT_EQ(calls.find(col_id, str("l1@h#2")) == 0, c.legs_end) << c.name;
    if (*c.attendant_state) {
      EXPECT_EQ(state(), c.attendant_state) << c.name << " " << c.cfn;
    } else {
      // The caller's own extension is no forward target: 408.
      EXPECT_TRUE(ended(sent, caller_key, 408, "Request Timeout")) << c.name;
    }
    if (std::string(c.attendant_state) == "ask_cb2")
      EXPECT_EQ(col(caller_row, col_state), "connected") << c.name;
  }
}

// The failing leg still has its row when the last leg fails: the target
// counts as being in a call, so an internal caller is offered a callback.
TEST_F(attendant_legs, a_busy_last_leg_offers_the_internal_caller_a_callback) {
  domains.set(d1, col_camp_enabled, str::null, true, false);
  attendant_call("ringing");
  ring_leg("l1@h#2");
  auto sent = bus.response("l1@h#2", 486, "Busy Here");
  EXPECT_EQ(state(), "ask_cb");
  EXPECT_EQ(col(caller_row, col_state), "connected");
  EXPECT_FALSE(ended(sent, caller_key, 486, "Busy Here"));
}

// A redirection to the dialled account itself without its mailbox falls
// back to the unavailable treatment.
TEST_F(attendant_legs, a_redirection_to_the_dialled_account_itself) {
  attendant_call("ringing");
  ring_leg("l1@h#2");
  auto sent = bus.response("l1@h#2", 302, "Moved", "<sip:202@d1.example>");
  EXPECT_TRUE(logged_at("Cannot redirect to myself", 3));
  EXPECT_TRUE(ended(sent, caller_key, 480, "Temporarily Unavailable"));
}

}  // namespace
