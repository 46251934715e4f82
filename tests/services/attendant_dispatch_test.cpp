// The attendant reached through call control's service entries, as the
// start-up fills them: its events, the events of its legs, a pickup.
#include <functional>

#include "../callcontrol/call_fixture.h"
#include "callcontrol/call_events.h"
#include "callcontrol/call_joining.h"
#include "features/entries.h"
#include "foundation/constants.h"
#include "services/entries.h"

namespace {

using lines = std::vector<std::string>;

struct AttendantDispatch : call_fixture {
  void SetUp() override {
    call_fixture::SetUp();
    add_domain("example.org");
    fill_service_entries();
    fill_feature_entries();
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
  // The attendant's lines: its menu keys' stand-in and its own log.
  lines attendant_lines() {
    lines out;
    for (const std::string& l : log_lines())
      if (l.rfind("Stand-in attendant::", 0) == 0 ||
          l.rfind("Attendant: Timeout", 0) == 0 ||
          l.rfind("Attendant: Received unknown DTMF", 0) == 0)
        out.push_back(l);
    return out;
  }
};

// A primary p#1 of an attendant call with one leg l#2: responses and the
// hang-up come from l#2, DTMF and the timer from p#1. The attendant's own
// operations are real (their tests are the attendant's; the busy last leg of
// a call without a target gives up rather than reaching a mailbox); its
// menu keys are not yet.
TEST_F(AttendantDispatch, EventsOfTheCallReachTheAttendant) {
  struct {
    const char* event;
    std::function<void()> deliver;
    lines expected;
  } cases[] = {
      {"180",
       [] {
         call_event e = response("l#2", 180, "Ringing");
         e.has_sdp = true;
         handle_call_response(e);
       },
       {}},
      {"200", [] { handle_call_response(response("l#2", 200, "OK")); }, {}},
      {"486",
       [] { handle_call_response(response("l#2", 486, "Busy Here")); },
       {}},
      {"hangup", [] { handle_hangup(str("l#2")); }, {}},
      {"eof", [] { handle_media_eof(str("p#1")); }, {}},
      {"dtmf",
       [] { handle_dtmf(digit("p#1", "55")); },
       {"Attendant: Received unknown DTMF 55"}},
      {"timer",
       [] {
         timeout_info info;
         info.call_id = str("p#1");
         info.timer_name = str("t1");
         info.timer_text = str("a1");
         handle_timeout(info);
       },
       {"Attendant: Timeout (t1)"}},
  };
  for (const auto& c : cases) {
    calls.clear();
    add_call("p#1", {{&col_type, "attendant"}});
    add_call("l#2", {{&col_reference, "p#1"}});
    clear_log();
    c.deliver();
    EXPECT_EQ(attendant_lines(), c.expected) << c.event;
  }
}

TEST_F(AttendantDispatch, LegsOfAnAttendantCallReachTheAttendant) {
  add_call("p#1", {{&col_type, "attendant"}});
  add_call("l#2", {{&col_reference, "p#1"}, {&col_ivr_files, "x.wav y.wav"}});
  add_call("o#3", {{&col_reference, "q#9"}, {&col_ivr_files, "z.wav"}});
  handle_dtmf(digit("l#2", "44"));
  handle_media_eof(str("l#2"));
  handle_dtmf(digit("o#3", "44"));  // its primary is gone: nobody
  handle_media_eof(str("o#3"));
  EXPECT_EQ(lines_starting("Attendant: "),
            lines{"Attendant: Received unknown DTMF 44"});
  EXPECT_EQ(commands(),
            lines{"SetDialogState CallID=l#2 PlayFile=x.wav PlayLoop=false "
                  "PlayAlert=true ConfDest= AnalyseDTMF=true StateCode=200 "
                  "StateReason=Ok"});
}

// The attendant of a picked-up call cancels its timers and is connected.
TEST_F(AttendantDispatch, PickedUpAttendantCallIsConnected) {
  int picking = add_call("p#1", {{&col_type, "attendant"}});
  int picked = add_call("q#2", {{&col_type, "attendant"},
                                {&col_reference, "old#0"},
                                {&col_ivr_user, "9"},
                                {&col_from, "<sip:201@example.org>"},
                                {&col_to, "<sip:300@example.org>"}});
  pickup_call(picking, picked);
  lines sent = commands();
  lines service(sent.begin() + 7, sent.end() - 1);
  EXPECT_EQ(service, (lines{"ClearDialogTimeout CallID=q#2",
                            "SetDialogTimeout CallID=q#2 Arg1=press Arg2="}));
  EXPECT_EQ(get(picked, col_ivr_state), "connected");
}

}  // namespace
