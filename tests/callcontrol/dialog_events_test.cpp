// The application's half of the dialog events on real calls rows: the
// safety net of DialogEND and where JitterReport stores its text.
#include <string>

#include "../config/account_fixture.h"
#include "bus/dialog_event_messages.h"
#include "bus/dispatch.h"
#include "bus/queues.h"
#include "callcontrol/dialog_event_messages.h"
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

}  // namespace
