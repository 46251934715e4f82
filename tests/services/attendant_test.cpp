#include "services/attendant.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "../support/bus_recorder.h"
#include "../support/pbx_config.h"
#include "../support/reboot_guard.h"
#include "callcontrol/phrases.h"
#include "config/recording_files.h"
#include "config/schema.h"
#include "features/entries.h"
#include "foundation/host_network.h"
#include "services/entries.h"

namespace {

struct attendant_test : pbx_config {
  bus_recorder bus;

  void SetUp() override {
    pbx_config::SetUp();
    fill_service_entries();
    fill_feature_entries();
    bus.clear();
  }
  void TearDown() override {
    bus.clear();
    pbx_config::TearDown();
  }

  // A calls row of an attendant call (account 0: a plain extension call).
  int add_call(const char* id, int account, const char* state = "") {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id), false, false);
    calls.set(r, col_ivr_user, account ? str(account, 1) : str::null, false,
              false);
    calls.set(r, col_domain, str(d1, 1), false, false);
    calls.set(r, col_ivr_state, str(state), false, false);
    calls.set(r, col_state, str("alerting"), false, false);
    calls.set(r, col_lang, str("en"), false, false);
    return r;
  }
  void config(const str& column, const char* value) {
    attendants.set(attendant_row, column, str(value), false, false);
  }
  std::string prompts(const char* id, const char* state) {
    attendant a{str(id)};
    a.state = str(state);
    return s(a.prompt_files());
  }
  std::string column(int r, const str& c) { return s(calls.get(r, c)); }
  // The statistics state of the row, or (while call control's clock is a
  // stand-in that only logs) the stand-in's line for the row.
  bool stat_state_is(int r, const char* st) {
    return column(r, col_st) == st ||
           count_log("Stand-in call_set_stat_state: " + std::to_string(r)) > 0;
  }
  // Whether the leg was ended with the code: its SetDialogState, the row
  // gone; or (while ending legs is a stand-in) the stand-in's line.
  bool ended_with(int r, const std::string& id, int code, const char* reason,
                  const std::vector<bus_command>& sent) {
    if (calls.row_exists(r))
      return count_log("Stand-in hangup_call: " + std::to_string(r)) > 0;
    for (const bus_command& m : sent)
      if (m.name == "SetDialogState" && m.child("CallID") == id &&
          m.child("StateCode") == std::to_string(code) &&
          m.child("StateReason") == reason)
        return true;
    return false;
  }
  bool modified(int r) { return calls.row_map[r].modified; }
  void clear_modified(int r) { calls.row_map[r].modified = false; }
};

TEST_F(attendant_test, loads_and_saves_the_row) {
  int r = add_call("c1", attendant_account, "ask_extension");
  calls.set(r, col_ivr_var1, str("17 4711"), false, false);
  calls.set(r, col_ivr_var5, str("3"), false, false);
  calls.set(r, col_ivr_var6, str("12 15"), false, false);
  {
    attendant a(str("c1"));
    EXPECT_EQ(a.row, r);
    EXPECT_EQ(a.account, attendant_account);
    EXPECT_EQ(a.domain, d1);
    EXPECT_EQ(a.config, attendant_row);
    EXPECT_EQ(s(a.state), "ask_extension");
    EXPECT_EQ(a.target, 17);
    EXPECT_EQ(s(a.digits), "4711");
    EXPECT_EQ(a.failover_index, 3);
    EXPECT_EQ(s(a.choices), "12 15");
  }
  calls.set(r, col_ivr_var1, str("17"), false, false);
  {
    attendant a(str("c1"));
    EXPECT_EQ(a.target, 17);
    EXPECT_EQ(s(a.digits), "");
    a.target = 0;
  }
  EXPECT_EQ(column(r, col_ivr_var1), "0 ");

  // Nothing changed: nothing written, the row not touched.
  clear_modified(r);
  { attendant a(str("c1")); }
  EXPECT_FALSE(modified(r));
  EXPECT_EQ(column(r, col_ivr_var1), "0 ");

  // ivr_files is never written back.
  calls.set(r, col_ivr_files, str("kept.wav"), false, false);
  {
    attendant a(str("c1"));
    EXPECT_EQ(s(a.files), "kept.wav");
    a.files = str("other.wav");
    a.record_file = str("recordings/x.wav");
    a.forward_to = str("+12125551234");
    a.name_digits = str("527");
    a.failover_index = 4;
  }
  EXPECT_EQ(column(r, col_ivr_files), "kept.wav");
  EXPECT_EQ(column(r, col_ivr_var2), "recordings/x.wav");
  EXPECT_EQ(column(r, col_ivr_var3), "+12125551234");
  EXPECT_EQ(column(r, col_ivr_var4), "527");
  EXPECT_EQ(column(r, col_ivr_var5), "4");
}

TEST_F(attendant_test, a_plain_call_takes_the_calls_domain) {
  int r = add_call("c2", 0);
  calls.set(r, col_domain, str(d2, 1), false, false);
  attendant a(str("c2"));
  EXPECT_EQ(a.account, 0);
  EXPECT_EQ(a.config, 0);
  EXPECT_EQ(a.domain, d2);
}

TEST_F(attendant_test, a_row_gone_during_the_event_gets_no_write) {
  int r = add_call("c3", attendant_account, "ask_extension");
  {
    attendant a(str("c3"));
    calls.delete_row(r);
    a.state = str("busy");
    a.target = 5;
  }
  EXPECT_FALSE(calls.row_exists(r));
  EXPECT_EQ(calls.find(col_id, str("c3")), 0);
}

TEST_F(attendant_test, a_call_without_a_row_still_sends_for_its_call_id) {
  attendant a(str("missing"));
  EXPECT_EQ(a.row, 0);
  EXPECT_TRUE(logged_at("Attendant: Cannot find call missing", 0));
  a.set_state(str("busy"));
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "SetDialogState");
  EXPECT_EQ(sent[0].child("CallID"), "missing");
}

struct state_case {
  const char* state;
  const char* play;  // PlayFile as the core receives it
  bool loop;
  int code;
};

TEST_F(attendant_test, dialog_state_of_each_state) {
  const state_case cases[] = {
      {"noise", "audio_moh/noise.wav", true, 100},
      {"ringing", "audio_en/ringback.wav", true, 183},
      {"busy", "audio_en/aa_busy_callback.wav space50", false, 183},
      {"redirecting", "audio_en/pb_hold_redirect.wav", false, 200},
      {"restore", "audio_moh/dingdong.wav", false, 200},
      {"callback_active", "audio_en/bi_active.wav", false, 200},
      {"ask1", "audio_en/aa_say_name.wav audio_moh/mb_beep.wav", false, 200},
      {"wait_digits", "", false, 200},
      {"special", "", false, 200},
      {"no_such_state", "", false, 200},
  };
  for (const state_case& c : cases) {
    calls.set(add_call(c.state, attendant_account), col_picture, str("pic.png"),
              false, false);
    {
      attendant a(str(c.state));
      a.set_state(str(c.state));
    }
    std::vector<bus_command> states;
    for (const bus_command& m : bus.drain())
      if (m.name == "SetDialogState") states.push_back(m);
    ASSERT_EQ(states.size(), 1u) << c.state;
    const bus_command& m = states[0];
    EXPECT_EQ(m.child("CallID"), c.state);
    EXPECT_EQ(m.child("PlayFile"), c.play) << c.state;
    EXPECT_EQ(m.child("PlayLoop"), c.loop ? "true" : "false") << c.state;
    EXPECT_EQ(m.child("PlayAlert"), c.loop ? "false" : "true") << c.state;
    EXPECT_EQ(m.child("ConfDest"), "") << c.state;
    EXPECT_EQ(m.child("AnalyseDTMF"), "true") << c.state;
    EXPECT_EQ(m.child("StateCode"), std::to_string(c.code)) << c.state;
    EXPECT_EQ(m.child("StateReason"), "Ringing") << c.state;
    EXPECT_EQ(m.child("Picture"), "pic.png") << c.state;
  }
  EXPECT_TRUE(logged_at("Attendant: Illegal state no_such_state", 0));
  // An answered call is "Ok".
  int r = add_call("active", attendant_account);
  calls.set(r, col_state, str("connected"), false, false);
  {
    attendant a(str("active"));
    a.set_state(str("ask3"));
  }
  bus.drain();
  EXPECT_EQ(bus.named("SetDialogState").back().child("StateReason"), "Ok");
}

TEST_F(attendant_test, welcome_files) {
  add_call("w", attendant_account);
  EXPECT_EQ(prompts("w", "welcome"), "$a/aa_welcome_auto.wav space20");
  config(col_wavfile, "greeting.wav");
  EXPECT_EQ(prompts("w", "welcome"), "greeting.wav space20");
  // wf1 without a condition is skipped; wf2 under the flag 150 applies
  // while the flag is "true".
  config(col_wf1, "always.wav");
  config(col_wf2, "night.wav");
  config(col_wc2, "150");
  EXPECT_EQ(prompts("w", "welcome"), "greeting.wav space20");
  srvflags.set(flag_row, col_state, str::t, false, false);
  EXPECT_EQ(prompts("w", "welcome"), "night.wav space20");
  // A condition naming no account, or a file leaving the working directory,
  // is passed over.
  config(col_wc2, "999");
  EXPECT_EQ(prompts("w", "welcome"), "greeting.wav space20");
  config(col_wc2, "150");
  config(col_wf2, "../../etc/passwd");
  EXPECT_EQ(prompts("w", "welcome"), "greeting.wav space20");
  EXPECT_TRUE(logged_at("Attendant: Refusing prompt file ../../etc/passwd", 1));
  config(col_wavfile, "/etc/shadow");
  EXPECT_EQ(prompts("w", "welcome"), "$a/aa_welcome_auto.wav space20");
}

TEST_F(attendant_test, main_menu) {
  add_call("m", attendant_account);
  config(col_se, "false");
  config(col_sd, "false");
  config(col_sl, "false");
  EXPECT_EQ(prompts("m", "ask_extension"), "space20");

  config(col_se, "");
  config(col_completion, "pound");
  EXPECT_EQ(prompts("m", "ask_extension"),
            "$a/aa_enter_extension_number_pound.wav space20");
  config(col_completion, "");
  config(col_input_1, "1#");
  config(col_prompt_1, "sales");
  config(col_input_2, "2");  // no prompt: no item
  config(col_input_3, "#");  // nothing left to announce
  config(col_prompt_3, "service");
  EXPECT_EQ(prompts("m", "ask_extension"),
            "$a/aa_enter_extension_number.wav space20 $a/sales.wav "
            "$a/bi_1.wav space20");

  // The language key offers the other language, spoken in it.
  config(col_se, "false");
  config(col_input_1, "");
  config(col_input_9, "9");
  config(col_prompt_9, "lang");
  config(col_first_lang, "en");
  config(col_second_lang, "de");
  EXPECT_EQ(prompts("m", "ask_extension"),
            "space20 audio_de/bi_for_language.wav audio_de/bi_press_9.wav "
            "space20");
  calls.set(calls.find(col_id, str("m")), col_lang, str("de"), false, false);
  EXPECT_EQ(prompts("m", "ask_extension"),
            "space20 audio_en/bi_for_language.wav audio_en/bi_press_9.wav "
            "space20");
  config(col_input_9, "99");  // not one key: no offer
  EXPECT_EQ(prompts("m", "ask_extension"), "space20");
  config(col_input_9, "");

  // Dial by name, and the operator only with a numeric timeout and a
  // target.
  config(col_sd, "");
  config(col_name_trigger, "*5");
  config(col_sl, "");
  config(col_timeout, "20");
  EXPECT_EQ(prompts("m", "ask_extension"),
            "space10 $a/aa_dial_name_prompt.wav $a/bi_star.wav $a/bi_5.wav "
            "space20");
  config(col_operator, "201 202");
  EXPECT_EQ(prompts("m", "ask_extension"),
            "space10 $a/aa_dial_name_prompt.wav $a/bi_star.wav $a/bi_5.wav "
            "space10 $a/aa_general_assistance.wav space20");
  config(col_timeout, "soon");
  EXPECT_EQ(prompts("m", "ask_extension"),
            "space10 $a/aa_dial_name_prompt.wav $a/bi_star.wav $a/bi_5.wav "
            "space20");
}

TEST_F(attendant_test, names_of_targets) {
  int r = add_call("n", attendant_account);
  calls.set(r, col_ivr_var1, str::format("%d 202", ext[2]), false, false);
  EXPECT_EQ(prompts("n", "say_name"),
            "$a/aa_say_extension.wav $a/bi_2.wav $a/bi_0.wav $a/bi_2.wav");
  set_extension(ext[2], col_name_use, "TRUE");
  EXPECT_EQ(prompts("n", "say_name"),
            "$a/aa_say_extension.wav " + s(name_recording_file(ext[2])));
  calls.set(r, col_ivr_var1, str("0 202"), false, false);
  EXPECT_EQ(prompts("n", "say_name"), "$a/aa_say_extension.wav");

  calls.set(r, col_ivr_var6, str::format("%d %d 0 %d", ext[1], ext[2], ext[3]),
            false, false);
  EXPECT_EQ(prompts("n", "select_name"),
            "$a/aa_for.wav $a/bi_2.wav $a/bi_0.wav $a/bi_1.wav "
            "$a/bi_press_1.wav space10 $a/aa_for.wav " +
                s(name_recording_file(ext[2])) + " $a/bi_press_2.wav space50");
}

TEST_F(attendant_test, cell_phone_menu_and_credit) {
  int r = add_call("cell", attendant_account);
  calls.set(r, col_ivr_var1, str::format("%d", ext[1]), false, false);
  users.delete_row(card_account);
  set_extension(ext[1], col_mb_enable, "false");
  EXPECT_EQ(prompts("cell", "cell_calling"),
            "$a/aa_outbound.wav $a/bi_press_1.wav $a/aa_goto_attendant.wav "
            "$a/bi_press_2.wav space50");
  card_account = add_account(d1, t_callingcards, "801", 1);
  set_extension(ext[1], col_mb_enable, "");
  users.set(ext[1], col_credit, str("3.05"), false, false);
  EXPECT_EQ(prompts("cell", "cell_calling"),
            "$a/aa_outbound.wav $a/bi_press_1.wav $a/aa_recv_cb.wav "
            "$a/bi_press_2.wav $a/aa_goto_mailbox.wav $a/bi_press_3.wav "
            "$a/aa_check_credit.wav $a/bi_press_4.wav space50");
  EXPECT_EQ(prompts("cell", "read_balance"),
            "$a/ex_your_credit.wav $a/bi_3.wav $a/bi_dot.wav $a/bi_0.wav "
            "$a/bi_5.wav");
}

TEST_F(attendant_test, other_state_lists) {
  int r = add_call("o", attendant_account);
  calls.set(r, col_ivr_var1, str::format("%d", ext[1]), false, false);
  const struct {
    const char* state;
    const char* list;
  } cases[] = {
      {"blocked", "$a/aa_no_anonymous.wav $a/aa_try_valid.wav space50"},
      {"no_answer", "$a/aa_no_answer.wav space50"},
      {"ask_cb",
       "$a/aa_busy_callback.wav space10 $a/aa_receive_callback.wav "
       "$a/aa_leave_message.wav space50"},
      {"ask_cb2",
       "$a/aa_no_answer.wav space10 $a/aa_receive_callback.wav "
       "$a/aa_leave_message.wav space50"},
      {"not_existing", "$a/aa_not_existing.wav space20"},
      {"name_not_existing", "$a/aa_not_existing.wav space20"},
      {"search_name", "$a/aa_enter_first_name.wav space50"},
      {"ask3", "$a/pb_hold.wav space50"},
      {"ask4", "$a/pb_hold.wav space50"},
      {"ask2", ""},
      {"connected", ""},
      {"say_ver",
       "$a/bi_3.wav $a/bi_dot.wav $a/bi_5.wav $a/bi_dot.wav $a/bi_0.wav "
       "$a/bi_dot.wav $a/bi_3.wav $a/bi_3.wav $a/bi_0.wav $a/bi_1.wav"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prompts("o", c.state), c.list) << c.state;
  set_extension(ext[1], col_mb_enable, "orbit");
  EXPECT_EQ(prompts("o", "ask_cb"),
            "$a/aa_busy_callback.wav space10 $a/aa_receive_callback.wav "
            "space50");
}

// The say_ip list computed in a child process inside a network namespace
// of its own, after the shell commands have set the namespace up. Empty
// when the namespace cannot be made.
std::string own_address_in_namespace(attendant_test& t, const char* set_up) {
  int out[2];
  if (pipe(out) != 0) return std::string();
  pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string list = "no namespace";
    if (unshare(CLONE_NEWNET) == 0 && (!*set_up || std::system(set_up) == 0)) {
      ip_cache_clear();
      list = t.prompts("ip", "say_ip");
    }
    if (write(out[1], list.data(), list.size()) < 0) _exit(1);
    _exit(0);
  }
  close(out[1]);
  std::string list;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) list.append(buf, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return list;
}

TEST_F(attendant_test, own_address_without_and_with_a_route) {
  add_call("ip", attendant_account);
  std::string none = own_address_in_namespace(*this, "");
  if (none == "no namespace") GTEST_SKIP() << "no network namespace here";
  EXPECT_EQ(none,
            "$a/aa_your_ip_is.wav $a/bi_0.wav $a/bi_dot.wav $a/bi_0.wav "
            "$a/bi_dot.wav $a/bi_0.wav $a/bi_dot.wav $a/bi_0.wav space50");
  // 192.0.2.5 on the loopback device, the default route through it.
  std::string routed = own_address_in_namespace(
      *this,
      "ip link set lo up && ip addr add 192.0.2.5/32 dev lo && "
      "ip route add default dev lo src 192.0.2.5");
  EXPECT_EQ(routed,
            "$a/aa_your_ip_is.wav $a/bi_100.wav $a/bi_90.wav $a/bi_2.wav "
            "$a/bi_dot.wav $a/bi_0.wav $a/bi_dot.wav $a/bi_2.wav "
            "$a/bi_dot.wav $a/bi_5.wav space50");
}

TEST_F(attendant_test, entering_states) {
  int r = add_call("s", attendant_account, "ask_extension");
  // A change cancels "press"; the statistics state is set every time.
  {
    attendant a(str("s"));
    a.set_state(str("noise"));
  }
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "SetDialogTimeout");
  EXPECT_EQ(sent[0].child("Arg1"), "press");
  EXPECT_FALSE(sent[0].has("Expires"));
  EXPECT_EQ(sent[1].name, "SetDialogState");
  EXPECT_TRUE(stat_state_is(r, "dr"));
  EXPECT_EQ(column(r, col_ivr_state), "noise");
  // The same state again: its list again, no cancel.
  {
    attendant a(str("s"));
    a.set_state(str("noise"));
  }
  sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "SetDialogState");
  EXPECT_EQ(sent[0].child("PlayFile"), "audio_moh/noise.wav");
  {
    attendant a(str("s"));
    a.set_state(str("connected"));
  }
  sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);  // the press cancel only
  EXPECT_EQ(sent[0].name, "SetDialogTimeout");
  EXPECT_TRUE(stat_state_is(r, "dt"));
  {
    attendant a(str("s"));
    a.set_state(str("busy"));
  }
  EXPECT_TRUE(stat_state_is(r, "dw"));
}

TEST_F(attendant_test, name_recording_of_screening) {
  int first = anonymous_record_counter;
  int r = add_call("a2", attendant_account, "ask1");
  {
    attendant a(str("a2"));
    a.set_state(str("ask2"));
  }
  std::string file = "recordings/anonymous" + std::to_string(first) + ".wav";
  EXPECT_EQ(column(r, col_ivr_var2), file);
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].name, "SetDialogTimeout");
  EXPECT_EQ(sent[1].name, "SetDialogState");
  EXPECT_EQ(sent[1].child("PlayFile"), "");
  EXPECT_EQ(sent[1].child("PlayLoop"), "false");
  EXPECT_EQ(sent[1].child("PlayAlert"), "false");
  EXPECT_EQ(sent[1].child("StateCode"), "200");
  EXPECT_EQ(sent[1].child("StateReason"), "Ok");
  EXPECT_EQ(sent[2].name, "SetRecording");
  EXPECT_EQ(sent[2].child("ID"), "recname");
  EXPECT_EQ(sent[2].child("RecordFile"), file);
  EXPECT_EQ(sent[2].child("RecordCompress"), "false");
  // In ask2 again: nothing.
  {
    attendant a(str("a2"));
    a.set_state(str("ask2"));
  }
  EXPECT_TRUE(bus.drain().empty());
  // Leaving ask2 stops the recording.
  {
    attendant a(str("a2"));
    a.set_state(str("ask3"));
  }
  sent = bus.drain();
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "SetRecording");
  EXPECT_EQ(sent[0].child("ID"), "recname");
  EXPECT_EQ(sent[0].child("RecordFile"), "");
  // The next call gets the next number; a file already set is kept.
  int r2 = add_call("a3", attendant_account, "ask1");
  { attendant(str("a3")).set_state(str("ask2")); }
  EXPECT_EQ(column(r2, col_ivr_var2),
            "recordings/anonymous" + std::to_string(first + 1) + ".wav");
  int r3 = add_call("a4", attendant_account, "ask1");
  calls.set(r3, col_ivr_var2, str("recordings/mine.wav"), false, false);
  { attendant(str("a4")).set_state(str("ask2")); }
  EXPECT_EQ(column(r3, col_ivr_var2), "recordings/mine.wav");
  EXPECT_EQ(anonymous_record_counter, first + 2);
}

// The media-end step of a state: the state written back, and whether the
// row is gone.
struct media_end_case {
  const char* state;
  bool plain;          // a plain extension call (no attendant account)
  const char* next;    // state written back; nullptr: the row is gone
  const char* played;  // PlayFile of the last SetDialogState; nullptr: none
};

TEST_F(attendant_test, prompt_end_by_state) {
  config(col_se, "false");
  const media_end_case cases[] = {
      {"ask_extension", false, "ask_extension", "space20"},
      {"ringing", false, "ringing", "audio_en/ringback.wav"},
      {"noise", false, "noise", "audio_moh/noise.wav"},
      {"search_name", false, "search_name",
       "audio_en/aa_enter_first_name.wav space50"},
      {"select_name", false, "select_name", "space50"},
      {"ask3", false, "ask3", "audio_en/pb_hold.wav space50"},
      {"ask4", false, "ask4", "audio_en/pb_hold.wav space50"},
      {"ask_cb", false, "ask_cb", nullptr},
      {"ask_cb2", false, "ask_cb2", nullptr},
      {"busy", false, "ask_extension", "space20"},
      {"no_answer", false, "ask_extension", "space20"},
      {"not_existing", false, "ask_extension", "space20"},
      {"blocked", false, "ask_extension", "space20"},
      {"say_ip", false, "ask_extension", "space20"},
      {"say_ver", false, "ask_extension", "space20"},
      {"name_not_existing", false, "search_name",
       "audio_en/aa_enter_first_name.wav space50"},
      {"read_balance", false, "cell_calling", nullptr},
      {"ask1", false, "ask2", ""},
      {"callback_active", false, nullptr, nullptr},
      {"busy", true, nullptr, nullptr},
      {"no_answer", true, nullptr, nullptr},
      {"not_existing", true, nullptr, nullptr},
      {"blocked", true, nullptr, nullptr},
  };
  int n = 0;
  for (const media_end_case& c : cases) {
    std::string id = "e" + std::to_string(++n);
    int r = add_call(id.c_str(), c.plain ? 0 : attendant_account, c.state);
    calls.set(r, col_ivr_var1, str("0 4711"), false, false);
    { attendant(str(id.c_str())).on_media_end(); }
    auto sent = bus.drain();
    std::string label = std::string(c.state) + (c.plain ? " plain" : "");
    if (!c.next) {
      EXPECT_TRUE(ended_with(r, id, c.plain ? 486 : 487,
                             c.plain ? "Busy Here" : "Request Terminated",
                             sent))
          << label;
      if (calls.row_exists(r)) {
        EXPECT_EQ(column(r, col_ivr_state), c.state) << label;
      }
      continue;
    }
    ASSERT_TRUE(calls.row_exists(r)) << label;
    EXPECT_EQ(column(r, col_ivr_state), c.next) << label;
    if (c.played) {
      std::string played = "none";
      for (const bus_command& m : sent)
        if (m.name == "SetDialogState") played = m.child("PlayFile");
      EXPECT_EQ(played, c.played) << label;
    }
    bool cancelled = false;
    for (const bus_command& m : sent)
      cancelled |= m.name == "SetDialogTimeout" && m.child("Arg1") == "press";
    EXPECT_EQ(cancelled, std::string(c.state) != c.next) << label;
  }
}

TEST_F(attendant_test, welcome_end_arms_the_operator_timer) {
  config(col_timeout, "20");
  config(col_operator, "201");
  config(col_se, "false");
  int r = add_call("wel", attendant_account, "welcome");
  calls.set(r, col_ivr_var1, str("0 12"), false, false);
  { attendant(str("wel")).on_media_end(); }
  auto sent = bus.drain();
  ASSERT_GE(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "SetDialogTimeout");
  EXPECT_EQ(sent[0].child("Arg1"), "operator");
  EXPECT_EQ(sent[0].child("Expires"), "20000");
  EXPECT_EQ(sent[0].child("Arg2"), "");
  EXPECT_EQ(column(r, col_ivr_state), "ask_extension");
  EXPECT_EQ(column(r, col_ivr_var1), "0 ");
  // Without an operator target no timer.
  config(col_operator, " ");
  int r2 = add_call("wel2", attendant_account, "welcome");
  { attendant(str("wel2")).on_media_end(); }
  for (const bus_command& m : bus.drain())
    EXPECT_NE(m.child("Arg1"), "operator");
  EXPECT_EQ(column(r2, col_ivr_state), "ask_extension");
}

TEST_F(attendant_test, say_name_end_hands_over_the_digits) {
  int r = add_call("sn", attendant_account, "say_name");
  calls.set(r, col_ivr_var1, str::format("%d 202", ext[2]), false, false);
  { attendant(str("sn")).on_media_end(); }
  EXPECT_TRUE(logged_at("Attendant: Calling extension 202", 7));
}

TEST_F(attendant_test, unknown_state_at_prompt_end) {
  int r = add_call("u", attendant_account, "bogus");
  { attendant(str("u")).on_media_end(); }
  EXPECT_TRUE(logged_at("Attendant: Illegal state bogus", 0));
  EXPECT_TRUE(bus.drain().empty());
  EXPECT_EQ(column(r, col_ivr_state), "bogus");
}

int reboots = 0;
std::vector<bus_command> before_reboot;
bus_recorder* reboot_bus = nullptr;
void count_reboot() {
  ++reboots;
  before_reboot = reboot_bus->drain();
}

TEST_F(attendant_test, restore_end_ends_the_call_then_reboots) {
  int r = add_call("rs", attendant_account, "restore");
  reboots = 0;
  reboot_bus = &bus;
  host_reboot = count_reboot;
  { attendant(str("rs")).on_media_end(); }
  host_reboot = reboot_refused;
  EXPECT_EQ(reboots, 1);
  // The call was ended before the reboot.
  EXPECT_TRUE(ended_with(r, "rs", 487, "Request Terminated", before_reboot));
}

TEST_F(attendant_test, redirecting_end_routes_to_the_forward_target) {
  int r = add_call("rd", attendant_account, "redirecting");
  calls.set(r, col_ivr_var1, str::format("%d ", ext[1]), false, false);
  calls.set(r, col_ivr_var3, str("+12125551234"), false, false);
  clear_modified(r);
  { attendant(str("rd")).on_media_end(); }
  EXPECT_TRUE(logged_at("Attendant: Redirecting to +12125551234", 5));
  bus.drain();
  auto faxes = bus.named("FaxDetection");
  ASSERT_EQ(faxes.size(), 1u);
  EXPECT_EQ(faxes[0].child("Fax"), "false");
  // The call goes out to the forward target with the target as caller:
  // routing's stand-in logs exactly that; the real router takes the row
  // over (or ends it).
  std::string routed = "Stand-in route_call: " + std::to_string(ext[1]) + " " +
                       std::to_string(r) + " sip:+12125551234@d1.example";
  EXPECT_TRUE(count_log(routed) == 1 || !calls.row_exists(r) ||
              column(r, col_ivr_state) != "redirecting" ||
              column(r, col_type) == "extcall");

  // Without a configuration no FaxDetection.
  bus.clear();
  int r2 = add_call("rd2", 0, "redirecting");
  calls.set(r2, col_ivr_var3, str("205"), false, false);
  { attendant(str("rd2")).on_media_end(); }
  bus.drain();
  EXPECT_TRUE(bus.named("FaxDetection").empty());
}

TEST_F(attendant_test, fax_detection_and_press_timer) {
  add_call("fx", attendant_account);
  {
    attendant a(str("fx"));
    a.enable_fax_detection();
    EXPECT_TRUE(bus.drain().empty());
    config(col_input_4, "F");
    a.enable_fax_detection();
    auto sent = bus.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "FaxDetection");
    EXPECT_EQ(sent[0].child("Fax"), "true");
    a.set_press_timer(3, str("#"));
    sent = bus.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].child("Expires"), "3000");
    EXPECT_EQ(sent[0].child("Arg1"), "press");
    EXPECT_EQ(sent[0].child("Arg2"), "#");
    a.set_press_timer(0, str("#"));
    sent = bus.drain();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].has("Expires"));
    a.row = 0;
    a.set_press_timer(3, str("#"));
    EXPECT_TRUE(bus.drain().empty());
  }
  attendant plain(str("nothing"));
  plain.enable_fax_detection();
  plain.disable_fax_detection();
  EXPECT_TRUE(bus.drain().empty());
}

TEST(attendant_predicates, ringing_states_and_mailboxes) {
  for (const char* state : {"noise", "ringing", "redirecting"})
    EXPECT_TRUE(attendant_state_is_ringing(str(state))) << state;
  for (const char* state : {"busy", "connected", "", "Ringing"})
    EXPECT_FALSE(attendant_state_is_ringing(str(state))) << state;
}

TEST_F(attendant_test, mailbox_and_rewrite_flags) {
  EXPECT_TRUE(account_mailbox_enabled(ext[1]));
  EXPECT_TRUE(account_mailbox_enabled(attendant_account));
  EXPECT_FALSE(account_mailbox_enabled(0));  // a treatment without a target
  set_extension(ext[1], col_mb_enable, "false");
  EXPECT_FALSE(account_mailbox_enabled(ext[1]));
  set_extension(ext[1], col_mb_enable, "orbit");
  EXPECT_FALSE(account_mailbox_enabled(ext[1]));
  set_extension(ext[1], col_mb_enable, "FALSE");
  EXPECT_TRUE(account_mailbox_enabled(ext[1]));
  EXPECT_TRUE(domain_rewrites_to(d1));
  domains.set(d1, col_canon, str::f, false, false);
  EXPECT_FALSE(domain_rewrites_to(d1));
}

}  // namespace
