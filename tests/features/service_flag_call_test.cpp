// The service-flag call object: the confirmation prompt by sound and state,
// a call that is gone, and the write-back of changed columns only.
#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "features/feature_calls.h"
#include "features/service_flags.h"
#include "foundation/date_text.h"
#include "foundation/timezone.h"

namespace {

// Sets up one call row that belongs to the flag's account. The object under test finds the call by
// its id and writes changes back when it is destroyed, so the tests put it in an inner block and
// check the columns after the block.
struct ServiceFlagCall : pbx_config {
  int call = 0;
  void SetUp() override {
    pbx_config::SetUp();
    call = calls.new_row(false);
    calls.set(call, col_id, str("f#1"), false, false);
    calls.set(call, col_ivr_user, str(flag_account, 1), false, false);
  }
  std::string col(const str& column) {
    str v = calls.get(call, column);
    return std::string(v.data(), v.length());
  }
};

TEST_F(ServiceFlagCall, PromptBySoundAndState) {
  // Only "on" selects the on prompt; an empty state counts as off. The sound name is compared with
  // its case, so "Night" falls back to the gong like an empty sound.
  struct {
    const char* sound;
    const char* state;
    const char* prompt;
  } cases[] = {
      {"night", "on", "$a/bi_night_on.wav"},
      {"night", "off", "$a/bi_night_off.wav"},
      {"night", "", "$a/bi_night_off.wav"},
      {"service", "on", "$a/bi_active.wav"},
      {"service", "off", "$a/bi_inactive.wav"},
      {"", "on", "$m/bi_gong1.wav"},
      {"", "", "$m/bi_gong2.wav"},
      {"Night", "on", "$m/bi_gong1.wav"},
  };
  for (const auto& c : cases) {
    srvflags.set(flag_row, col_sound, str(c.sound), false, false);
    calls.set(call, col_ivr_state, str(c.state), false, false);
    service_flag_call flag(str("f#1"));
    EXPECT_EQ(flag.account, flag_account);
    EXPECT_EQ(flag.flag_row, flag_row);
    str p = flag.prompt();
    EXPECT_EQ(std::string(p.data(), p.length()), c.prompt)
        << c.sound << "/" << c.state;
  }
}

TEST_F(ServiceFlagCall, GoneCallWritesNothing) {
  // The flag has a sound of its own, yet the object without a call must not pick it up: it stays
  // at flag row 0 and plays the plain off gong.
  srvflags.set(flag_row, col_sound, str("night"), false, false);
  {
    service_flag_call flag(str("gone#1"));
    EXPECT_EQ(flag.row, 0);
    EXPECT_EQ(flag.flag_row, 0);
    str p = flag.prompt();
    EXPECT_EQ(std::string(p.data(), p.length()), "$m/bi_gong2.wav");
    // The change makes the destructor look for something to write. With row 0 it must leave the
    // tables alone, and the state of f#1 stays empty.
    flag.state = str("on");
  }
  EXPECT_TRUE(logged_at("Service Flag: Cannot find call gone#1", 0));
  EXPECT_EQ(col(col_ivr_state), "");
}

TEST_F(ServiceFlagCall, WritesChangedColumnsOnly) {
  calls.set(call, col_ivr_var1, str("kept"), false, false);
  {
    service_flag_call flag(str("f#1"));
    flag.state = str("on");
    flag.files = str("$a/bi_night_on.wav");
    // Meanwhile another writer changes ivr_var1: an unchanged field of
    // the object does not overwrite it.
    calls.set(call, col_ivr_var1, str("other"), false, false);
  }
  EXPECT_EQ(col(col_ivr_state), "on");
  EXPECT_EQ(col(col_ivr_files), "$a/bi_night_on.wav");
  EXPECT_EQ(col(col_ivr_var1), "other");
  // The row deleted while the object lived: nothing is written.
  {
    service_flag_call flag(str("f#1"));
    flag.state = str("off");
    // Deletes the row before the destructor runs. A write-back without a check for the row could
    // touch a deleted one; the state change above makes sure there is something to write.
    calls.delete_row(call);
  }
  EXPECT_FALSE(calls.row_exists(call));
}

}  // namespace

namespace {

struct ServiceFlagStart : pbx_config {
  bus_recorder bus;
  int call = 0;
  void SetUp() override {
    pbx_config::SetUp();
    timezones_load(str());
    call = calls.new_row(false);
    calls.set(call, col_id, str("f#1"), false, false);
    calls.set(call, col_ivr_user, str(flag_account, 1), false, false);
    calls.set(call, col_extension, str(ext[1], 1), false, false);
    bus.clear();
  }
  std::string flag(const str& column) {
    str v = srvflags.get(flag_row, column);
    return std::string(v.data(), v.length());
  }
  // Returns the file of the latest dialog command, or an empty string if there was none. The list
  // is a copy, so the recorder can be cleared before it is read, and the next case sees only its
  // own commands.
  std::string played() {
    bus.drain();
    auto states = bus.named("SetDialogState");
    bus.clear();
    return states.empty() ? std::string() : states.back().child("PlayFile");
  }
};

TEST_F(ServiceFlagStart, CallTogglesWhenAllowed) {
  // "2*" covers 201, and an empty list lets even a call without an extension toggle. A caller who
  // is not covered, or has no extension while a list is set, leaves the flag alone. Such a call
  // hears the off prompt even when the flag is on: the last case keeps "true" and plays
  // bi_night_off.wav.
  struct {
    const char* allow;
    const char* caller;  // extension column of the call
    const char* sound;
    const char* before;
    const char* after;
    const char* file;
  } cases[] = {
      {"2*", "201", "", "false", "true", "bi_gong1.wav"},
      {"2*", "201", "", "true", "false", "bi_gong2.wav"},
      {"", "", "service", "false", "true", "bi_active.wav"},
      {"202", "201", "", "false", "false", "bi_gong2.wav"},
      {"2*", "", "night", "true", "true", "bi_night_off.wav"},
  };
  for (const auto& c : cases) {
    srvflags.set(flag_row, col_allow_ext, str(c.allow), false, false);
    srvflags.set(flag_row, col_sound, str(c.sound), false, false);
    srvflags.set(flag_row, col_state, str(c.before), false, false);
    // Clears the state left by the case before, so the prompt depends on this call alone.
    calls.set(call, col_ivr_state, str(), false, false);
    calls.set(call, col_extension,
              std::string(c.caller).empty() ? str() : str(ext[1], 1), false,
              false);
    // The temporary is destroyed at the end of this statement, so its write-back is done before
    // the columns are read.
    service_flag_call(str("f#1")).start();
    EXPECT_EQ(flag(col_state), c.after) << c.allow << " " << c.before;
    std::string file = played();
    EXPECT_NE(file.find(c.file), std::string::npos) << file;
  }
  str connected = calls.get(call, col_state);
  EXPECT_EQ(std::string(connected.data(), connected.length()), "connected");
  // A key changes nothing; the end of the prompt ends the call with 487.
  service_flag_call(str("f#1")).on_dtmf(str("1"));
  // "true" is the value the last case left in the flag.
  EXPECT_EQ(flag(col_state), "true");
  service_flag_call(str("f#1")).on_media_end();
  bus.drain();
  auto states = bus.named("SetDialogState");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().child("StateCode"), "487");
  EXPECT_EQ(call_find(str("f#1")), 0);
}

TEST_F(ServiceFlagStart, ClockPassFollowsTheScheduleOnItsChanges) {
  // 2026-12-28 is a Monday; the domain's zone is GMT.
  const unsigned monday_10 = 1798452000;  // 10:00:00 UTC
  // The pass returns the seconds to the next quarter of a minute: 15 - 7 = 8, and a full 15 when
  // called exactly on one.
  EXPECT_EQ(service_flag_clock_pass(monday_10 + 7), 8);
  EXPECT_EQ(service_flag_clock_pass(monday_10 + 15), 15);
  srvflags.set(flag_row, col_mode, str("clock"), true, false);
  // Inside the listed hours the schedule gives "false", outside them "true". The end is not part
  // of the period, so 12:00 itself already gives "true".
  srvflags.set(flag_row, col_mon, str("8:00-12:00"), true, false);
  srvflags.set(flag_row, col_state, str("true"), true, false);
  service_flag_clock_pass(monday_10);
  // col_last holds the schedule's latest value. The state is set only when the schedule differs
  // from it, which is what lets a change by call survive the passes in between.
  EXPECT_EQ(flag(col_last), "false");
  EXPECT_EQ(flag(col_state), "false");
  std::string notice =
      "Stand-in notify_dialog_state: " + std::to_string(flag_account) + " 0";
  EXPECT_EQ(count_log(notice), 1);
  // Toggled by call to "true": stays until the schedule changes again.
  srvflags.set(flag_row, col_state, str("true"), true, false);
  service_flag_clock_pass(monday_10 + 60);
  EXPECT_EQ(flag(col_state), "true");
  // while the schedule itself says "false"
  EXPECT_FALSE(service_flag_schedule_state(
      zone_time_text(monday_10 + 60, str("GMT")), flag_row));
  // The schedule changes, so col_last follows, but the state is already "true". No second notice
  // goes out, as the count at the end confirms.
  service_flag_clock_pass(monday_10 + 2 * 3600);  // 12:00: schedule "true"
  EXPECT_EQ(flag(col_last), "true");
  EXPECT_EQ(flag(col_state), "true");
  service_flag_clock_pass(monday_10 + 3 * 3600);
  EXPECT_EQ(flag(col_state), "true");
  EXPECT_EQ(count_log(notice), 1);  // state was "true" already
}

}  // namespace
