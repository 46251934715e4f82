// The calls table: leg keys, rows, state changes and their notifications,
// lookups, languages, account variables, free lines and refusals.
#include "callcontrol/calls.h"

#include <cstdlib>
#include <regex>

#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/constants.h"
#include "leg_fixture.h"
#include "sip/call_id.h"

namespace {

using Calls = leg_fixture;

TEST_F(Calls, KeysHaveTheLegFormAndDifferInTheEighthDigit) {
  std::regex form("^[0-9a-f]{8}@pbx#(0|[1-9][0-9]*)$");
  for (int i = 0; i < 200; i++) {
    std::string key = t(make_call_id());
    ASSERT_TRUE(std::regex_match(key, form)) << key;
    // The number behind the # stays within a signed 32-bit integer.
    EXPECT_LE(std::stoll(key.substr(key.find('#') + 1)), 2147483647LL);
  }
  // Equal seeds make rand() repeat itself, yet two keys made in a row must still differ, and for
  // certain at index 7, the eighth digit.
  srand(7);
  std::string a = t(make_call_id());
  srand(7);
  std::string b = t(make_call_id());
  EXPECT_NE(a[7], b[7]);
  EXPECT_NE(a, b);
}

struct sample {
  // The value -1 marks a count that was never reported, which 0 could not do.
  int calls = -1, rows = -1, primary = -1;
};
sample last_sample;
// Takes the place of the usage hook; it counts its calls and keeps the latest numbers, hence the
// state at file level.
void record_sample(time_ms, int rows, int primary) {
  last_sample.calls++;
  last_sample.rows = rows;
  last_sample.primary = primary;
}

TEST_F(Calls, CreateFillsTheRowAndSamplesTheCounts) {
  auto saved = call_usage_sample;
  call_usage_sample = record_sample;
  last_sample = sample{0, -1, -1};
  int a = call_create(str("a@h#1"), str("<sip:201@d1.example>"),
                      str("<sip:202@d1.example>"), true, str());
  int b = call_create(str("b@h#2"), str("F"), str("T"), false, str("a@h#1"));
  // The hook is global, so it is put back before the checks and later tests do not reach
  // record_sample.
  call_usage_sample = saved;
  EXPECT_EQ(col(a, col_state), "idle");
  EXPECT_EQ(col(a, col_secure), "true");
  // A false flag is stored as an empty text, not as "false".
  EXPECT_EQ(col(b, col_secure), "");
  EXPECT_EQ(col(b, col_reference), "a@h#1");
  EXPECT_EQ(col(a, col_from), "<sip:201@d1.example>");
  EXPECT_TRUE(
      std::regex_match(col(a, col_start), std::regex("^[0-9]+\\.[0-9]+$")))
      << col(a, col_start);
  // One sample per created row. The last one sees two rows but one primary, because the second row
  // refers to a@h#1.
  EXPECT_EQ(last_sample.calls, 2);
  EXPECT_EQ(last_sample.rows, 2);
  EXPECT_EQ(last_sample.primary, 1);
}

TEST_F(Calls, StateChangeNotifiesOnceInOrder) {
  int service = ext[4];
  int p = leg("p@h#1", "", ext[1], d1);
  int s1 = leg("s1@h#2", "p@h#1", ext[2], d1);
  int s2 = leg("s2@h#3", "p@h#1", ext[3], d1);
  calls.set(p, col_tapi, str("sub7"), false, false);
  calls.set(p, col_ivr_user, str(service, 1), false, false);
  // CO lines bound to the primary and to its second secondary leg.
  int line_p = colines.new_row(false);
  colines.set(line_p, col_call, str(p, 1), false, false);
  int line_s = colines.new_row(false);
  colines.set(line_s, col_call, str(s2, 1), false, false);
  int acc_p = add_account(d1, t_colines, "L1", line_p);
  int acc_s = add_account(d1, t_colines, "L2", line_s);
  (void)s1;

  forget_log();
  // The last argument forces the notifications. Without it, setting the state that the row already
  // has stays silent; with it, the whole list is repeated.
  call_set_state(p, c_alerting, false);
  // The order is the primary's account, its tapi subscriber, the first secondary leg's account,
  // the service account, then the accounts of the CO lines. The second secondary leg's own account
  // is not in the list, although the line bound to that leg is.
  std::vector<std::string> want = {
      "notify_dialog_state: " + std::to_string(ext[1]) + " 0",
      "tapi_call_state: " + std::to_string(p) + " sub7",
      "notify_dialog_state: " + std::to_string(ext[2]) + " 0",
      "notify_dialog_state: " + std::to_string(service) + " 0",
      "notify_dialog_state: " + std::to_string(acc_p) + " 0",
      "notify_dialog_state: " + std::to_string(acc_s) + " 0"};
  EXPECT_EQ(stand_ins(), want);
  EXPECT_EQ(col(p, col_state), "alerting");

  forget_log();
  call_set_state(p, c_alerting, false);
  EXPECT_TRUE(stand_ins().empty());
  call_set_state(p, c_alerting, true);
  EXPECT_EQ(stand_ins(), want);
}

TEST_F(Calls, Lookups) {
  int p = leg("p@h#1", "", 0, d1);
  int s = leg("s@h#2", "p@h#1", 0, d1);
  int lone = leg("lone@h#3", "", 0, d2);
  int orphan = leg("o@h#4", "gone@h#9", 0, 0);
  EXPECT_EQ(call_find(str("s@h#2")), s);
  // call_find wants the whole key, while find_call_by_call_id compares the part before the # and
  // therefore finds nothing for a key with its number.
  EXPECT_EQ(call_find(str("s@h")), 0);
  EXPECT_EQ(call_find_other_leg(p), s);
  EXPECT_EQ(call_find_other_leg(s), p);
  EXPECT_EQ(call_find_other_leg(lone), 0);
  EXPECT_EQ(call_find_primary(s), p);
  EXPECT_EQ(call_find_primary(p), p);
  // A reference to a vanished primary gives 0, not the leg itself.
  EXPECT_EQ(call_find_primary(orphan), 0);
  EXPECT_EQ(find_call_by_call_id(col_id, str("s@h")), s);
  EXPECT_EQ(find_call_by_call_id(col_id, str("s@h#2")), 0);
  EXPECT_EQ(find_call_by_call_id(col_reference, str("p@h")), s);
  EXPECT_TRUE(calls_same_domain(p, s));
  EXPECT_FALSE(calls_same_domain(p, lone));
  EXPECT_EQ(t(call_get_id(s)), "s@h#2");
  EXPECT_EQ(t(call_get_id(999)), "");
  // The orphan was made with domain 0, so the returned value can come from the other row alone.
  EXPECT_EQ(t(call_copy_column(orphan, lone, col_domain)), std::to_string(d2));

  forget_log();
  change_call_domain(p, s);    // same domain: nothing
  change_call_domain(p, 999);  // no row: domain 0
  EXPECT_FALSE(logged("Changing domain of call p@h#1"));
  change_call_domain(p, lone);
  EXPECT_EQ(col(p, col_domain), std::to_string(d2));
  EXPECT_TRUE(logged("Changing domain of call p@h#1"));
}

// The search goes from the row's language to the domain's, then to the setting, and ends at "en".
// Row 0 has neither row nor domain, so a domain set to "de" leaves its answer at "fr".
TEST_F(Calls, LanguageFallsBackToDomainSettingAndEnglish) {
  int row = leg("a@h#1", "", 0, d1);
  set_setting(setting_language_audio, str("fr"), false);
  EXPECT_EQ(t(call_language(row)), "fr");
  EXPECT_EQ(t(call_language(0)), "fr");
  domains.set(d1, col_lang_audio, str("de"), false, false);
  EXPECT_EQ(t(call_language(row)), "de");
  EXPECT_EQ(t(call_language(0)), "fr");
  calls.set(row, col_lang, str("es"), false, false);
  EXPECT_EQ(t(call_language(row)), "es");
  set_setting(setting_language_audio, str(""), false);
  EXPECT_EQ(t(call_language(0)), "en");
}

// A known variable without a value empties the whole result, as "n$ax" shows, whereas an unknown
// letter just drops out: "a$qb" gives "ab". $f replaces the entire text by the user part of the
// From header, so "vm$f rest $u" ends as "555".
TEST_F(Calls, AccountVariables) {
  int a = ext[1];  // 201
  users.set(a, col_param1, str("P1"), false, false);
  users.set(a, col_ani, str("2125550100"), false, false);
  int no_ani = ext[2];
  struct {
    const char* text;
    int account;
    const char* from;
    const char* want;
  } cases[] = {
      {"x$uy", a, "", "x201y"},
      {"$1-$U", a, "", "P1-201"},
      {"n$ax", no_ani, "", ""},
      {"a$$b", a, "", "a$b"},
      {"vm$f rest $u", a, "\"Bob\" <sip:555@h>;tag=1", "555"},
      {"vm$F", a, "", ""},
      {"q$uq", 0, "", ""},
      {"q$2q", a, "", ""},
      {"plain text", 0, "", "plain text"},
      {"a$qb", a, "", "ab"},
      {"end$", a, "", "end"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t(expand_account_variables(str(c.text), c.account, str(c.from))),
              c.want)
        << c.text;
  EXPECT_FALSE(t(expand_account_variables(str("$a"), a, str())).empty());
}

TEST_F(Calls, FreeLines) {
  int a = ext[1];
  // Account 0 and an empty col_lines both mean that no limit applies.
  EXPECT_TRUE(extension_has_free_line(0, true));
  EXPECT_TRUE(extension_has_free_line(a, true));  // lines empty
  leg("x@h#1", "", a);
  EXPECT_TRUE(extension_has_free_line(a, false));
  set_extension(a, col_lines, "2");
  EXPECT_TRUE(extension_has_free_line(a, false));
  // The second argument asks for one more line to stay free. With a limit of 2 and one call, one
  // line is left: enough with false, too few with true.
  EXPECT_FALSE(extension_has_free_line(a, true));
  leg("y@h#2", "", a);
  EXPECT_FALSE(extension_has_free_line(a, false));
  // A limit of "0" is a real limit, unlike an empty one, and leaves no line even without calls.
  set_extension(ext[2], col_lines, "0");
  EXPECT_FALSE(extension_has_free_line(ext[2], false));
}

TEST_F(Calls, RejectSendsTheCodeAndRemovesTheRow) {
  int row = leg("r@h#1");
  int line = colines.new_row(false);
  colines.set(line, col_call, str(row, 1), false, false);
  // The refusal has to carry the call ID in its command, since the row is gone once the function
  // returns.
  reject_call(row, 482, c_loop_detected);
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "SetDialogState");
  EXPECT_EQ(sent[0].child("CallID"), "r@h#1");
  EXPECT_EQ(sent[0].child("StateCode"), "482");
  EXPECT_EQ(sent[0].child("StateReason"), "Loop Detected");
  EXPECT_EQ(sent[0].child("PlayFile"), "");
  EXPECT_EQ(sent[0].child("PlayLoop"), "false");
  EXPECT_EQ(sent[0].child("AnalyseDTMF"), "false");
  EXPECT_FALSE(calls.row_exists(row));
}

}  // namespace
