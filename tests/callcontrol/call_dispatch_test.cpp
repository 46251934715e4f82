// Dispatch of the core's leg events: which service entry runs for each call
// type and event (seen through the stand-in lines of service_stand_ins.h and
// of the other tables' defaults), the
// fallbacks of calls without a service on the wire, and the decisions the
// handlers carry themselves.
#include <map>

#include "call_fixture.h"
#include "callcontrol/call_events.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"

namespace {

using lines = std::vector<std::string>;

struct CallDispatch : call_fixture {
  int domain = 0;
  void SetUp() override {
    call_fixture::SetUp();
    domain = add_domain("example.org");
  }
  // The lines of the services' operations.
  lines service_lines() {
    lines out;
    for (const std::string& l : log_lines())
      for (const char* prefix :
           {"Stand-in attendant::", "Stand-in extcall::",
            "Stand-in hunt_group::", "Stand-in acd::", "Stand-in paging::",
            "Stand-in caller::", "Stand-in conference::", "Stand-in ivr_node::",
            "Stand-in service_flag_call::", "Stand-in starcode_call::",
            "Stand-in mailbox::", "Stand-in park_reminder: ",
            "Stand-in start_call_recording: ",
            "Stand-in new_recording_message: ", "Hangup reason: "})
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  static call_event response(const char* key, int code, const char* reason) {
    call_event e;
    e.call_id = str(key);
    e.code = code;
    e.explanation = str(reason);
    return e;
  }
  static dtmf_info digit(const char* key, const char* d) {
    dtmf_info info;
    info.call_id = str(key);
    info.dtmf = str(d);
    return info;
  }
  static timeout_info timer(const char* key, const char* name,
                            const char* argument) {
    timeout_info info;
    info.call_id = str(key);
    info.timer_name = str(name);
    info.timer_text = str(argument);
    return info;
  }
  static hold_info hold(const char* key, const char* direction) {
    hold_info info;
    info.call_id = str(key);
    info.state = str(direction);
    return info;
  }
};

// One table over type and event. The call is a primary p#1 of the type with
// one secondary leg l#2; responses and the hang-up come from l#2, the end of
// playback, DTMF and the timer from p#1 itself. "|" separates lines; the
// rest of each call's handling is the business of the tests below.
TEST_F(CallDispatch, TableOfTypesAndEvents) {
  enum { ringing, answered, failed, hangup, eof, dtmf, timeout, events };
  const char* event_names[] = {"180", "200",  "486",  "hangup",
                               "eof", "dtmf", "timer"};
  std::map<std::string, std::vector<std::string>> table = {
      {"attendant",
       {"Stand-in attendant::on_ringing: p#1 l#2 180",
        "Stand-in attendant::on_leg_connected: p#1 l#2 200",
        "Stand-in attendant::on_response: p#1 486 l#2",
        "Stand-in attendant::on_hangup: p#1",
        "Stand-in attendant::on_media_end: p#1",
        "Stand-in attendant::on_dtmf: p#1 5",
        "Stand-in attendant::on_timeout: p#1 t1 a1"}},
      // The external-call service's own handling is tested with it; a
      // state-less call shows only its unknown timers.
      {"extcall", {"", "", "", "", "", "", "Hangup reason: t1"}},
      {"hunt",
       {"Stand-in hunt_group::on_ringing: p#1 l#2 180",
        "Stand-in hunt_group::on_connected: p#1 l#2 200",
        "Stand-in hunt_group::on_error: p#1 486 l#2", "",
        "Stand-in hunt_group::on_media_end: p#1",
        "Stand-in hunt_group::on_dtmf: p#1 5",
        "Stand-in hunt_group::on_timeout: p#1 t1"}},
      {"acd",
       {"Stand-in acd::on_ringing: p#1 l#2 180",
        "Stand-in acd::on_connected: p#1 l#2 200",
        "Stand-in acd::on_error: p#1 486 l#2",
        "Stand-in acd::on_hangup: p#1|Stand-in acd::not_connected: p#1",
        "Stand-in acd::on_media_end: p#1", "Stand-in acd::on_dtmf: p#1 5",
        "Stand-in acd::on_timeout: p#1 t1"}},
      {"hoot",
       {"Stand-in paging::on_ringing: p#1 l#2 180",
        "Stand-in paging::on_connected: p#1 l#2 200",
        "Stand-in paging::on_error: p#1 486 l#2",
        "Stand-in paging::on_hangup: p#1", "", "", ""}},
      {"caller",
       {"", "Stand-in caller::on_response: p#1 l#2 200",
        "Stand-in caller::on_reject: p#1 486 l#2 ", "",
        "Stand-in caller::on_media_end: p#1", "Stand-in caller::on_dtmf: p#1 5",
        "Stand-in caller::on_timeout: p#1"}},
      {"conference",
       {"", "", "", "Stand-in conference::on_hangup: p#1",
        "Stand-in conference::on_media_end: p#1",
        "Stand-in conference::on_dtmf: p#1 5", ""}},
      {"mailbox",
       {"", "", "", "Stand-in mailbox::on_hangup: p#1",
        "Stand-in mailbox::on_media_end: p#1",
        "Stand-in mailbox::on_dtmf: p#1 5",
        "Stand-in mailbox::on_timeout: p#1 t1"}},
      {"starcode",
       {"", "", "", "", "Stand-in starcode_call::on_media_end: p#1",
        "Stand-in starcode_call::on_dtmf: p#1 5", ""}},
      {"srvflag",
       {"", "", "", "", "Stand-in service_flag_call::on_media_end: p#1",
        "Stand-in service_flag_call::on_dtmf: p#1 5", ""}},
      {"ivrnode",
       {"", "", "", "", "Stand-in ivr_node::on_media_end: p#1",
        "Stand-in ivr_node::on_dtmf: p#1 5",
        "Stand-in ivr_node::on_timeout: p#1 t1 a1"}},
      {"unknown", {"", "", "", "", "", "", ""}},
  };
  for (const auto& [type, row] : table) {
    for (int event = 0; event < events; ++event) {
      calls.clear();
      add_call("p#1", {{&col_type, type.c_str()}});
      add_call("l#2", {{&col_reference, "p#1"}});
      clear_log();
      switch (event) {
        case ringing: {
          call_event e = response("l#2", 180, "Ringing");
          e.has_sdp = true;
          handle_call_response(e);
          break;
        }
        case answered: handle_call_response(response("l#2", 200, "OK")); break;
        case failed:
          handle_call_response(response("l#2", 486, "Busy Here"));
          break;
        case hangup: handle_hangup(str("l#2")); break;
        case eof: handle_media_eof(str("p#1")); break;
        case dtmf: handle_dtmf(digit("p#1", "5")); break;
        case timeout: handle_timeout(timer("p#1", "t1", "a1")); break;
      }
      lines expected;
      std::string cell = row[event];
      for (size_t at = 0; !cell.empty();) {
        size_t bar = cell.find('|', at);
        expected.push_back(cell.substr(at, bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
      }
      lines seen;
      for (const std::string& l : service_lines())
        if (l.rfind("Stand-in start_call_recording: ", 0) != 0)
          seen.push_back(l);
      EXPECT_EQ(seen, expected) << type << " " << event_names[event];
    }
  }
}

// A call without a service: ringback to the caller, a plain join, and the
// failure passed on once no other leg is trying.
TEST_F(CallDispatch, CallsWithoutAServiceOnTheWire) {
  int primary = add_call("p#1");
  int leg = add_call("l#2", {{&col_reference, "p#1"}, {&col_type, "x"}});
  handle_call_response(response("l#2", 180, "Ringing"));
  EXPECT_EQ(commands(), (lines{music_off("p#1"),
                               dialog_state("p#1", 183, "Ringing", true,
                                            "audio_en/ringback.wav", true)}));
  EXPECT_EQ(get(primary, col_state), "alerting");

  // Credit enough for the call: the answer debits the cost so far and the
  // first period and arms the next.
  static std::vector<std::string> debits;
  debits.clear();
  call_records.credit_sufficient = [](int, const str&) { return true; };
  call_records.decimal_add = [](const str&, const str&) { return str("0.40"); };
  call_records.credit_debit = [](int account, const str& amount) {
    debits.push_back(std::to_string(account) + " " + text(amount));
  };
  calls.set(leg, col_rc, str("7"), false, false);
  calls.set(leg, col_rp, str("0.10"), false, false);
  calls.set(leg, col_rd, str("60"), false, false);
  calls.set(leg, col_cost, str("0.30"), false, false);
  calls.set(leg, col_rf, str("+49"), false, false);
  clear_log();
  handle_call_response(response("l#2", 200, "OK"));
  EXPECT_EQ(commands(),
            (lines{music_off("p#1"), "ClearDialogTimeout CallID=p#1",
                   music_off("l#2"), music_off("p#1"), answer("l#2"),
                   answer("p#1"), connect("l#2", "p#1"),
                   "SetDialogTimeout CallID=p#1 Arg1=tocrg Arg2= "
                   "Expires=60000"}));
  EXPECT_EQ(get(primary, col_state), "connected");
  for (const str* column : {&col_rc, &col_rp, &col_rd, &col_rf})
    EXPECT_EQ(get(primary, *column), get(leg, *column)) << text(*column);
  // The leg takes the call's type (none) and gives up its own.
  EXPECT_EQ(get(leg, col_type), "");
  EXPECT_EQ(debits, (lines{"7 0.30", "7 0.10"}));
  EXPECT_EQ(get(primary, col_cost), "0.40");
}

TEST_F(CallDispatch, FailureWithTheLastLegEndsTheCaller) {
  int primary = add_call("p#1");
  int first = add_call("l#2", {{&col_reference, "p#1"}});
  int second = add_call("l#3", {{&col_reference, "p#1"}});
  handle_call_response(response("l#2", 486, "Busy Here"));
  // Another leg is still trying: only the failed leg ends.
  EXPECT_EQ(commands(), lines{dialog_state("l#2", 487, "Request Terminated")});
  EXPECT_FALSE(calls.row_exists(first));
  EXPECT_TRUE(calls.row_exists(primary));

  handle_call_response(response("l#3", 486, "Busy Here"));
  EXPECT_EQ(commands(),
            (lines{dialog_state("p#1", 486, "Busy Here", true),
                   dialog_state("p#1", 486, "Busy Here"),
                   dialog_state("l#3", 487, "Request Terminated")}));
  EXPECT_FALSE(calls.row_exists(primary));
  EXPECT_FALSE(calls.row_exists(second));
}

TEST_F(CallDispatch, ResponsesThatCountForNothing) {
  int primary = add_call("p#1", {{&col_state, "idle"}});
  int orphan = add_call("o#3", {{&col_reference, "gone#9"}});
  add_call("l#2", {{&col_reference, "p#1"}});
  for (int code : {100, 179}) handle_call_response(response("l#2", code, ""));
  handle_call_response(response("p#1", 180, "Ringing"));  // a primary leg
  handle_call_response(response("nobody#1", 200, "OK"));
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(log_lines().empty());
  EXPECT_EQ(get(primary, col_state), "idle");

  handle_call_response(response("o#3", 486, "Busy Here"));
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(logged("Received response for non-existing primary call", 0));
  EXPECT_TRUE(calls.row_exists(orphan));
}

TEST_F(CallDispatch, QueueCallKeepsItsMusicWhileRinging) {
  add_call("p#1", {{&col_type, "acd"}});
  add_call("l#2", {{&col_reference, "p#1"}});
  handle_call_response(response("l#2", 180, "Ringing"));
  EXPECT_TRUE(commands().empty());
}

TEST_F(CallDispatch, ConfirmationKeyBeforeTheJoin) {
  int primary = add_call("p#1", {{&col_lang, "de"}});
  int leg = add_call("l#2", {{&col_reference, "p#1"},
                             {&col_type, "ivrnode"},
                             {&col_consym, "5"},
                             {&col_from, "\"Al\" <sip:201@example.org>"}});
  handle_call_response(response("l#2", 200, "OK"));
  EXPECT_EQ(commands(),
            lines{dialog_state("l#2", 200, "Ok", true,
                               "space10 audio_de/bi_2.wav audio_de/bi_0.wav "
                               "audio_de/bi_1.wav "
                               "audio_de/aa_trying_to_reach.wav "
                               "audio_de/bi_press_5.wav space20",
                               true)});
  EXPECT_TRUE(logged("Connect ignored, waiting for confirmation key", 8));
  EXPECT_NE(get(primary, col_state), "connected");

  clear_log();
  handle_dtmf(digit("l#2", "3"));  // not the key: the leg's service has it
  EXPECT_EQ(service_lines(), lines{"Stand-in ivr_node::on_dtmf: l#2 3"});
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(get(leg, col_consym), "5");

  clear_log();
  handle_dtmf(digit("l#2", "5"));
  EXPECT_TRUE(logged("Connect by confirmation key", 8));
  EXPECT_EQ(commands(),
            (lines{music_off("p#1"), "ClearDialogTimeout CallID=p#1",
                   music_off("l#2"), music_off("p#1"), answer("l#2"),
                   answer("p#1"), connect("l#2", "p#1")}));
  EXPECT_EQ(get(leg, col_consym), "");
  EXPECT_EQ(get(primary, col_state), "connected");
  EXPECT_EQ(service_lines(), lines{});
}

// The automatic recordings of an answered external call: the rule that
// decides (the only domain column switched on here) and the direction.
TEST_F(CallDispatch, RecordingsOfAnAnsweredExternalCall) {
  int extension = add_extension(domain);
  int charged = add_extension(domain);
  int hunt = add_account(domain, t_hunts, 1);
  setting_values[setting_record_location] = str("$i");
  struct {
    int rc;
    const char* priority;
    const str* domain_column;  // "true" in the domain
    const char* rec;           // the recording started, empty for none
  } cases[] = {
      {0, "", &col_rec_external, "o"},       {0, "", &col_rec_911, ""},
      {0, "911", &col_rec_911, "o"},         {0, "911", &col_rec_external, ""},
      {charged, "", &col_rec_external, "i"},  // the charged account's call
      {hunt, "", &col_rec_hunt, "i"},        {hunt, "", &col_rec_external, "o"},
  };
  for (const auto& c : cases) {
    calls.clear();
    for (const str* column :
         {&col_rec_external, &col_rec_911, &col_rec_hunt, &col_rec_extension})
      domains.set(domain, *column, str(), false, false);
    domains.set(domain, *c.domain_column, str::t, false, false);
    int primary = add_call("p#1", {{&col_type, "extcall"},
                                   {&col_to, "<sip:300@example.org>"},
                                   {&col_ivr_user, "33"},
                                   {&col_priority, c.priority}});
    calls.set(primary, col_extension, str(extension, 1), false, false);
    if (c.rc == hunt)
      calls.set(primary, col_ivr_user, str(hunt, 1), false, false);
    int leg = add_call("l#2", {{&col_reference, "p#1"}, {&col_ivr_user, "4"}});
    if (c.rc) calls.set(leg, col_rc, str(c.rc, 1), false, false);
    clear_log();
    commands();
    handle_call_response(response("l#2", 200, "OK"));
    int recordings = 0;
    for (const std::string& l : commands())
      recordings += l.rfind("SetRecording CallID=p#1 ID=tape", 0) == 0;
    EXPECT_EQ(get(primary, col_rec), c.rec) << c.rc << c.priority;
    EXPECT_EQ(recordings, *c.rec ? 1 : 0) << c.rc << c.priority;
    // The answered leg leaves its service account and takes the call's type.
    EXPECT_EQ(get(leg, col_ivr_user), "");
    EXPECT_EQ(get(leg, col_type), "extcall");
  }
}

TEST_F(CallDispatch, HangupOfASecondaryLegEndsTheWholeCall) {
  int primary = add_call("p#1");
  int leg = add_call("l#2", {{&col_reference, "p#1"}});
  int other = add_call("l#3", {{&col_reference, "p#1"}});
  int listener =
      add_call("m#4", {{&col_listener, "p#1"}, {&col_tap, "listen"}});
  int leg_listener = add_call("m#5", {{&col_listener, "l#2"}});
  calls.set(leg, col_listener, str("x#9"), false, false);
  calls.set(leg, col_tap, str("listen"), false, false);
  handle_hangup(str("l#2"));
  EXPECT_EQ(commands(),
            (lines{"SetListener CallID=x#9 Sub=l#2",
                   dialog_state("m#4", 487, "Request Terminated"),
                   dialog_state("m#5", 487, "Request Terminated"),
                   dialog_state("l#2", 487, "Request Terminated"),
                   "ClearDialogTimeout CallID=p#1",
                   dialog_state("l#3", 487, "Request Terminated"),
                   dialog_state("p#1", 487, "Request Terminated")}));
  for (int row : {primary, leg, other, listener, leg_listener})
    EXPECT_FALSE(calls.row_exists(row));
}

TEST_F(CallDispatch, HangupWithoutItsPrimaryLeavesTheRow) {
  int leg = add_call("l#2", {{&col_reference, "gone#1"}});
  int listener = add_call("m#4", {{&col_listener, "gone#1"}});
  handle_hangup(str("l#2"));
  EXPECT_EQ(commands(), lines{dialog_state("m#4", 487, "Request Terminated")});
  EXPECT_TRUE(logged("Primary Call for l#2 not found", 1));
  EXPECT_TRUE(calls.row_exists(leg));  // DialogEND removes it
  EXPECT_FALSE(calls.row_exists(listener));
}

TEST_F(CallDispatch, PagingMemberLeavingLetsThePageGoOn) {
  int page = add_call("p#1", {{&col_type, "hoot"}});
  int member = add_call("l#2", {{&col_reference, "p#1"}});
  int other = add_call("l#3", {{&col_reference, "p#1"}});
  handle_hangup(str("l#2"));
  // Only the member's own leg ends.
  EXPECT_FALSE(calls.row_exists(member));
  for (int row : {page, other}) EXPECT_TRUE(calls.row_exists(row));
  // The page itself ending ends everyone.
  handle_hangup(str("p#1"));
  EXPECT_EQ(calls.size(), 0);
}

TEST_F(CallDispatch, RecordingCodesTypedOnAnExtensionLeg) {
  domains.set(domain, col_record_start, str("*1"), false, false);
  domains.set(domain, col_record_end, str("*2"), false, false);
  int extension = add_extension(domain);
  int row = add_call("k#1", {{&col_type, "conference"}, {&col_domain, "1"}});
  calls.set(row, col_extension, str(extension, 1), false, false);
  add_call("t#2", {{&col_type, "conference"}, {&col_domain, "1"}});
  std::string ext = std::to_string(extension), r = std::to_string(row);
  std::string stop =
      "SetRecording CallID=k#1 ID=record RecordCompress=true "
      "RecordFile=";
  struct {
    const char* leg;
    const char* keys;
    const char* switched;  // the log line, if any
    lines service;         // beyond the keys themselves
  } cases[] = {
      {"k#1",
       "*1",
       "Turn recording on",
       {"Stand-in new_recording_message: " + r + " " + ext + " rec"}},
      {"k#1", "*#1", "", {}},
      {"k#1", "7*2", "Turn recording off", {}},
      {"k#1",
       "**1",
       "Turn recording on",
       {"Stand-in new_recording_message: " + r + " " + ext + " rec"}},
      {"t#2", "*1", "", {}},  // no extension: never a code
  };
  for (const auto& c : cases) {
    calls.set(row, col_dtmf, str::null, false, false);
    clear_log();
    for (const char* k = c.keys; *k; ++k) {
      char one[2] = {*k, 0};
      handle_dtmf(digit(c.leg, one));
    }
    lines expected_service;
    for (const char* k = c.keys; *k; ++k) {
      expected_service.push_back("Stand-in conference::on_dtmf: " +
                                 std::string(c.leg) + " " + std::string(1, *k));
      // The message is made as the last key completes the code.
      if (k[1] == 0)
        for (const std::string& l : c.service)
          expected_service.insert(expected_service.end() - 1, l);
    }
    EXPECT_EQ(service_lines(), expected_service) << c.keys;
    lines cmds = commands();
    if (*c.switched) {
      EXPECT_TRUE(logged(c.switched, 6)) << c.keys;
      EXPECT_EQ(cmds, lines{stop}) << c.keys;
    } else {
      EXPECT_TRUE(cmds.empty()) << c.keys;
    }
  }
}

TEST_F(CallDispatch, LegsOfAnAttendantCallReachTheAttendant) {
  add_call("p#1", {{&col_type, "attendant"}});
  add_call("l#2", {{&col_reference, "p#1"}});
  add_call("o#3", {{&col_reference, "q#9"}});
  handle_dtmf(digit("l#2", "44"));
  handle_media_eof(str("l#2"));
  handle_dtmf(digit("o#3", "44"));  // its primary is gone: nobody
  handle_media_eof(str("o#3"));
  EXPECT_EQ(lines_starting("Stand-in attendant::"),
            (lines{"Stand-in attendant::on_called_dtmf: p#1 l#2 44",
                   "Stand-in attendant::on_leg_media_end: p#1 l#2"}));
}

TEST_F(CallDispatch, ChargingAndParkTimers) {
  int row = add_call("k#1", {{&col_type, "attendant"},
                             {&col_state, "park"},
                             {&col_rd, "60"},
                             {&col_rp, "0.10"}});
  std::string r = std::to_string(row);
  handle_timeout(timer("k#1", "tocrg", ""));
  handle_timeout(timer("k#1", "park_reminder", "3"));
  calls.set(row, col_state, str("connected"), false, false);
  handle_timeout(timer("k#1", "park_reminder", "4"));  // picked up meanwhile
  // A charging tick without an outgoing leg charges nothing.
  EXPECT_EQ(service_lines(), (lines{"Stand-in park_reminder: " + r + " 3"}));
  EXPECT_EQ(commands(), lines{});
}

TEST_F(CallDispatch, RecordingOnDemand) {
  int extension = add_extension(domain);
  int row = add_call("k#1");
  calls.set(row, col_extension, str(extension, 1), false, false);
  add_call("t#2");
  std::string stop =
      "SetRecording CallID=k#1 ID=record RecordCompress=true "
      "RecordFile=";
  handle_record(str("k#1"), str("on"));
  EXPECT_EQ(commands(), lines{stop});  // the message's name is still empty
  EXPECT_EQ(lines_starting("Stand-in new_recording_message:"),
            lines{"Stand-in new_recording_message: " + std::to_string(row) +
                  " " + std::to_string(extension) + " rec"});
  handle_record(str("k#1"), str("off"));
  EXPECT_EQ(commands(), lines{stop});
  handle_record(str("t#2"), str("on"));  // no extension: nothing recorded
  handle_record(str("k#1"), str("On"));
  EXPECT_TRUE(commands().empty());
}

TEST_F(CallDispatch, HoldAndResumeKeepTheHoldTimeOfTheOtherLeg) {
  int primary =
      add_call("p#1", {{&col_domain, "1"}, {&col_state, "connected"}});
  int leg = add_call("s#2", {{&col_reference, "p#1"}, {&col_domain, "1"}});
  std::string music =
      "SetMohFile CallID=p#1 MOHFile=moh.wav MOHDestination=65536 MOHDelta=4";

  handle_hold(hold("s#2", "sendonly"));
  EXPECT_EQ(commands(), (lines{music, answer("s#2"), answer("p#1")}));
  EXPECT_EQ(get(primary, col_state), "onhold");
  EXPECT_FALSE(calls.get(primary, col_hs).empty());

  rtimestamp::advance_for_test(1000);  // hold time counts on this clock
  handle_hold(hold("s#2", "sendrecv"));
  EXPECT_EQ(commands(),
            (lines{music_off("s#2"), music_off("p#1"), answer("s#2"),
                   answer("p#1"), connect("s#2", "p#1")}));
  EXPECT_EQ(get(primary, col_state), "connected");
  EXPECT_TRUE(calls.get(primary, col_hs).empty());
  int first = calls.get(primary, col_dh).to_int();
  EXPECT_GE(first, 1000);

  handle_hold(hold("s#2", "inactive"));
  str since = calls.get(primary, col_hs);
  rtimestamp::advance_for_test(1000);
  handle_hold(hold("s#2", "recvonly"));  // still held: the start stays
  EXPECT_EQ(text(calls.get(primary, col_hs)), text(since));
  handle_hold(hold("s#2", "sendrecv"));
  EXPECT_GE(calls.get(primary, col_dh).to_int(), first + 1000);
  commands();

  // The primary holding its partner.
  handle_hold(hold("p#1", "inactive"));
  EXPECT_EQ(get(primary, col_state), "holding");
  EXPECT_FALSE(calls.get(leg, col_hs).empty());
  EXPECT_EQ(commands()[0],
            "SetMohFile CallID=s#2 MOHFile=moh.wav MOHDestination=65536 "
            "MOHDelta=4");
}

TEST_F(CallDispatch, HoldsThatChangeNothing) {
  add_call("t#1", {{&col_trunk, "2"}, {&col_state, "connected"}});
  add_call("u#2", {{&col_reference, "t#1"}});
  add_call("alone#3", {{&col_state, "connected"}});
  handle_hold(hold("t#1", "sendonly"));
  EXPECT_TRUE(logged("Call hold from trunk", 6));
  handle_hold(hold("alone#3", "sendonly"));
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(get(1, col_state), "connected");
  EXPECT_EQ(get(3, col_state), "connected");
  EXPECT_TRUE(calls.get(2, col_hs).empty());
}

TEST_F(CallDispatch, EveryMissingRowIsLoggedByItsHandler) {
  struct {
    const char* line;
    int level;
  } cases[] = {
      {"Hangup: Call n#1 not found", 8}, {"EOF: Call n#1 not found", 1},
      {"DTMF: Call n#1 not found", 1},   {"Timeout: Call n#1 not found", 1},
      {"Record: Call n#1 not found", 1}, {"Hold: Call n#1 not found", 1},
  };
  handle_hangup(str("n#1"));
  handle_media_eof(str("n#1"));
  handle_dtmf(digit("n#1", "1"));
  handle_timeout(timer("n#1", "tocrg", ""));
  handle_record(str("n#1"), str("on"));
  handle_hold(hold("n#1", "sendonly"));
  for (const auto& c : cases) EXPECT_TRUE(logged(c.line, c.level)) << c.line;
  EXPECT_TRUE(commands().empty());
  EXPECT_TRUE(service_lines().empty());
}

}  // namespace
