// The application's half of the dialog events on real calls rows: the
// safety net of DialogEND with the CO line, where JitterReport stores its
// text, and the values each event hands to call control.
#include <string>

#include "../config/account_fixture.h"
#include "bus/dialog_event_messages.h"
#include "bus/dialog_timer_messages.h"
#include "bus/dispatch.h"
#include "bus/queues.h"
#include "callcontrol/dialog_event_messages.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"

namespace {

std::string text_of(const str& t) { return std::string(t.data(), t.length()); }

// Runs the texts that the core's builders posted through the application's
// dispatcher, as deravud_soap does.
void deliver_posted() {
  while (!ctrl_queue.empty()) {
    str text = ctrl_queue.front();
    ctrl_queue.pop_front();
    ctrl_soap_dispatch(text);
  }
  ctrl_queue_timeout.clear();
}

class DialogEvents : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    ctrl_queue.clear();
    set_dialog_event_handlers();
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    ctrl_run_mutex.unlock();
    ctrl_queue.clear();
    ctrl_queue_timeout.clear();
    account_fixture::TearDown();
  }
  // A calls row of the key, secondary to the reference when given.
  static int add_call(const char* key, const char* reference = "") {
    int row = calls.new_row(false);
    calls.set(row, col_id, str(key), false, false);
    calls.set(row, col_reference, str(reference), false, false);
    return row;
  }
  // Only that log category on, so that a counted line proves its category.
  static void log_only(int category) {
    for (int c = 0; c < log_category_count; ++c)
      set_log_category(c, c == category);
  }
  static int log_count(const std::string& text, int level) {
    int n = 0;
    for (const log_entry& e : log_entries)
      if (text_of(e.text) == text && e.level == level) ++n;
    return n;
  }
};

TEST_F(DialogEvents, DialogEndRemovesARowLeftBehind) {
  int kept = add_call("other#1");
  int row = add_call("ab<c>@pbx#9");
  log_only(1);
  soap_dialog_end(str("ab<c>@pbx#9"));
  deliver_posted();
  EXPECT_FALSE(calls.row_exists(row));
  EXPECT_TRUE(calls.row_exists(kept));
  EXPECT_EQ(log_count("Terminating call ab<c>@pbx#9", 5), 1);
}

TEST_F(DialogEvents, DialogEndOfAGoneRowDoesNothing) {
  int kept = add_call("other#1");
  log_entries.clear();
  soap_dialog_end(str("gone#1"));
  deliver_posted();
  EXPECT_TRUE(calls.row_exists(kept));
  EXPECT_EQ(calls.size(), 1);
  EXPECT_TRUE(log_entries.empty());
}

// stat0 of a primary leg; stat1 of the primary for a secondary leg; the
// latest report wins; a vanished primary or an unknown leg stores nothing.
TEST_F(DialogEvents, JitterReportGoesToThePrimaryRow) {
  int primary = add_call("p#1");
  int secondary = add_call("s#2", "p#1");
  int orphan = add_call("o#3", "vanished#4");
  struct {
    const char* leg;
    const char* report;
    const char* stat0;  // of the primary row afterwards
    const char* stat1;
  } cases[] = {
      {"p#1", "10/0/1", "10/0/1", ""},
      {"s#2", "20/1/2 7", "10/0/1", "20/1/2 7"},
      {"p#1", "11/0/1", "11/0/1", "20/1/2 7"},
      {"s#2", "21/1/2", "11/0/1", "21/1/2"},
      {"o#3", "99", "11/0/1", "21/1/2"},
      {"unknown#5", "98", "11/0/1", "21/1/2"},
  };
  for (const auto& c : cases) {
    soap_jitter_report(str(c.leg), str(c.report));
    deliver_posted();
    EXPECT_EQ(text_of(calls.get(primary, col_stat0)), c.stat0) << c.leg;
    EXPECT_EQ(text_of(calls.get(primary, col_stat1)), c.stat1) << c.leg;
  }
  for (int row : {secondary, orphan}) {
    EXPECT_TRUE(calls.get(row, col_stat0).empty());
    EXPECT_TRUE(calls.get(row, col_stat1).empty());
  }
}

// A code that could leave the recordings folder never reaches call
// control; a leg whose primary is gone changes nothing and logs nothing.
TEST_F(DialogEvents, ClientMatterCodes) {
  add_call("p#1");
  add_call("s#2", "p#1");
  add_call("o#3", "vanished#4");
  struct {
    const char* leg;
    str code;
    bool refused;
  } cases[] = {
      {"s#2", "4711-a_B", false},
      {"p#1", "../../etc", true},
      {"s#2", "a/b", true},
      {"s#2", "", true},
      {"s#2", "123456789012345678901234567890123", true},
      {"s#2", "12345678901234567890123456789012", false},
      {"s#2", str("a\0b", 3), true},
      {"o#3", "../x", false},  // no primary: dropped before the check
      {"unknown#9", "../x", false},
  };
  for (const auto& c : cases) {
    // A fresh log each time: a line equal to the one before is only counted.
    log_reset_state();
    log_up = true;
    set_log_level(9);
    log_only(3);
    soap_cmc(str(c.leg), c.code);
    deliver_posted();
    std::string line =
        std::string("CMC: Ignoring client matter code of call ") + c.leg +
        " that is not 1 to 32 letters, digits, - or _";
    EXPECT_EQ(log_count(line, 4), c.refused ? 1 : 0)
        << c.leg << " " << text_of(c.code);
  }
  EXPECT_EQ(calls.size(), 3);
}

// Each event reaches call control with the message's values: an extcall
// primary p#1 with its leg l#2 shows them in the service's stand-in lines
// or in the commands that call control posts for the core.
TEST_F(DialogEvents, EventsReachCallControlWithTheirValues) {
  struct {
    const char* name;
    void (*post)();
    const char* expected;  // a log line, or a text posted for the core
    const char* absent;    // a text not posted
  } cases[] = {
      {"hangup", [] { soap_dialog_hangup(str("p#1"), str("BYE")); },
       "<qmx:ClearDialogTimeout><CallID>p#1</CallID>", ""},
      {"end of playback",
       [] { soap_dialog_eof(str("p#1"), str("audio/x.wav")); },
       "ex_enter_number.wav", ""},
      {"digit", [] { soap_dialog_dtmf(str("p#1"), str("#")); },
       "<qmx:SetDialogState><CallID>p#1</CallID><PlayFile></PlayFile>", ""},
      {"timer",
       [] {
         soap_dialog_timeout_report(str("p#1"), str("send-input"),
                                    str("a<&>b"));
       },
       "Received unknown DTMF a<&>b", ""},
      {"hold", [] { soap_dialog_hold(str("l#2"), str("sendonly")); },
       "<qmx:SetMohFile><CallID>p#1</CallID><MOHFile>", "<qmx:ConnectCalls>"},
      {"resume", [] { soap_dialog_hold(str("l#2"), str("sendrecv")); },
       "<qmx:ConnectCalls>", ""},
      {"recording off", [] { soap_dialog_rec(str("p#1"), str("off")); },
       "<qmx:SetRecording><CallID>p#1</CallID><ID>record</ID>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    int primary = add_call("p#1");
    calls.set(primary, col_type, c_type_extcall, false, false);
    calls.set(primary, col_ivr_state, str("num"), false, false);
    add_call("l#2", "p#1");
    log_entries.clear();
    srv_queue.clear();
    c.post();
    deliver_posted();
    std::string posted;
    for (const str& t : srv_queue) posted += text_of(t);
    srv_queue.clear();
    bool logged =
        log_count(c.expected, 9) == 1 || log_count(c.expected, 0) == 1;
    EXPECT_TRUE(logged || posted.find(c.expected) != std::string::npos)
        << posted;
    if (*c.absent) EXPECT_EQ(posted.find(c.absent), std::string::npos);
  }
  srv_queue_timeout.clear();
}

// A row that call control left behind frees its CO line with it; the lines
// of other calls stay seized.
TEST_F(DialogEvents, DialogEndFreesTheCoLineOfTheRow) {
  int kept = add_call("other#1");
  int row = add_call("co#2");
  int line = colines.new_row(false);
  colines.set(line, col_call, str(row, 1), false, false);
  int other_line = colines.new_row(false);
  colines.set(other_line, col_call, str(kept, 1), false, false);
  soap_dialog_end(str("co#2"));
  deliver_posted();
  EXPECT_FALSE(calls.row_exists(row));
  EXPECT_TRUE(colines.get(line, col_call).empty());
  EXPECT_EQ(text_of(colines.get(other_line, col_call)), text_of(str(kept, 1)));
}

}  // namespace
