// Call control hands a caller to the mailbox through its voicemail entries:
// while no mailbox dialogue exists, the caller hears that the party is
// unavailable, through the default entry and through the one the start-up
// sets.
#include <gtest/gtest.h>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "callcontrol/voicemail_entries.h"
#include "config/schema.h"
#include "foundation/run_locks.h"
#include "process/hooks.h"

namespace {

struct mailbox_wiring : pbx_config {
  bus_recorder bus;
};

TEST_F(mailbox_wiring, a_caller_sent_to_a_mailbox_learns_it_is_unavailable) {
  for (bool wired : {false, true}) {
    if (wired) set_hooks();
    int row = calls.new_row(false);
    calls.set(row, col_id, str("m@h"), false, false);
    ctrl_run_mutex.lock();
    voicemail_calls.mailbox_start(str("m@h"), false);
    ctrl_run_mutex.unlock();
    std::vector<bus_command> sent = bus.drain();
    EXPECT_FALSE(calls.row_exists(row)) << wired;
    int ends = 0;
    for (const bus_command& c : sent) {
      if (c.name != "SetDialogState") continue;
      ++ends;
      EXPECT_EQ(c.child("CallID"), "m@h");
      EXPECT_EQ(c.child("StateCode"), "480");
      EXPECT_EQ(c.child("StateReason"), "Temporarily Unavailable");
    }
    EXPECT_EQ(ends, 1) << wired;
  }
  voicemail_calls = default_voicemail_entries();
}

}  // namespace
