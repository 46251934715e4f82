// Taking a call into the attendant, at the bus: redirection of all calls and
// the night service, the first language, the hang-up timer and callers on
// an extension's cell phone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "features/entries.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"
#include "services/attendant.h"
#include "services/entries.h"

namespace {

struct attendant_start : pbx_config {
  bus_recorder bus;
  int hunt_a = 0, hunt_b = 0;  // accounts 500 and 501: where redirects land
  int night_flag = 0;          // service flag 151, state "true"

  void SetUp() override {
    pbx_config::SetUp();
    fill_service_entries();
    fill_feature_entries();
    ctrl_run_mutex.lock();
    bus.clear();
    hunt_a = add_account(d1, t_hunts, "500", hunts.new_row(true));
    hunt_b = add_account(d1, t_hunts, "501", hunts.new_row(true));
    int row = srvflags.new_row(false);
    srvflags.set(row, col_state, str::t, true, false);
    night_flag = add_account(d1, t_srvflags, "151", row);
  }
  void TearDown() override {
    bus.clear();
    ctrl_run_mutex.unlock();
    pbx_config::TearDown();
  }

  // An incoming call from the From text to the attendant account 100.
  int add_call(const char* id, const char* from, int account) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id), false, false);
    calls.set(r, col_from, str(from), false, false);
    calls.set(r, col_to, str("<sip:100@d1.example>"), false, false);
    calls.set(r, col_type, c_type_attendant, false, false);
    calls.set(r, col_ivr_user, account ? str(account, 1) : str::null, false,
              false);
    calls.set(r, col_domain, str(d1, 1), false, false);
    calls.set(r, col_state, str("alerting"), false, false);
    calls.set(r, col_lang, str("fr"), false, false);
    return r;
  }
  // The log emptied, its repetition state too, every line kept.
  void fresh_log() {
    log_reset_state();
    log_up = true;
    set_log_level(9);
    set_log_length(-1);
    for (int c = 0; c < log_category_count; ++c) set_log_category(c, true);
  }
  void config(const str& column, const char* value) {
    attendants.set(attendant_row, column, str(value), false, false);
  }
  std::string column(int r, const str& c) { return s(calls.get(r, c)); }
  // Whether the call of row r went to the hunt group account: its stand-in
  // took the call, which ends it with 480 for now, and the account's state
  // went out to its watchers as the row went.
  // The group has no stages and no final destination: its start ends the
  // call at once.
  bool handed_to_hunt(int r, int account) {
    return !calls.row_exists(r) &&
           count_log("Hunt Group " +
                     std::string(user_alias_name(account).data(),
                                 user_alias_name(account).length()) +
                     ": Moving to next stage") > 0 &&
           count_log("Hunt: Last stage, no destination") > 0 &&
           count_log("Stand-in notify_dialog_state: " +
                     std::to_string(account) + " 0") > 0;
  }
  // The timers armed (SetDialogTimeout with Expires), as "name expires".
  std::vector<std::string> timers(const std::vector<bus_command>& sent) {
    std::vector<std::string> out;
    for (const bus_command& m : sent)
      if (m.name == "SetDialogTimeout" && m.has("Expires"))
        out.push_back(m.child("Arg1") + " " + m.child("Expires"));
    return out;
  }
};

TEST_F(attendant_start, redirection_through_the_flags) {
  const struct {
    const char* flag;
    const char* night;
    int routed_to;  // 0: not routed, else 500 or 501
    const char* line;
    int level;
  } cases[] = {
      // "#t" first wins whatever the flag after it says.
      {"#T 150", "500 501", 500, "Attendant: Redirect all calls to 500", 7},
      {"151", "501", 501, "Attendant: Goto night service 501", 7},
      // 150 is off: the walk ends at the second position, which has no
      // destination, so 151 (on) is never looked at.
      {"150 151", "500", 0, "", 0},
      // An extension is no service flag: logged and skipped, the list goes
      // on.
      {"201", "500", 0, "Attendant: Account 201 is not a Service Flag", 3},
      {"201 #t", "500 501", 501, "Attendant: Account 201 is not a Service Flag",
       3},
      {"nobody 151", "500 501", 501,
       "Attendant: Account nobody is not a Service Flag", 3},
      // A destination that cleans to nothing ends the walk.
      {"#t", "", 0, "", 0},
      {"", "500", 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flag) + " / " + c.night);
    fresh_log();
    config(col_flag, c.flag);
    config(col_night, c.night);
    int r = add_call("c1", "<sip:+12125550100@d1.example>", attendant_account);
    bool routed;
    {
      attendant a(str("c1"));
      routed = a.check_redirect();
      EXPECT_EQ(a.row == 0, routed);
    }
    bus.drain();
    EXPECT_EQ(routed, c.routed_to != 0);
    if (c.routed_to) {
      EXPECT_TRUE(handed_to_hunt(r, c.routed_to == 500 ? hunt_a : hunt_b));
    } else {
      EXPECT_EQ(column(r, col_type), "attendant");
    }
    if (*c.line) {
      EXPECT_TRUE(logged_at(c.line, c.level)) << c.line;
    }
    calls.delete_row(r);
  }
}

TEST_F(attendant_start, without_a_configuration_nothing_redirects) {
  config(col_flag, "#t");
  config(col_night, "500");
  config(col_first_lang, "de");
  config(col_hangup, "60");
  int r = add_call("c1", "<sip:+12125550100@d1.example>", 0);
  {
    attendant a(str("c1"));
    EXPECT_FALSE(a.check_redirect());
    a.set_first_language();
    a.start_hangup_timer();
  }
  EXPECT_EQ(column(r, col_lang), "fr");
  EXPECT_EQ(column(r, col_type), "attendant");
  EXPECT_TRUE(bus.drain().empty());
}

TEST_F(attendant_start, first_language_replaces_the_incoming_one) {
  int r = add_call("c1", "<sip:+12125550100@d1.example>", attendant_account);
  config(col_first_lang, "");
  { attendant(str("c1")).set_first_language(); }
  EXPECT_EQ(column(r, col_lang), "fr");
  config(col_first_lang, "de");
  { attendant(str("c1")).set_first_language(); }
  EXPECT_EQ(column(r, col_lang), "de");
  EXPECT_TRUE(logged_at("Attendant: Set language to first language de", 7));
}

TEST_F(attendant_start, hangup_timer_only_for_a_positive_number) {
  add_call("c1", "<sip:+12125550100@d1.example>", attendant_account);
  const struct {
    const char* hangup;
    std::vector<std::string> armed;
  } cases[] = {
      {"", {}},
      {"0", {}},
      {"abc", {}},
      {"-5", {}},
      {"60", {"timeout 60000"}},
      {" 45 ", {"timeout 45000"}},
  };
  for (const auto& c : cases) {
    config(col_hangup, c.hangup);
    { attendant(str("c1")).start_hangup_timer(); }
    EXPECT_EQ(timers(bus.drain()), c.armed) << "'" << c.hangup << "'";
  }
}

// 203's cell phone is +12125550123; the caller comes from outside.
TEST_F(attendant_start, callers_on_an_extensions_cell_phone) {
  set_extension(ext[3], col_cell, "+12125550123");
  config(col_hangup, "60");
  const struct {
    const char* from;
    const char* pin;
    const char* lang;       // the row's lang before
    const char* extension;  // the row's calling extension
    bool menu;              // cell_calling reached
    bool target;            // target became 203
    const char* lang_after;
  } cases[] = {
      {"<sip:+12125550123@d1.example>", "1234", "", "", true, true, "en"},
      // Local form of the same number.
      {"<sip:2125550123@d1.example>", "1234", "fr", "", true, true, "fr"},
      // No mailbox PIN: an ordinary caller, the target stays set.
      {"<sip:+12125550123@d1.example>", "", "", "", false, true, ""},
      // An extension calling never counts.
      {"<sip:+12125550123@d1.example>", "1234", "", "202", false, false, ""},
      {"<sip:+12125550199@d1.example>", "1234", "", "", false, false, ""},
      {"<sip:anonymous@anonymous.invalid>", "1234", "", "", false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " pin '" + c.pin + "' ext '" +
                 c.extension + "'");
    fresh_log();
    set_extension(ext[3], col_mb_pin, c.pin);
    int r = add_call("c1", c.from, attendant_account);
    calls.set(r, col_lang, str(c.lang), false, false);
    calls.set(r, col_extension, *c.extension ? str(ext[2], 1) : str::null,
              false, false);
    bool menu;
    int target;
    {
      attendant a(str("c1"));
      menu = a.check_cell_caller();
      target = a.target;
      EXPECT_EQ(s(a.state), menu ? "cell_calling" : "");
    }
    auto sent = bus.drain();
    EXPECT_EQ(menu, c.menu);
    EXPECT_EQ(target, c.target ? ext[3] : 0);
    EXPECT_EQ(column(r, col_lang), c.lang_after);
    EXPECT_EQ(column(r, col_state), c.menu ? "connected" : "alerting");
    if (c.menu) {
      EXPECT_EQ(timers(sent), std::vector<std::string>{"timeout 60000"});
      EXPECT_TRUE(logged_at("Received call from cell phone +12125550123", 7));
      ASSERT_FALSE(bus.named("SetDialogState").empty());
      EXPECT_NE(bus.named("SetDialogState")
                    .back()
                    .child("PlayFile")
                    .find("aa_outbound.wav"),
                std::string::npos);
    } else {
      EXPECT_TRUE(timers(sent).empty());
    }
    EXPECT_EQ(column(r, col_ivr_var1),
              std::to_string(c.target ? ext[3] : 0) + " ");
    bus.clear();
    calls.delete_row(r);
  }
}

// The command names taken, in order.
std::vector<std::string> names(const std::vector<bus_command>& sent) {
  std::vector<std::string> out;
  for (const bus_command& m : sent) out.push_back(m.name);
  return out;
}

enum entry { by_start, by_enter };

void run(entry how, const char* id, int account, const char* text, bool check) {
  attendant a{str(id)};
  if (how == by_start)
    a.start(account, check);
  else
    a.enter(str(text), check);
}

// The attendant account's own call: legs rung before end, fax detection by
// the menu inputs (start only), the welcome with the call answered and the
// statistics state "dt" (start only).
TEST_F(attendant_start, answering_with_the_welcome) {
  config(col_hangup, "60");
  const struct {
    entry how;
    const char* input_3;
    std::vector<std::string> sent;
    const char* stat;
  } cases[] = {
      {by_start,
       "F",
       {"ClearDialogTimeout", "SetDialogState", "FaxDetection",
        "SetDialogTimeout", "SetDialogState"},
       "dt"},
      {by_start,
       "3",
       {"ClearDialogTimeout", "SetDialogState", "SetDialogTimeout",
        "SetDialogState"},
       "dt"},
      {by_enter,
       "f",
       {"ClearDialogTimeout", "SetDialogState", "SetDialogTimeout",
        "SetDialogState"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how == by_start ? "start " : "enter ") +
                 c.input_3);
    config(col_input_3, c.input_3);
    int r = add_call("c1", "<sip:+12125550100@d1.example>", attendant_account);
    int leg = calls.new_row(false);
    calls.set(leg, col_id, str("leg1"), false, false);
    calls.set(leg, col_reference, str("c1"), false, false);
    run(c.how, "c1", 0, "", true);
    auto sent = bus.drain();
    EXPECT_EQ(names(sent), c.sent);
    EXPECT_FALSE(calls.row_exists(leg));
    EXPECT_EQ(sent[1].child("CallID"), "leg1");
    EXPECT_EQ(sent[1].child("StateCode"), "487");
    for (const bus_command& m : sent)
      if (m.name == "FaxDetection") {
        EXPECT_EQ(m.child("Fax"), "true");
      }
    const bus_command& welcome = sent.back();
    EXPECT_EQ(welcome.child("CallID"), "c1");
    EXPECT_NE(welcome.child("PlayFile").find("aa_welcome_auto.wav"),
              std::string::npos);
    EXPECT_EQ(welcome.child("StateCode"), "200");
    EXPECT_EQ(welcome.child("StateReason"), "Ok");
    EXPECT_EQ(timers(sent), std::vector<std::string>{"timeout 60000"});
    EXPECT_EQ(column(r, col_ivr_state), "welcome");
    EXPECT_EQ(column(r, col_state), "connected");
    EXPECT_EQ(column(r, col_st), c.stat);
    bus.clear();
    calls.delete_row(r);
  }
}

// Each entry stops at the first step that takes the call.
TEST_F(attendant_start, where_each_entry_stops) {
  set_extension(ext[3], col_cell, "+12125550123");
  set_extension(ext[3], col_mb_pin, "1234");
  const char* outside = "<sip:+12125550100@d1.example>";
  const char* cell = "<sip:+12125550123@d1.example>";
  const struct {
    entry how;
    const char* from;
    bool check;
    const char* flag;
    const char* trigger;
    const char* ivr_state;  // afterwards; empty: routed to 500
    const char* state;      // the call's state afterwards
    bool cell_owner;        // target written back is 203
  } cases[] = {
      // Dial by name first: the call is not answered here.
      {by_start, outside, true, "", "START", "search_name", "alerting", false},
      {by_enter, outside, true, "", "start", "search_name", "alerting", false},
      // A flag that names no service flag is skipped: the welcome.
      {by_start, outside, true, "201", "", "welcome", "connected", false},
      // Redirection of all calls comes before dial by name.
      {by_start, outside, true, "#t", "start", "", "", false},
      {by_enter, outside, false, "#t", "", "", "", false},
      // The cell-phone caller, only when asked for, before anything else.
      {by_start, cell, true, "#t", "start", "cell_calling", "connected", true},
      {by_enter, cell, true, "", "", "cell_calling", "connected", true},
      {by_enter, cell, false, "", "", "welcome", "connected", false},
      {by_start, cell, false, "", "", "welcome", "connected", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how == by_start ? "start " : "enter ") + c.from +
                 (c.check ? " check " : " ") + c.flag + " " + c.trigger);
    config(col_flag, c.flag);
    config(col_night, "500");
    config(col_name_trigger, c.trigger);
    fresh_log();
    int r = add_call("c1", c.from, attendant_account);
    run(c.how, "c1", 0, "", c.check);
    bus.drain();
    if (!*c.ivr_state) {
      EXPECT_TRUE(handed_to_hunt(r, hunt_a));
    } else {
      EXPECT_EQ(column(r, col_ivr_state), c.ivr_state);
      EXPECT_EQ(column(r, col_state), c.state);
      EXPECT_EQ(column(r, col_ivr_var1),
                std::to_string(c.cell_owner ? ext[3] : 0) + " ");
    }
    bus.clear();
    calls.delete_row(r);
  }
}

// A new call to an extension and a camp-on's pass-on with a text go to the
// hand-over with the target set, after the first language of an attendant;
// neither asks for the cell-phone check, and the flags do not count.
TEST_F(attendant_start, handing_over_to_the_account) {
  set_extension(ext[3], col_cell, "+12125550123");
  set_extension(ext[3], col_mb_pin, "1234");
  set_extension(ext[2], col_cfa, "500");
  config(col_flag, "#t");
  config(col_night, "501");
  config(col_first_lang, "de");
  const struct {
    entry how;
    int account;
    const char* text;
    int target;
    const char* digits;
    const char* outcome;  // the hand-over's own result, once it is built
  } cases[] = {
      {by_start, ext[2], "", ext[2], "202", "hunt"},  // 202 forwards to 500
      {by_enter, 0, "500", hunt_a, "500", "hunt"},
      {by_enter, 0, "nobody", 0, "nobody", "not_existing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how == by_start ? "start " : "enter ") +
                 std::to_string(c.account) + " '" + c.text + "'");
    fresh_log();
    int r = add_call("c1", "<sip:+12125550123@d1.example>", attendant_account);
    if (c.how == by_start) calls.set(r, col_ivr_user, str::null, false, false);
    run(c.how, "c1", c.account, c.text, false);
    bus.drain();
    std::string stand_in = "Stand-in attendant::transfer_to_account: c1 " +
                           std::to_string(c.target);
    if (!count_log(stand_in) && std::string(c.outcome) == "hunt") {
      // The hunt group ends the call at once: the row is gone.
      EXPECT_TRUE(handed_to_hunt(r, hunt_a));
      bus.clear();
      continue;
    }
    // A plain call to an extension has no attendant, so no first language.
    EXPECT_EQ(column(r, col_lang), c.how == by_start ? "fr" : "de");
    EXPECT_NE(column(r, col_ivr_state), "cell_calling");
    EXPECT_NE(column(r, col_ivr_user), std::to_string(hunt_b));
    if (count_log(stand_in)) {
      EXPECT_EQ(column(r, col_ivr_var1),
                std::to_string(c.target) + " " + c.digits);
    } else {
      EXPECT_EQ(column(r, col_ivr_state), c.outcome);
    }
    bus.clear();
    calls.delete_row(r);
  }
}

// A new call from a black-listed number ends before anything else; a call
// passed on is not checked again.
TEST_F(attendant_start, black_listed_callers_are_refused_on_a_new_call) {
  set_extension(ext[3], col_cell, "+12125550100");
  set_extension(ext[3], col_mb_pin, "1234");
  config(col_flag, "#t");
  config(col_night, "500");
  const struct {
    entry how;
    int account;    // the account argument of start
    int list_user;  // the address book's owner; 0 for the domain's
    const char* type;
    bool refused;
  } cases[] = {
      {by_start, 0, 0, "black", true},
      {by_start, 0, 0, "white", false},
      {by_start, ext[2], ext[2], "black", true},
      // The domain's entry counts when the account has none of its own.
      {by_start, ext[2], 0, "black", true},
      // Another account's list does not count for this one.
      {by_start, 0, ext[2], "black", false},
      {by_enter, 0, 0, "black", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how == by_start ? "start " : "enter ") +
                 std::to_string(c.account) + " list of " +
                 std::to_string(c.list_user) + " " + c.type);
    fresh_log();
    int entry = adrbook.new_row(false);
    adrbook.set(entry, col_domain, str(d1, 1), false, false);
    adrbook.set(entry, col_user, c.list_user ? str(c.list_user, 1) : str::null,
                false, false);
    adrbook.set(entry, col_number, str("+12125550100"), false, false);
    adrbook.set(entry, col_type, str(c.type), false, false);
    int r = add_call("c1", "<sip:2125550100@d1.example>", attendant_account);
    if (c.account) calls.set(r, col_ivr_user, str::null, false, false);
    run(c.how, "c1", c.account, "", true);
    auto sent = bus.drain();
    EXPECT_EQ(logged_at("Attendant: Caller +12125550100 is on black list, "
                        "dropping the call",
                        5),
              c.refused);
    if (c.refused) {
      EXPECT_FALSE(calls.row_exists(r));
      ASSERT_EQ(names(sent), (std::vector<std::string>{"ClearDialogTimeout",
                                                       "SetDialogState"}));
      EXPECT_EQ(sent[1].child("StateCode"), "486");
      EXPECT_EQ(sent[1].child("StateReason"), "Black listed Number");
    } else {
      EXPECT_TRUE(calls.row_exists(r));
    }
    adrbook.delete_row(entry);
    bus.clear();
    calls.delete_row(r);
  }
}

}  // namespace
