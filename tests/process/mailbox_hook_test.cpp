// The start-up wires the mailbox to call control: while no mailbox dialogue
// exists, a caller handed to a mailbox hears that the party is unavailable.
#include <gtest/gtest.h>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "config/schema.h"
#include "foundation/run_locks.h"
#include "process/hooks.h"
#include "voicemail/mailbox.h"

namespace {

struct mailbox_wiring : pbx_config {
  bus_recorder bus;
};

TEST_F(mailbox_wiring, a_caller_sent_to_a_mailbox_learns_it_is_unavailable) {
  set_hooks();
  int row = calls.new_row(false);
  calls.set(row, col_id, str("m@h"), false, false);
  ctrl_run_mutex.lock();
  mailbox(str("m@h")).start(false);
  ctrl_run_mutex.unlock();
  std::vector<bus_command> sent = bus.drain();
  EXPECT_FALSE(calls.row_exists(row));
  int ends = 0;
  for (const bus_command& c : sent) {
    if (c.name != "SetDialogState") continue;
    ++ends;
    EXPECT_EQ(c.child("CallID"), "m@h");
    EXPECT_EQ(c.child("StateCode"), "480");
    EXPECT_EQ(c.child("StateReason"), "Temporarily Unavailable");
  }
  EXPECT_EQ(ends, 1);
  mailbox_end_call = nullptr;
}

}  // namespace
