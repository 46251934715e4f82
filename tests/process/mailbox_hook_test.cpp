// Call control hands a caller to the mailbox through its voicemail entries:
// without the start-up's entries the caller hears that the party is
// unavailable; with them the mailbox answers and plays the greeting.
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

TEST_F(mailbox_wiring, a_caller_sent_to_a_mailbox_hears_the_greeting) {
  voicemail_calls = default_voicemail_entries();
  for (bool wired : {false, true}) {
    if (wired) set_hooks();
    int row = calls.new_row(false);
    calls.set(row, col_id, str("m@h"), false, false);
    calls.set(row, col_type, str("mailbox"), false, false);
    calls.set(row, col_ivr_user, str(ext[2], 1), false, false);
    ctrl_run_mutex.lock();
    voicemail_calls.mailbox_start(str("m@h"), false);
    ctrl_run_mutex.unlock();
    std::vector<bus_command> sent = bus.drain();
    std::vector<bus_command> states;
    for (const bus_command& c : sent)
      if (c.name == "SetDialogState") states.push_back(c);
    ASSERT_EQ(states.size(), 1u) << wired;
    EXPECT_EQ(states[0].child("CallID"), "m@h");
    if (!wired) {
      EXPECT_FALSE(calls.row_exists(row));
      EXPECT_EQ(states[0].child("StateCode"), "480");
      EXPECT_EQ(states[0].child("StateReason"), "Temporarily Unavailable");
      continue;
    }
    EXPECT_EQ(states[0].child("StateCode"), "200");
    EXPECT_EQ(states[0].child("PlayFile"),
              "audio_en/mb_this_is_the_mailbox_of.wav audio_en/bi_2.wav "
              "audio_en/bi_0.wav audio_en/bi_2.wav "
              "audio_en/mb_leave_msg_after_tone.wav audio_moh/mb_beep.wav");
    EXPECT_EQ(std::string(calls.get(row, col_ivr_state).c_str()),
              "announcement");
  }
  voicemail_calls = default_voicemail_entries();
}

}  // namespace
