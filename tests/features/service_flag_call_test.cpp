// The service-flag call object: the confirmation prompt by sound and state,
// a call that is gone, and the write-back of changed columns only.
#include <string>

#include "../support/pbx_config.h"
#include "callcontrol/calls.h"
#include "config/schema.h"
#include "features/feature_calls.h"

namespace {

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
  srvflags.set(flag_row, col_sound, str("night"), false, false);
  {
    service_flag_call flag(str("gone#1"));
    EXPECT_EQ(flag.row, 0);
    EXPECT_EQ(flag.flag_row, 0);
    str p = flag.prompt();
    EXPECT_EQ(std::string(p.data(), p.length()), "$m/bi_gong2.wav");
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
    calls.delete_row(call);
  }
  EXPECT_FALSE(calls.row_exists(call));
}

}  // namespace
