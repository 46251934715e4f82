// The star-code call: the dispatcher's codes and what each writes, prefix
// shadowing, the entry's prompt on the bus, forwarding entered by keys and
// the write-back of the row.
#include <string>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "callcontrol/calls.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "features/feature_calls.h"

namespace {

struct StarCode : pbx_config {
  bus_recorder bus;
  int call = 0;
  void SetUp() override {
    pbx_config::SetUp();
    struct {
      const str& column;
      const char* code;
    } codes[] = {
        {col_code_trace, "*63"},  {col_code_bcide, "*67"},
        {col_code_bcidd, "*68"},  {col_code_cfae, "*71"},
        {col_code_cfad, "*72"},   {col_code_cfbe, "*73"},
        {col_code_cfbd, "*74"},   {col_code_cfne, "*75"},
        {col_code_cfnd, "*76"},   {col_code_dnde, "*78"},
        {col_code_dndd, "*79"},   {col_code_banoe, "*88"},
        {col_code_banod, "*89"},  {col_code_vme, "*95"},
        {col_code_vmd, "*96"},    {col_code_govm, "*97"},
        {col_code_clrvm, "*99"},  {col_code_park, "*85"},
        {col_code_credit, "*61"},
    };
    for (const auto& c : codes)
      domains.set(d1, c.column, str(c.code), false, false);
    call = calls.new_row(false);
    calls.set(call, col_id, str("s#1"), false, false);
    calls.set(call, col_ivr_user, str(ext[1], 1), false, false);
    bus.clear();
  }
  std::string setting(const str& column) {
    str v = get_extension_setting(ext[1], column);
    return std::string(v.data(), v.length());
  }
  std::string col(const str& column) {
    str v = calls.get(call, column);
    return std::string(v.data(), v.length());
  }
  std::string dial(const char* number) {
    starcode_call(str("s#1")).start(str(number), false);
    return col(col_ivr_state);
  }
};

TEST_F(StarCode, CodesWriteTheirColumn) {
  struct {
    const char* number;
    const str& column;
    const char* before;
    const char* after;
    const char* state;
  } cases[] = {
      {"*67", col_block_cid, "", "true", "bcide"},
      {"*68", col_block_cid, "true", "false", "bcidd"},
      {"*72", col_cfa, "300", "", "cfad"},
      {"*74", col_cfb, "300", "", "cfbd"},
      {"*76", col_cfn, "300", "", "cfnd"},
      {"*78", col_dnd, "", "true", "dnde"},
      {"*79", col_dnd, "true", "false", "dndd"},
      {"*88", col_anonymous, "", "true", "banoe"},
      {"*89", col_anonymous, "true", "false", "banod"},
      {"*96", col_email_vmail, "attach", "none", "vmd"},
      {"*99", col_vm_indicator, "2/1", "", "clrvm"},
      {"*71202", col_cfa, "", "202", "cfae2"},
      {"*71-123", col_cfa, "", "123", "cfae2"},
      {"*71201", col_cfa, "300", "", "cfad"},
      {"*71-201", col_cfa, "300", "", "cfad"},
      {"*73-123", col_cfb, "", "-123", "cfbe2"},
      {"*75202", col_cfn, "", "202", "cfne2"},
      {"*71", col_cfa, "300", "300", "cfae"},
      {"*73", col_cfb, "300", "300", "cfbe"},
      {"*75", col_cfn, "300", "300", "cfne"},
      // No e-mail address: nothing written.
      {"*95", col_email_vmail, "none", "none", "unavail"},
      {"*5", col_cfa, "300", "300", "unavail"},
  };
  for (const auto& c : cases) {
    set_extension(ext[1], c.column, c.before);
    calls.set(call, col_ivr_state, str(), false, false);
    EXPECT_EQ(dial(c.number), c.state) << c.number;
    EXPECT_EQ(setting(c.column), c.after) << c.number;
  }
  set_extension(ext[1], col_email_address, "a@d1.example");
  EXPECT_EQ(dial("*95"), "vme");
  EXPECT_EQ(setting(col_vmail_option), "read");
  EXPECT_EQ(setting(col_email_vmail), "attach");
}

TEST_F(StarCode, DndOnOneCodeToggles) {
  domains.set(d1, col_code_dndd, str("*78"), false, false);
  set_extension(ext[1], col_dnd, "true");
  EXPECT_EQ(dial("*78"), "dndd");
  EXPECT_EQ(setting(col_dnd), "false");
  EXPECT_EQ(dial("*78"), "dnde");
  EXPECT_EQ(setting(col_dnd), "true");
}

TEST_F(StarCode, EarlierRowTakesTheLongerCode) {
  domains.set(d1, col_code_cfne, str("*9"), false, false);
  domains.set(d1, col_code_park, str("*95"), false, false);
  domains.set(d1, col_code_vme, str(), false, false);
  EXPECT_EQ(dial("*95"), "cfne2");
  EXPECT_EQ(setting(col_cfn), "5");
}

TEST_F(StarCode, EmptyOrOverlongNumberOrNoCodes) {
  EXPECT_EQ(dial(""), "unavail");
  std::string longest = "*71" + std::string(61, '2');
  EXPECT_EQ(dial(longest.c_str()), "cfae2");
  EXPECT_EQ(setting(col_cfa).size(), 61u);
  set_extension(ext[1], col_cfa, "");
  EXPECT_EQ(dial((longest + "2").c_str()), "unavail");
  EXPECT_EQ(setting(col_cfa), "");
  EXPECT_TRUE(logged_at("Starcode: Number of 65 characters refused", 5));
  int d = add_domain("d3.example", "1", "212");
  int lone = add_extension(d, "201");
  calls.set(call, col_ivr_user, str(lone, 1), false, false);
  for (const char* number : {"*67", "*71202", "*78", "*97"})
    EXPECT_EQ(dial(number), "unavail") << number;
}

TEST_F(StarCode, StartAnswersWithTheFirstPrompt) {
  dial("*71");
  bus.drain();
  auto states = bus.named("SetDialogState");
  ASSERT_FALSE(states.empty());
  const bus_command& play = states.back();
  EXPECT_NE(play.child("PlayFile").find("code_cfae.wav"), std::string::npos);
  EXPECT_EQ(play.child("PlayLoop"), "false");
  EXPECT_EQ(play.child("StateCode"), "200");
  EXPECT_EQ(col(col_state), "connected");
  EXPECT_EQ(col(col_ivr_files),
            "$a/code_cf1.wav space10 $a/mb_to_delete.wav $a/bi_press_star.wav");
}

TEST_F(StarCode, ForwardingEnteredByKeys) {
  struct {
    const char* keys;
    const char* cfa;
    const char* state;
  } cases[] = {
      {"202#", "202", "cfae2"},
      {"*", "", "cfad"},
      {"12*202#", "202", "cfae2"},
      {"2R0S2F#", "202", "cfae2"},
  };
  for (const auto& c : cases) {
    set_extension(ext[1], col_cfa, "300");
    calls.set(call, col_ivr_var1, str(), false, false);
    dial("*71");
    for (const char* k = c.keys; *k; ++k)
      starcode_call(str("s#1")).on_dtmf(str(std::string(1, *k).c_str()));
    EXPECT_EQ(setting(col_cfa), c.cfa) << c.keys;
    EXPECT_EQ(col(col_ivr_state), c.state) << c.keys;
  }
  // The confirmation spells the target; its end ends the call.
  EXPECT_NE(col(col_ivr_files).find("2"), std::string::npos);
  starcode_call(str("s#1")).on_media_end();  // the spelled digits
  while (calls.get(call, col_id) == str("s#1") &&
         !calls.get(call, col_ivr_files).empty())
    starcode_call(str("s#1")).on_media_end();
  starcode_call(str("s#1")).on_media_end();
  EXPECT_EQ(call_find(str("s#1")), 0);
}

TEST_F(StarCode, EntryLimitAndGoneCall) {
  dial("*71");
  for (int i = 0; i < 40; ++i) starcode_call(str("s#1")).on_dtmf(str("5"));
  EXPECT_EQ(col(col_ivr_var1), std::string(32, '5'));
  starcode_call(str("s#1")).on_dtmf(str("55"));
  EXPECT_TRUE(logged_at("Starcode: Received unknown DTMF 55", 5));
  {
    starcode_call gone(str("gone#1"));
    EXPECT_EQ(gone.row, 0);
    gone.start(str("*78"), false);
  }
  EXPECT_TRUE(logged_at("Starcode: Cannot find call gone#1", 0));
  EXPECT_EQ(setting(col_dnd), "");
}

TEST_F(StarCode, MailboxCodeHandsTheCallOn) {
  starcode_call(str("s#1")).start(str("*97"), false);
  // Until voicemail exists the mailbox ends the call with 480.
  bus.drain();
  auto states = bus.named("SetDialogState");
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back().child("StateCode"), "480");
  EXPECT_EQ(call_find(str("s#1")), 0);
}

}  // namespace
