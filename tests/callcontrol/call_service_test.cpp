// Moving a call to another service account, and releasing a seized line.
#include "callcontrol/call_service.h"

#include "../support/pbx_config.h"
#include "callcontrol/shared_lines.h"
#include "foundation/run_locks.h"

namespace {

struct CallService : pbx_config {
  void SetUp() override {
    pbx_config::SetUp();
    set_log_length(-1);
    log_entries.clear();
    ctrl_run_mutex.lock();
  }
  void TearDown() override {
    ctrl_run_mutex.unlock();
    pbx_config::TearDown();
  }
  static std::string t(const str& s) {
    return std::string(s.data(), s.length());
  }
  std::vector<std::string> notified() {
    std::vector<std::string> out;
    log_mutex.lock();
    // The prefix is 30 characters long, so what is kept is the argument text, such as an account
    // number followed by " 0".
    for (const log_entry& e : log_entries)
      if (t(e.text).rfind("Stand-in notify_dialog_state: ", 0) == 0)
        out.push_back(t(e.text).substr(30));
    log_entries.clear();
    log_mutex.unlock();
    // A unique line, so that the next equal line is not folded away.
    static int marks = 0;
    log_write(log_general, 0, str::format("test mark %d", ++marks), str::null);
    return out;
  }
};

TEST_F(CallService, NotifiesTheOldThenTheNewAccount) {
  int row = calls.new_row(false);
  set_call_extension(row, ext[1], str("attendant"));
  EXPECT_EQ(t(calls.get(row, col_ivr_user)), std::to_string(ext[1]));
  EXPECT_EQ(notified(),
            std::vector<std::string>{std::to_string(ext[1]) + " 0"});
  // With the account unchanged the type is still rewritten, but nobody is notified.
  set_call_extension(row, ext[1], str("hunt"));
  EXPECT_EQ(t(calls.get(row, col_type)), "hunt");
  EXPECT_TRUE(notified().empty());
  set_call_extension(row, ext[2], str("acd"));
  EXPECT_EQ(notified(),
            (std::vector<std::string>{std::to_string(ext[1]) + " 0",
                                      std::to_string(ext[2]) + " 0"}));
  // Account 0 takes the call out of the service: both columns are emptied and the old account
  // alone is told.
  set_call_extension(row, 0, str());
  EXPECT_EQ(t(calls.get(row, col_ivr_user)), "");
  EXPECT_EQ(t(calls.get(row, col_type)), "");
  EXPECT_EQ(notified(),
            std::vector<std::string>{std::to_string(ext[2]) + " 0"});
}

TEST_F(CallService, ReleaseClearsTheSeizureAndRefreshesTheLine) {
  int line = colines.new_row(false);
  colines.set(line, col_user, str(ext[1], 1), false, false);
  colines.set(line, col_ts, str("0011223344556677"), false, false);
  colines.set(line, col_trunk, str(t1, 1), false, false);
  // This account is bound to the line's row, which is how the release finds whom to notify.
  int account = add_account(d1, t_colines, "L1", line);
  release_line(line);
  EXPECT_EQ(t(colines.get(line, col_user)), "");
  EXPECT_EQ(t(colines.get(line, col_ts)), "");
  // The trunk belongs to the line's setup, not to the seizure, and has to survive the release.
  EXPECT_EQ(t(colines.get(line, col_trunk)), std::to_string(t1));
  EXPECT_EQ(notified(),
            std::vector<std::string>{std::to_string(account) + " 0"});
  // Releasing a row that does not exist must not create it.
  release_line(line + 5);
  EXPECT_FALSE(colines.row_exists(line + 5));
}

}  // namespace
