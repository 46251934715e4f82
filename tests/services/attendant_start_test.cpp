// Taking a call into the attendant, at the bus: redirection of all calls and
// the night service, the first language, the hang-up timer and callers on
// an extension's cell phone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/run_locks.h"
#include "services/attendant.h"

namespace {

struct attendant_start : pbx_config {
  bus_recorder bus;
  int hunt_a = 0, hunt_b = 0;  // accounts 500 and 501: where redirects land
  int night_flag = 0;          // service flag 151, state "true"

  void SetUp() override {
    pbx_config::SetUp();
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
      int hunt = c.routed_to == 500 ? hunt_a : hunt_b;
      EXPECT_EQ(column(r, col_type), "hunt");
      EXPECT_EQ(column(r, col_ivr_user), std::to_string(hunt));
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

}  // namespace
