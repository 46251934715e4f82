// The keys of an attendant call at the bus: each key injected as the core
// reports it, the commands that go back read in order.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../callcontrol/leg_fixture.h"
#include "../support/reboot_guard.h"
#include "bus/dispatch.h"
#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/phrases.h"
#include "config/config_backup.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings_file.h"
#include "features/entries.h"
#include "foundation/files.h"
#include "foundation/host_reboot.h"
#include "foundation/version.h"
#include "services/attendant.h"
#include "services/entries.h"

namespace {

using lines = std::vector<std::string>;
// Call id of the caller's leg; press(), the timers and the ends of playback are all injected under
// it, and played() filters by it.
const char* const key = "a@h#1";

// Puts a caller straight into a chosen attendant state, injects keys through the bus and sorts the
// commands that come back. call() creates the row and stores its index in row; state() and var()
// read through that index, so call() has to run first and again after each calls.clear(). config()
// changes the attendant itself, so a setting outlasts the call and still holds for the next one in
// the same test.
struct attendant_keys : leg_fixture {
  soap_route saved[ctrl_soap_route_count];
  int row = 0;

  void SetUp() override {
    leg_fixture::SetUp();
    fill_service_entries();
    fill_feature_entries();
    stand_in::keep_mailbox_calls();
    // Copied before the dialog event handlers are set, so that TearDown puts back the routes as
    // they were before this fixture.
    std::memcpy(saved, ctrl_soap_routes, sizeof saved);
    set_dialog_event_handlers();
    // Thirty seconds; the tests see it as "timeout 30000 ", in milliseconds.
    attendants.set(attendant_row, col_hangup, str("30"), true, false);
    // 202's two phones.
    for (int r : registrations.rows(table::all, 0, false))
      registrations.set(r, col_tuser, str(ext[2], 1), true, false);
  }
  void TearDown() override {
    std::memcpy(ctrl_soap_routes, saved, sizeof saved);
    leg_fixture::TearDown();
  }

  // 201 calling the attendant 100 (account 0: a plain call from 201).
  int call(const char* state, int account) {
    // The empty second argument marks the caller's own leg; legs that ring for this caller pass
    // key there instead.
    row = leg(key, "", ext[1], d1);
    calls.set(row, col_type, str("attendant"), false, false);
    // With account 0 the column stays unset, and that is what makes the call a plain one without a
    // hang-up timer or a menu to return to.
    if (account) calls.set(row, col_ivr_user, str(account, 1), false, false);
    calls.set(row, col_from, str("<sip:201@d1.example>;tag=f1"), false, false);
    calls.set(row, col_to, str("<sip:100@d1.example>"), false, false);
    calls.set(row, col_lang, str("en"), false, false);
    calls.set(row, col_state, str("connected"), false, false);
    // The state is written directly, so no earlier prompt or key has run and no timer has been
    // armed when the test's first key arrives.
    calls.set(row, col_ivr_state, str(state), false, false);
    return row;
  }
  void config(const str& column, const char* value) {
    attendants.set(attendant_row, column, str(value), false, false);
  }
  // Each element goes in as one key report, so {"5", "5"} is two keys but {"55"} is a single text
  // of two characters. The result joins the commands of all the keys; to look at the last key
  // alone, press it in a call of its own.
  std::vector<bus_command> press(const std::vector<std::string>& keys) {
    std::vector<bus_command> all;
    for (const std::string& k : keys)
      for (const bus_command& c : bus.dtmf(key, k)) all.push_back(c);
    return all;
  }
  std::string state() { return col(row, col_ivr_state); }
  std::string var(const str& column) { return col(row, column); }
  // The form of col_ivr_var1: account, space, digits. Account 0 means no target is settled, so 202
  // reads "0 202" while it is being dialled and gets ext[2] in front once it is found.
  std::string target_digits(int account, const char* digits) {
    return std::to_string(account) + " " + digits;
  }

  // "Name Arg1 Expires Arg2" of the timer commands, "Clear" for
  // ClearDialogTimeout.
  static lines timers(const std::vector<bus_command>& sent) {
    lines out;
    for (const bus_command& m : sent) {
      if (m.name == "ClearDialogTimeout") out.push_back("Clear");
      // A command without Expires cancels the timer and shows up as two adjacent spaces: "press  "
      // is a cancel, "press 3000 #" arms it for three seconds with "#" as the key to deliver.
      if (m.name == "SetDialogTimeout")
        out.push_back(m.child("Arg1") + " " + m.child("Expires") + " " +
                      m.child("Arg2"));
    }
    return out;
  }
  static int count(const std::vector<bus_command>& sent, const char* name) {
    int n = 0;
    for (const bus_command& m : sent) n += m.name == name;
    return n;
  }
  // The prompt lists sent for the call, in order.
  static lines played(const std::vector<bus_command>& sent) {
    lines out;
    // An empty PlayFile is kept as an empty entry, because it silences the running prompt. A menu
    // that replaces a prompt therefore counts as two entries.
    for (const bus_command& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == key)
        out.push_back(m.child("PlayFile"));
    return out;
  }
  // A prompt list as the call in English plays it.
  static std::string resolved(const str& list) {
    std::string out = s(list);
    // Searching from the start each time still ends, since the replacement text never contains
    // "$a/" again.
    for (size_t at; (at = out.find("$a/")) != std::string::npos;)
      out.replace(at, 3, "audio_en/");
    return out;
  }
  static bool ended(const std::vector<bus_command>& sent, const char* id,
                    const char* code) {
    // The empty PlayFile is part of the match because prompts are sent with SetDialogState too;
    // the code then tells an ending from mere silencing.
    for (const bus_command& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == id &&
          m.child("StateCode") == code && m.child("PlayFile").empty())
        return true;
    return false;
  }
};

TEST_F(attendant_keys, every_accepted_key_resets_the_timers) {
  call("ask_extension", attendant_account);
  auto sent = press({"5"});  // nothing matches: not existing
  ASSERT_GE(sent.size(), 2u);
  // The order matters: the clear comes first, otherwise it would also remove the hang-up timer
  // armed after it.
  EXPECT_EQ(timers(sent)[0], "Clear");
  EXPECT_EQ(timers(sent)[1], "timeout 30000 ");
  EXPECT_EQ(state(), "not_existing");

  // A plain call has no hang-up timer.
  calls.clear();
  call("ringing", 0);
  EXPECT_EQ(timers(press({"5"})), (lines{"Clear", "press  "}));

  // Texts that are not exactly one character long are logged and dropped, without even resetting
  // the timers. The log is emptied each round so that a line from an earlier text cannot satisfy
  // the check.
  for (const char* text : {"55", "", "*#"}) {
    forget_log();
    EXPECT_TRUE(press({text}).empty()) << text;
    EXPECT_TRUE(
        logged_at(std::string("Attendant: Received unknown DTMF ") + text, 0));
  }
}

TEST_F(attendant_keys, digits_wait_for_the_press_timer) {
  // With "pound" no count of digits completes the number; 202 stays in "wait_digits" until a "#"
  // arrives, from the caller or from the timer.
  config(col_completion, "pound");
  call("welcome", attendant_account);
  auto first = press({"2"});
  // The welcome is silenced, then "wait_digits" cancels and arms "press".
  ASSERT_FALSE(played(first).empty());
  EXPECT_EQ(played(first)[0], "");
  EXPECT_EQ(timers(first),
            (lines{"Clear", "timeout 30000 ", "press  ", "press 3000 #"}));
  // The call is already in "wait_digits", so there is no separate cancel: the timer is simply
  // armed again and the three seconds count from the latest key.
  EXPECT_EQ(timers(press({"0"})),
            (lines{"Clear", "timeout 30000 ", "press 3000 #"}));
  press({"2"});
  EXPECT_EQ(state(), "wait_digits");
  // Account 0 although 202 exists: the digits are not looked up before the number is complete.
  EXPECT_EQ(var(col_ivr_var1), target_digits(0, "202"));

  // Three seconds of silence: the timer's "#" completes the number.
  auto done = bus.timer(key, "press", "#");
  EXPECT_EQ(state(), "say_name");
  EXPECT_EQ(var(col_ivr_var1), target_digits(ext[2], "202"));
  EXPECT_EQ(timers(done).back(), "press  ");
  // The announcement ends: 202's two phones ring.
  auto rung = bus.media_end(key);
  // One leg per registration, and SetUp gave both registrations to ext[2].
  EXPECT_EQ(count(rung, "StartDialog"), 2);
  EXPECT_EQ(state(), "noise");
}

TEST_F(attendant_keys, star_and_the_press_timer_in_wait_digits) {
  // Evaluation waits for a fourth digit, so the three-digit numbers below stay open.
  config(col_completion, "4");
  call("ask_extension", attendant_account);
  press({"2", "0"});
  auto back = press({"*"});
  EXPECT_EQ(state(), "ask_extension");
  EXPECT_EQ(var(col_ivr_var1), target_digits(0, ""));
  EXPECT_EQ(played(back).size(), 1u);
  // Fewer digits than the count: the "#" finds nobody.
  press({"2", "0", "2", "#"});
  EXPECT_EQ(state(), "not_existing");
  EXPECT_TRUE(timers(bus.media_end(key)).size() == 1);  // "press" cancelled
  EXPECT_EQ(state(), "ask_extension");
  // The fax key does nothing while digits are collected.
  press({"2", "F"});
  // The digits are "2" and not "2F": the key is neither collected nor does it end the collecting.
  EXPECT_EQ(var(col_ivr_var1), target_digits(0, "2"));
}

TEST_F(attendant_keys, results_of_the_evaluation) {
  // The mailbox prefix and an account: 202's mailbox.
  domains.set(d1, col_mb_prefix, str("8"), false, false);
  call("ask_extension", attendant_account);
  // The leading 8 is taken as the prefix and the remaining 202 as the account, so the call is
  // diverted to ext[2] and its type turns from attendant to mailbox.
  press({"8", "2", "0", "2"});
  EXPECT_EQ(stand_ins("set_diversion"),
            (lines{"set_diversion: " + std::to_string(row) + " " +
                   std::to_string(ext[2]) + " unconditional"}));
  EXPECT_EQ(col(row, col_type), "mailbox");
  domains.set(d1, col_mb_prefix, str::null, false, false);
  calls.clear();
  // The bus is emptied as well, because the next case reads its first FaxDetection from the bus
  // itself and not from the returned commands.
  bus.clear();

  // A menu key with a code: fax detection off, routed anew on behalf of
  // the calling extension; 202 rings.
  config(col_input_3, "3");
  // The single key 3 stands for dialling 202, so nothing more has to be typed.
  config(col_code_3, "202");
  call("ask_extension", attendant_account);
  auto sent = press({"3"});
  ASSERT_EQ(count(sent, "FaxDetection"), 1);
  EXPECT_EQ(bus.named("FaxDetection")[0].child("Fax"), "false");
  EXPECT_EQ(count(sent, "StartDialog"), 2);
  calls.clear();

  // The language key: the menu again, offering the other language.
  config(col_input_4, "4");
  config(col_prompt_4, "lang");
  config(col_first_lang, "en");
  config(col_second_lang, "de");
  call("ask_extension", attendant_account);
  auto menu = played(press({"4"}));
  EXPECT_EQ(col(row, col_lang), "de");
  EXPECT_EQ(state(), "ask_extension");
  ASSERT_EQ(menu.size(), 2u);  // silenced, then the menu
  // The offer is spoken in the language not in use: the call has just switched to de, so the file
  // comes from audio_en.
  EXPECT_NE(menu[1].find("audio_en/bi_for_language.wav"), std::string::npos)
      << menu[1];
}

TEST_F(attendant_keys, dialling_the_target) {
  // The legs column counts only what the keys themselves start. In "say_name" it is 0, since the
  // phones ring only after the announcement ends; with verify "false" the announcement is skipped
  // and 202's two phones ring at once.
  const struct {
    const char* verify;
    const char* keys;
    const char* state;
    int legs;
  } cases[] = {
      {"", "202", "say_name", 0},
      {"true", "202", "say_name", 0},
      {"false", "202", "noise", 2},
      {"", "209", "not_existing", 0},
  };
  config(col_completion, "3");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.verify) + " " + c.keys);
    config(col_verify, c.verify);
    call("ask_extension", attendant_account);
    std::vector<std::string> keys;
    // One string per digit, as a longer text would be refused as an unknown key.
    for (const char* k = c.keys; *k; ++k) keys.push_back(std::string(1, *k));
    EXPECT_EQ(count(press(keys), "StartDialog"), c.legs);
    EXPECT_EQ(state(), c.state);
    if (std::string(c.state) == "not_existing") {
      bus.media_end(key);
      EXPECT_EQ(state(), "ask_extension");
    }
    calls.clear();
  }
}

TEST_F(attendant_keys, dial_by_name) {
  // On a keypad Ann is 266, Boris 26747, Zoe 963 and Anderson 2633753. After 2 and 6 three
  // extensions are left, and the 3 leaves only ext[3], found by its display name although its
  // first name starts with 9.
  set_extension(ext[1], col_first_name, "Ann");
  set_extension(ext[2], col_first_name, "Boris");
  set_extension(ext[3], col_first_name, "Zoe");
  set_extension(ext[3], col_display_name, "Anderson");
  config(col_name_trigger, "9");
  config(col_completion, "3");
  call("ask_extension", attendant_account);
  // A leftover value shows that entering the name search empties the collected keys; otherwise
  // they would be put in front of the new name.
  calls.set(row, col_ivr_var4, str("stale"), false, false);
  press({"9"});
  EXPECT_EQ(state(), "search_name");
  EXPECT_EQ(var(col_ivr_var4), "");
  // 2, 6 are Ann, Boris and Anderson; the third key is only Anderson.
  EXPECT_EQ(timers(press({"2"})).back(), "press 3000 #");
  press({"6", "3"});
  // A single match is taken at once, without "#" or the press timer.
  EXPECT_EQ(state(), "say_name");
  EXPECT_EQ(var(col_ivr_var1), target_digits(ext[3], "203"));
  calls.clear();

  // Nobody: "name_not_existing", whose next key starts a new name.
  call("search_name", attendant_account);
  press({"4"});
  EXPECT_EQ(state(), "name_not_existing");
  EXPECT_EQ(var(col_ivr_var4), "");
  // The new name goes on with more keys.
  EXPECT_EQ(timers(press({"2"})).back(), "press 3000 #");
  EXPECT_EQ(state(), "search_name");
  press({"6"});
  // The 2 that left "name_not_existing" counts as the first key of the new name, and the failed 4
  // is gone.
  EXPECT_EQ(var(col_ivr_var4), "26");
  // "#" offers every match.
  press({"#"});
  EXPECT_EQ(state(), "select_name");
  EXPECT_EQ(var(col_ivr_var6), std::to_string(ext[1]) + " " +
                                   std::to_string(ext[2]) + " " +
                                   std::to_string(ext[3]));
  calls.clear();

  // "*" clears the keys, then returns to the menu.
  call("search_name", attendant_account);
  press({"2", "*"});
  EXPECT_EQ(state(), "search_name");
  EXPECT_EQ(var(col_ivr_var4), "");
  press({"*"});
  EXPECT_EQ(state(), "ask_extension");
  calls.clear();

  // Choosing among the names offered.
  std::string choices = std::to_string(ext[2]) + " " + std::to_string(ext[4]);
  call("select_name", attendant_account);
  calls.set(row, col_ivr_var6, str(choices.c_str()), false, false);
  // The key is a position in the list and not a digit of a number: 2 picks the second entry,
  // ext[4].
  press({"2"});
  EXPECT_EQ(state(), "say_name");
  EXPECT_EQ(var(col_ivr_var1), target_digits(ext[4], "204"));
  // Only the state is set back, so col_ivr_var1 still holds the 204 chosen before. That is why the
  // rejected key below leaves "0 204": the account is reset, the digits stay.
  calls.set(row, col_ivr_state, str("select_name"), false, false);
  auto none = press({"3"});
  EXPECT_EQ(state(), "select_name");
  EXPECT_EQ(var(col_ivr_var1), target_digits(0, "204"));
  EXPECT_TRUE(played(none).empty());
  press({"0"});
  EXPECT_EQ(state(), "ask_extension");
}

TEST_F(attendant_keys, keys_while_ringing) {
  for (const char* state_name : {"ringing", "noise", "redirecting"}) {
    SCOPED_TRACE(state_name);
    call(state_name, attendant_account);
    // Registered under the caller's key, so the star can find this leg and end it.
    int ringing = leg("l1@h#2", key, ext[2], d1);
    auto sent = press({"5"});
    EXPECT_EQ(timers(sent), (lines{"Clear", "timeout 30000 ", "press  "}));
    EXPECT_TRUE(calls.row_exists(ringing));
    sent = press({"*"});
    EXPECT_TRUE(ended(sent, "l1@h#2", "487"));
    EXPECT_FALSE(calls.row_exists(ringing));
    EXPECT_EQ(state(), "ask_extension");
    calls.clear();
    // A plain call keeps ringing.
    call(state_name, 0);
    ringing = leg("l1@h#2", key, ext[2], d1);
    // A plain call has no menu behind it, so the star resets the timers and nothing else.
    EXPECT_EQ(timers(press({"*"})), (lines{"Clear", "press  "}));
    EXPECT_TRUE(calls.row_exists(ringing));
    EXPECT_EQ(state(), state_name);
    calls.clear();
  }
}

TEST_F(attendant_keys, stars_in_the_menu) {
  call("ask_extension", attendant_account);
  press({"*", "#"});
  EXPECT_EQ(state(), "special");
  calls.clear();
  call("busy", attendant_account);
  auto menu = played(press({"*", "*"}));
  EXPECT_EQ(menu.size(), 2u);
  EXPECT_EQ(state(), "ask_extension");
  // The two stars pressed from "busy" are still in col_ivr_var4, so these keys make "***#", which
  // does not begin with "*#" as a special code must.
  press({"*", "#"});  // the kept stars: no special code
  EXPECT_EQ(state(), "ask_extension");
  EXPECT_EQ(var(col_ivr_var4), "***#");
  calls.clear();
  call("ask_extension", 0);
  EXPECT_EQ(timers(press({"*", "#"})),
            (lines{"Clear", "press  ", "Clear", "press  "}));
  EXPECT_EQ(state(), "ask_extension");
}

// The host's reboots while a test counts them.
int reboots = 0;
void count_reboot() { ++reboots; }

TEST_F(attendant_keys, special_codes) {
  const struct {
    const char* what;
    const char* ipadr;
    const char* restore;
    const char* admin;  // 201's admin setting
    const char* code;
    const char* state;
  } cases[] = {
      {"version", "", "", "", "*#5190213#", "say_ver"},
      {"address", "*#4#", "", "", "*#4#", "say_ip"},
      {"no address code", "", "", "", "*#4#", "not_existing"},
      {"wrong code", "*#4#", "*#7#", "true", "*#99#", "not_existing"},
      {"restore, no admin", "", "*#7#", "false", "*#7#", "not_existing"},
  };
  reboots = 0;
  // A reboot is only counted here. The hook is global, so it has to be set back before the test
  // ends.
  host_reboot = count_reboot;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both codes are set in every round, because the values are global and would otherwise carry
    // over from the previous case.
    setting_values[setting_code_ipadr] = str(c.ipadr);
    setting_values[setting_code_restore] = str(c.restore);
    set_extension(ext[1], col_admin, c.admin);
    call("ask_extension", attendant_account);
    std::vector<std::string> keys;
    for (const char* k = c.code; *k; ++k) keys.push_back(std::string(1, *k));
    auto list = played(press(keys));
    EXPECT_EQ(state(), c.state);
    if (std::string(c.state) == "say_ver")
      EXPECT_EQ(list.back(), resolved(spell_digits(str(version_number()))));
    if (std::string(c.state) == "not_existing") {
      // A refused code leaves nothing behind, so the next key starts from empty input.
      EXPECT_EQ(var(col_ivr_var4), "");
      EXPECT_EQ(var(col_ivr_var1), target_digits(0, ""));
    }
    bus.media_end(key);
    EXPECT_EQ(state(), "ask_extension");
    calls.clear();
  }
  // The restore code from a caller that is no extension.
  setting_values[setting_code_restore] = str("*#7#");
  set_extension(ext[1], col_admin, "true");
  call("ask_extension", attendant_account);
  // ext[1] is an admin, but the row no longer names an extension, so the caller cannot be matched
  // to that right.
  calls.set(row, col_extension, str::null, false, false);
  press({"*", "#", "7", "#"});
  EXPECT_EQ(state(), "not_existing");
  EXPECT_FALSE(logged("Restoring default configuration"));
  host_reboot = reboot_refused;
  EXPECT_EQ(reboots, 0);
}

TEST_F(attendant_keys, restore_code_of_an_admin) {
  setting_values[setting_code_restore] = str("*#7#");
  set_extension(ext[1], col_admin, "true");
  str saved_name = default_config_file_name;
  auto saved_restored = on_configuration_restored;
  default_config_file_name = str("default.cfg");
  reboots = 0;
  host_reboot = count_reboot;

  // A configuration document: "restore", whose end ends the call and
  // reboots.
  write_file(str("<?xml version=\"1.0\"?><Config><SetSetting "
                 "name=\"code_ipadr\">*#8#</SetSetting></Config>"),
             default_config_file_name);
  call("ask_extension", attendant_account);
  press({"*", "#", "7", "#"});
  EXPECT_TRUE(logged("Restoring default configuration"));
  // The value comes from the document just written, which shows that the file was really loaded
  // and not just the prompt chosen.
  EXPECT_EQ(s(setting_values[setting_code_ipadr]), "*#8#");
  EXPECT_EQ(state(), "restore");
  // The reboot waits for the end of the prompt, so that the caller still hears it; media_end below
  // triggers both the ending and the reboot.
  EXPECT_EQ(reboots, 0);
  auto end = bus.media_end(key);
  EXPECT_TRUE(ended(end, key, "487"));
  EXPECT_EQ(reboots, 1);

  // An archive whose restore restarts in place: the row is gone, nothing
  // more goes out for the call, the reboot comes at once.
  write_file(config_backup(), default_config_file_name);
  // Emptying the table takes the row away while the key is still being handled, so nothing after
  // the restore may rely on it.
  on_configuration_restored = [] { calls.clear(); };
  setting_values[setting_code_restore] = str("*#7#");
  set_extension(ext[1], col_admin, "true");
  call("ask_extension", attendant_account);
  // The first three keys are pressed apart, so that restored holds only what the final "#" sent.
  press({"*", "#", "7"});
  auto restored = press({"#"});
  EXPECT_EQ(reboots, 2);
  EXPECT_EQ(played(restored).size(), 0u);
  // An accepted key normally sends two, the hang-up timer and the cancel of "press"; with the row
  // gone the second is missing.
  EXPECT_EQ(count(restored, "SetDialogTimeout"), 1);  // the hang-up timer
  // Set back before the next case, where the row has to survive to show "not_existing".
  on_configuration_restored = saved_restored;

  // No default configuration: as a wrong code, no reboot.
  pbx_config::TearDown();
  pbx_config::SetUp();
  fill_service_entries();
  setting_values[setting_code_restore] = str("*#7#");
  set_extension(ext[1], col_admin, "true");
  default_config_file_name = str("missing.cfg");
  call("ask_extension", attendant_account);
  press({"*", "#", "7", "#"});
  EXPECT_EQ(state(), "not_existing");
  // Still the two reboots from the cases above.
  EXPECT_EQ(reboots, 2);
  host_reboot = reboot_refused;
  default_config_file_name = saved_name;
}

}  // namespace
