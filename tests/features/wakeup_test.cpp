// The wake-up list: order of equal due times, cancelling, the next time of
// a clock text, the rebuild at start-up and the pass that places a call.
#include "features/wakeup.h"

#include <string>

#include "../support/pbx_config.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/feature_entries.h"
#include "config/name_lookups.h"
#include "features/service_rules.h"
#include "foundation/constants.h"
#include "foundation/timezone.h"

namespace {

struct placed_call {
  int account;
  std::string from, to, target, extra;
};
std::vector<placed_call> placed;
std::string text_of(const str& v) { return std::string(v.data(), v.length()); }

struct Wakeup : pbx_config {
  feature_service_rules saved = service_rules;
  feature_entries saved_features = call_features;
  void SetUp() override {
    pbx_config::SetUp();
    timezones_load(str());
    call_features.wakeup_schedule = wakeup_schedule;
    call_features.wakeup_cancel = wakeup_cancel;
    call_features.wakeup_next_time = wakeup_next_time;
    placed.clear();
    service_rules.place_wakeup_call = [](int account, const str& from,
                                         const str& to, const str& alias) {
      placed.push_back(
          {account, text_of(from), text_of(to), text_of(alias), ""});
    };
    service_rules.place_callback_call = [](int account, const str& from,
                                           const str& to, const str& number,
                                           const str& extra) {
      placed.push_back({account, text_of(from), text_of(to), text_of(number),
                        text_of(extra)});
    };
    wakeup_load();  // empties the list
  }
  void TearDown() override {
    while (wakeup_pending()) wakeup_run_at(time_ms(~0ull >> 1));
    service_rules = saved;
    call_features = saved_features;
    pbx_config::TearDown();
  }
};

// 2026-12-28 07:31:20.250 UTC.
const time_ms at_0731(uint64_t(1798443080) * 1000 + 250);

TEST_F(Wakeup, NextTimeKeepsTheSeconds) {
  time_ms next = wakeup_next_time_at(str("7:30"), str("GMT"), at_0731);
  EXPECT_EQ(next.value, at_0731.value + uint64_t(1439) * 60000);
  time_ms same = wakeup_next_time_at(str("7:31"), str("GMT"), at_0731);
  EXPECT_EQ(same.value, at_0731.value);
  time_ms later = wakeup_next_time_at(str("9"), str("GMT"), at_0731);
  EXPECT_EQ(later.value, at_0731.value + uint64_t(89) * 60000);
}

TEST_F(Wakeup, EqualTimesRunInOrderOnePerPass) {
  time_ms due(1000);
  wakeup_schedule(due, ext[2], c_purpose_callback, str("2125550100"), str("7"));
  wakeup_schedule(due, ext[3], c_purpose_callback, str("203"), str());
  wakeup_schedule(due, ext[4], str("other"), str(), str());
  wakeup_run_at(time_ms(999));
  EXPECT_TRUE(placed.empty());
  wakeup_run_at(time_ms(1000));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].account, ext[2]);
  EXPECT_EQ(placed[0].target, "+12125550100");  // cleaned
  EXPECT_EQ(placed[0].extra, "7");
  EXPECT_NE(placed[0].to.find("sip:+12125550100@d1.example"),
            std::string::npos);
  EXPECT_TRUE(logged_at("Callback call for 202@d1.example to +12125550100", 5));
  wakeup_run_at(time_ms(1000));
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1].account, ext[3]);
  wakeup_run_at(time_ms(1000));  // the other purpose is dropped
  EXPECT_EQ(placed.size(), 2u);
  EXPECT_EQ(wakeup_pending(), 0);
}

TEST_F(Wakeup, CancelRemovesTheFirstMatchOnly) {
  wakeup_schedule(time_ms(2000), ext[1], c_purpose_wakeup, str(), str());
  wakeup_schedule(time_ms(1000), ext[1], c_purpose_wakeup, str(), str());
  wakeup_schedule(time_ms(500), ext[1], c_purpose_callback, str("1"), str());
  wakeup_cancel(ext[1], c_purpose_wakeup);
  EXPECT_EQ(wakeup_pending(), 2);
  wakeup_run_at(time_ms(600));
  wakeup_run_at(time_ms(1500));
  EXPECT_EQ(placed.size(), 1u);  // the 1000 entry was cancelled
  wakeup_cancel(ext[4], c_purpose_wakeup);
  EXPECT_EQ(wakeup_pending(), 1);
}

TEST_F(Wakeup, WakeupCallIsPlacedOnceAndClearsTheColumn) {
  set_extension_setting(ext[1], col_wakeup, str("0730"));
  EXPECT_EQ(text_of(get_extension_setting(ext[1], col_wakeup)), "7:30");
  EXPECT_EQ(wakeup_pending(), 1);
  wakeup_run_at(time_ms(wakeup_first_due().value));
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0].target, "201");
  EXPECT_NE(placed[0].to.find("sip:wakeup@d1.example"), std::string::npos);
  EXPECT_NE(placed[0].to.find("wakeup"), std::string::npos);
  EXPECT_TRUE(logged_at("Wakeup call for 201@d1.example", 5));
  EXPECT_TRUE(get_extension_setting(ext[1], col_wakeup).empty());
  EXPECT_EQ(wakeup_pending(), 0);
}

TEST_F(Wakeup, LoadSchedulesValidTimesOnly) {
  int x1 = users.get(ext[1], col_id).to_int();
  int x2 = users.get(ext[2], col_id).to_int();
  int x3 = users.get(ext[3], col_id).to_int();
  extensions.set(x1, col_wakeup, str("6:30"), true, false);
  extensions.set(x2, col_wakeup, str("6:30"), true, false);
  extensions.set(x3, col_wakeup, str("abc"), true, false);
  wakeup_load();
  EXPECT_EQ(wakeup_pending(), 2);
  EXPECT_TRUE(logged_at("Wakeup: Invalid time abc for 203@d1.example", 3));
}

}  // namespace
