// The intercom call: the phones it rings, the ring tone by their number,
// and what stops it before any phone rings.
#include <gtest/gtest.h>

#include "../callcontrol/leg_fixture.h"
#include "callcontrol/call_ending.h"
#include "callcontrol/calls.h"
#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "features/entries.h"
#include "provisioning/ringtones.h"
#include "services/attendant.h"
#include "services/entries.h"

namespace {

struct intercom : leg_fixture {
  int a = 0;
  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    for (int r : {1, 2}) {
      registrations.set(r, col_tuser, str(ext[2], 1), false, false);
      registrations.set(r, col_callid, str(("reg" + std::to_string(r)).c_str()),
                        false, false);
    }
    set_extension(ext[2], col_mb_enable, "false");
    a = leg("a@h", "", ext[1], d1);
    calls.set(a, col_from, str("<sip:201@d1.example>"), false, false);
    calls.set(a, col_to, str("<sip:*90202@d1.example>"), false, false);
    calls.set(a, col_type, str("attendant"), false, false);
    call_info_auto_answer = str("auto-answer");
    ringtone_internal = str("internal-ring");
  }
  void TearDown() override {
    call_info_auto_answer = str();
    ringtone_internal = str();
    leg_fixture::TearDown();
  }
  std::vector<bus_command> dial(const char* text) {
    { attendant(str("a@h")).call_account(str(text)); }
    return bus.drain();
  }
  static std::vector<bus_command> legs(const std::vector<bus_command>& sent) {
    std::vector<bus_command> out;
    for (const bus_command& c : sent)
      if (c.name == "StartDialog") out.push_back(c);
    return out;
  }
};

TEST_F(intercom, rings_the_target_with_the_auto_answer_tone) {
  // A leg of an earlier ringing is ended first.
  leg("old@h", "a@h", ext[3], d1);
  auto sent = dial("202");
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0].name, "ClearDialogTimeout");
  EXPECT_EQ(sent[1].name, "SetDialogState");  // the old leg, 487
  EXPECT_EQ(sent[1].child("CallID"), "old@h");
  EXPECT_EQ(sent[1].child("StateCode"), "487");
  auto rung = legs(sent);
  ASSERT_EQ(rung.size(), 2u);
  for (const bus_command& c : rung) {
    EXPECT_EQ(c.child("AlertInfo"), "internal-ring");
    EXPECT_EQ(c.child("AnalyseDTMF"), "false");
    EXPECT_EQ(c.child("From"), "<sip:201@d1.example>");
    EXPECT_EQ(c.child("OtherSide"), "a@h");
  }
  EXPECT_EQ(col(a, col_to), t(user_name_addr(ext[2], str())));
  EXPECT_EQ(col(a, col_ivr_state), "noise");
  EXPECT_EQ(sent.back().child("PlayFile"), "audio_moh/noise.wav");
  EXPECT_FALSE(calls.find(col_id, str("old@h")));

  // One phone: the tone that answers by itself.
  hangup_referencing_calls(str("a@h"));
  registrations.delete_row(2);
  bus.drain();
  rung = legs(dial("202"));
  ASSERT_EQ(rung.size(), 1u);
  EXPECT_EQ(rung[0].child("AlertInfo"), "auto-answer");
}

TEST_F(intercom, forwarding_account_rings_instead) {
  for (int r : {1, 2})
    registrations.set(r, col_tuser, str(ext[4], 1), false, false);
  set_extension(ext[2], col_cfr, "204");
  EXPECT_EQ(legs(dial("202")).size(), 2u);
  hangup_referencing_calls(str("a@h"));
  bus.drain();
  // A cfr naming nobody rings the target's own phones, here none.
  set_extension(ext[2], col_cfr, "299");
  EXPECT_TRUE(legs(dial("202")).empty());
}

TEST_F(intercom, what_stops_it) {
  struct {
    const char* name;
    const char* dialled;
    const char* lines;  // the target's lines setting
    int other_calls;    // calls the target already has
    const char* dnd;
    const char* log;    // a line that must be written
    bool ends;          // the call ends (busy or unavailable, no mailbox)
    const char* state;  // else the attendant's state afterwards
  } cases[] = {
      {"unknown name", "299", "", 0, "", nullptr, false, "not_existing"},
      {"line limit", "202", "2", 1, "",
       "Extension 202 has already maximum number of calls", true, nullptr},
      {"no limit", "202", "", 3, "", nullptr, false, "noise"},
      {"dnd", "202", "", 0, "true", nullptr, true, nullptr},
      {"dnd other case", "202", "", 0, "TRUE", nullptr, false, "noise"},
  };
  // No callback offer: a busy or unavailable target ends the call.
  domains.set(d1, col_camp_enabled, str("false"), false, false);
  for (const auto& c : cases) {
    calls.clear();
    a = leg("a@h", "", ext[1], d1);
    calls.set(a, col_from, str("<sip:201@d1.example>"), false, false);
    calls.set(a, col_type, str("attendant"), false, false);
    set_extension(ext[2], col_lines, c.lines);
    set_extension(ext[2], col_dnd, c.dnd);
    for (int i = 0; i < c.other_calls; i++)
      leg(("x" + std::to_string(i)).c_str(), "", ext[2], d1);
    forget_log();
    auto sent = dial(c.dialled);
    if (c.log) EXPECT_TRUE(logged_at(c.log, 5)) << c.name;
    if (c.ends) {
      EXPECT_FALSE(calls.row_exists(a)) << c.name;
      EXPECT_TRUE(legs(sent).empty()) << c.name;
    } else {
      EXPECT_EQ(col(a, col_ivr_state), c.state) << c.name;
    }
  }
}

}  // namespace
