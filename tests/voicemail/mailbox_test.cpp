// The mailbox service at the bus: events dispatched through call control's
// real handlers, the commands posted for the core read back.
#include "voicemail/mailbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "callcontrol/dialog_event_messages.h"
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/guess_wait.h"
#include "foundation/run_locks.h"
#include "mailbox_fixture.h"
#include "voicemail/entries.h"
#include "voicemail/mailbox_states.h"
#include "voicemail/message_store.h"

namespace {

// Follows one call from the greeting to its end: announcement, record, after_recording, thanks,
// then no row. The stored message changes along with it, from type com while it is being recorded
// to vmail once a key has ended it.
TEST_F(Mailbox, ALeftMessageIsStoredAndAnnounced) {
  std::vector<bus_command> sent = start();
  EXPECT_EQ(state(), "announcement");
  EXPECT_NE(find(sent, "ClearDialogTimeout"), nullptr);
  sent = bus.media_end("m@h");
  EXPECT_EQ(state(), "record");
  // find returns a pointer into sent, and null when the command is absent, hence the ASSERT before
  // it is used. Assigning to sent makes the old pointer invalid, so rec is looked up again after
  // the next event.
  const bus_command* rec = find(sent, "SetRecording");
  ASSERT_NE(rec, nullptr);
  // col_ivr_var4 carries the row number of the message being recorded, and the file name is built
  // from it: row 1 gives recordings/msg1.wav.
  int m = calls.get(row, col_ivr_var4).to_int();
  ASSERT_NE(m, 0);
  EXPECT_EQ(rec->child("RecordFile"),
            "recordings/msg" + std::to_string(m) + ".wav");
  EXPECT_EQ(t(messages.get(m, col_type)), "com");
  EXPECT_EQ(t(messages.get(m, col_from)), "<sip:201@d1.example>");

  sent = bus.dtmf("m@h", "#");
  EXPECT_EQ(state(), "after_recording");
  EXPECT_EQ(t(messages.get(m, col_type)), "vmail");
  // A message of zero seconds is kept here because a key ended it; the same length on a hang-up
  // would be discarded.
  EXPECT_EQ(t(messages.get(m, col_duration)), "0");
  rec = find(sent, "SetRecording");
  ASSERT_NE(rec, nullptr);
  // An empty RecordFile is the command that stops the recording.
  EXPECT_EQ(rec->child("RecordFile"), "");

  // No audio is recorded in the test, so the file is written by hand, and the mail settings and a
  // registration for ext[2] are put in place, before the 9 that finishes the message and sends the
  // notices.
  std::ofstream("recordings/msg" + std::to_string(m) + ".wav") << "audio";
  ext_set(ext[2], col_email_vmail, "plain");
  ext_set(ext[2], col_email_address, "o@example.test");
  domains.set(d1, col_email_from, str("pbx@example.test"), false, false);
  int reg = registrations.new_row(false);
  registrations.set(reg, col_callid, str("reg-202"), false, false);
  registrations.set(reg, col_fuser, str(ext[2], 1), false, false);
  registrations.set(reg, col_tuser, str(ext[2], 1), false, false);
  registrations.set(reg, col_contact, str("sip:202@127.0.0.1"), false, false);
  sent = bus.dtmf("m@h", "9");
  EXPECT_EQ(state(), "thanks");
  // New and saved messages, with the urgent ones in brackets: one new, none saved, none urgent.
  EXPECT_EQ(t(get_extension_setting(ext[2], col_vm_indicator)), "1/0 (0/0)");
  EXPECT_NE(find(sent, "SendNotify"), nullptr);
  // The voicemail notice is queued.
  EXPECT_NE(read_file(str("spool/0000001-00.msg"), true)
                .find(str("To: <o@example.test>")),
            -1);
  sent = bus.media_end("m@h");
  EXPECT_FALSE(calls.row_exists(row));
}

// A hang-up applies the too-short rule; a key keeps any message.
TEST_F(Mailbox, TooShortOnlyOnHangUp) {
  // Lengths are rounded to the nearest second: 1500 ms is stored as "2" and 3000 ms as "3". The
  // limit lies above 1400 ms and no higher than 1500 ms.
  struct row_case {
    int age_ms;
    bool kept;
    const char* duration;
  } cases[] = {{1400, false, ""}, {1500, true, "2"}, {3000, true, "3"}};
  for (const row_case& c : cases) {
    // The loop runs SetUp first and TearDown last, inside the pair that gtest runs itself, so the
    // fixture has to bear two calls of either in a row.
    SetUp();
    start();
    bus.media_end("m@h");
    // Read before the hang-up, because the number is taken from the call's row.
    int m = calls.get(row, col_ivr_var4).to_int();
    age_current(c.age_ms);
    std::vector<bus_command> sent = bus.hangup("m@h");
    EXPECT_EQ(messages.row_exists(m), c.kept) << c.age_ms;
    if (c.kept) {
      EXPECT_EQ(t(messages.get(m, col_duration)), c.duration);
      // A kept message must keep its file as well; a discarded one loses both row and file.
      EXPECT_EQ(find(sent, "DeleteFile"), nullptr);
    } else {
      EXPECT_NE(find(sent, "DeleteFile"), nullptr);
      EXPECT_GE(logged("too short, discarding it"), 1);
    }
    TearDown();
  }
}

// Nothing has been recorded yet, so no message row may exist, but the owner is still told of the
// call by mail.
TEST_F(Mailbox, HangUpDuringTheGreetingIsAMissedCall) {
  ext_set(ext[2], col_email_address, "o@example.test");
  domains.set(d1, col_email_from, str("pbx@example.test"), false, false);
  start();
  bus.hangup("m@h");
  EXPECT_EQ(messages.size(), 0);
  EXPECT_NE(read_file(str("spool/0000001-00.msg"), true)
                .find(str("To: <o@example.test>")),
            -1);
}

// A full mailbox ends the call after its prompt: the caller could leave no
// message, so the mailbox mails the missed call (the attendant leaves that
// to the mailbox); a message left gets the voicemail notice only.
TEST_F(Mailbox, AFullMailboxMailsTheMissedCall) {
  ext_set(ext[2], col_email_address, "o@example.test");
  ext_set(ext[2], col_mb_size, "0");
  domains.set(d1, col_email_from, str("pbx@example.test"), false, false);
  start();
  EXPECT_EQ(state(), "full");
  // While the prompt is still playing nothing has been mailed; the file does not exist and reads
  // as empty. The mail is queued when the end of playback ends the call.
  EXPECT_EQ(read_file(str("spool/0000001-00.msg"), true), str());
  bus.media_end("m@h");
  EXPECT_FALSE(calls.row_exists(row));
  str mail = read_file(str("spool/0000001-00.msg"), true);
  EXPECT_NE(mail.find(str("To: <o@example.test>")), -1);
  // The second spool file stays absent, so the call produced one mail and not two.
  EXPECT_EQ(read_file(str("spool/0000002-00.msg"), true), str());
}

TEST_F(Mailbox, FullRule) {
  // left is the number of messages after the call has started. With own size "x" the domain's 3
  // applies; three saved messages reach it, one saved message is removed to make room, and 2 are
  // left. With size 3 and three new messages nothing is removed and the mailbox is full. No size
  // at all means no limit, while "0" and "-1" are full from the start.
  struct full_case {
    const char* own_size;
    const char* domain_size;
    int saved, fresh;
    const char* first;
    int left;
  } cases[] = {
      {"0", "", 0, 0, "full", 0},  {"x", "3", 3, 0, "announcement", 2},
      {"3", "", 0, 3, "full", 3},  {"", "", 0, 0, "announcement", 0},
      {"-1", "", 0, 0, "full", 0},
  };
  for (const full_case& c : cases) {
    SetUp();
    ext_set(ext[2], col_mb_size, c.own_size);
    domains.set(d1, col_mb_size, str(c.domain_size), false, false);
    // The saved messages are created first and the new ones after them.
    for (int i = 0; i < c.saved + c.fresh; ++i) {
      int m = messages.new_row(false);
      messages.set(m, col_user, str(ext[2], 1), false, false);
      messages.set(m, col_new, str(i < c.saved ? "false" : "true"), true,
                   false);
    }
    std::vector<bus_command> sent = start();
    EXPECT_EQ(state(), c.first) << c.own_size << "/" << c.domain_size;
    EXPECT_EQ(messages.size(), c.left) << c.own_size;
    if (std::string(c.first) == "full") {
      EXPECT_NE(played(sent).find("mb_full.wav"), std::string::npos);
      bus.media_end("m@h");
      EXPECT_FALSE(calls.row_exists(row));
    }
    TearDown();
  }
}

// First the owner's own extension enters the right PIN, then a caller who pressed star during the
// greeting uses up the three attempts.
TEST_F(Mailbox, PinEntryAndItsLimit) {
  ext_set(ext[2], col_mb_pin, "2468");
  ext_set(ext[2], col_name_use, "true");
  // The call comes from the mailbox's own extension, so it starts at the PIN question and skips
  // the greeting.
  calls.set(row, col_extension, str(ext[2], 1), false, false);
  std::vector<bus_command> sent = start();
  EXPECT_EQ(state(), "ask_pin");
  EXPECT_NE(played(sent).find("ex_enter_access_code"), std::string::npos);
  // Three of four digits decide nothing; they gather in col_ivr_var2 as "246". The fourth
  // completes the PIN and has it tested without a closing #.
  for (const char* k : {"2", "4", "6"}) bus.dtmf("m@h", k);
  EXPECT_GE(logged("Received DTMF (hidden)"), 1);
  // The digits of a PIN must not reach the log; only the hidden form is written.
  EXPECT_EQ(logged("Received DTMF 4"), 0);
  EXPECT_EQ(state(), "ask_pin");
  EXPECT_EQ(t(calls.get(row, col_ivr_var2)), "246");
  bus.dtmf("m@h", "8");
  EXPECT_EQ(state(), "menu");

  // A caller from the greeting: three wrong PINs end the call.
  SetUp();
  ext_set(ext[2], col_mb_pin, "2468");
  start();
  bus.dtmf("m@h", "*");
  EXPECT_EQ(state(), "ask_pin");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    bus.dtmf("m@h", "2");
    // The # submits what has been entered so far, so the single digit 2 is tested as a complete
    // and wrong PIN.
    sent = bus.dtmf("m@h", "#");
    EXPECT_EQ(state(), "wrong_pin") << attempt;
    EXPECT_NE(played(sent).find("mb_wrong_pin"), std::string::npos);
    // The third wrong PIN is left with its prompt still playing, for the check that follows.
    if (attempt < 3) {
      bus.media_end("m@h");
      EXPECT_EQ(state(), "ask_pin");
    }
  }
  // Even the right PIN is ignored after the third failure: the state stays wrong_pin, and the end
  // of the prompt ends the call.
  bus.dtmf("m@h", "2");
  bus.dtmf("m@h", "4");
  bus.dtmf("m@h", "6");
  bus.dtmf("m@h", "8");
  EXPECT_EQ(state(), "wrong_pin");
  EXPECT_EQ(logged("call ended after 3 wrong PINs"), 1);
  bus.media_end("m@h");
  EXPECT_FALSE(calls.row_exists(row));
}

// Stands in for mailbox_pin_clock, which is a plain function pointer, so the time lives outside
// the test. The value stays at 1000, so no wait can run out through passing time.
int64_t test_clock_seconds = 1000;
int64_t test_clock() { return test_clock_seconds; }

// Wrong PINs count per mailbox across calls: after three, a complete PIN
// from elsewhere is parked on a dialog timer and tested when it fires (the
// right one gets in); the own extension is tested at once; the waits grow
// to the cap and never beyond it.
TEST_F(Mailbox, WrongPinsAcrossCallsMakeLaterPinsWait) {
  int64_t (*saved)() = mailbox_pin_clock;
  mailbox_pin_clock = test_clock;
  // The counts outlive a single call, so those left by earlier tests are cleared before counting
  // starts.
  mailbox_pin_waits_clear();
  // attempt opens and closes a fixture of its own for each call, so the one gtest opened is closed
  // first. The SetUp near the end opens one again for gtest's TearDown.
  TearDown();
  int64_t armed_ms = -1;
  // Makes one complete call and returns the state it reached. own calls from the mailbox's
  // extension; otherwise star leaves the greeting for the PIN question. With fire, a parked PIN is
  // tested at once by running its timer; without it the call is torn down still parked. armed_ms
  // keeps the length of the pintest timer, or -1 if none was set.
  auto attempt = [&](const char* pin, bool own, bool fire) {
    SetUp();
    ext_set(ext[2], col_mb_pin, "2468");
    ext_set(ext[2], col_name_use, "true");
    if (own) calls.set(row, col_extension, str(ext[2], 1), false, false);
    start(false);
    if (!own) bus.dtmf("m@h", "*");
    armed_ms = -1;
    for (const char* k = pin; *k; ++k)
      for (const bus_command& c : bus.dtmf("m@h", std::string(1, *k)))
        if (c.name == "SetDialogTimeout" && c.child("Arg1") == "pintest")
          armed_ms = std::stoll(c.child("Expires"));
    std::string reached = state();
    if (fire && reached == "pin_test") {
      bus.dtmf("m@h", "1");  // ignored while parked
      // The timer is run by calling on_timeout directly, so the lock has to be taken here.
      ctrl_run_mutex.lock();
      mailbox(str("m@h")).on_timeout(str("pintest"));
      ctrl_run_mutex.unlock();
      reached = state();
    }
    TearDown();
    return reached;
  };
  // The first three wrong PINs are still tested at once. From the fourth attempt on, even the
  // right PIN is parked, first for 2000 ms.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(attempt("1111", false, false), "wrong_pin");
  EXPECT_EQ(attempt("2468", false, false), "pin_test");
  EXPECT_EQ(armed_ms, 2000);
  // The own extension gets in at once; its right PIN clears the count.
  EXPECT_EQ(attempt("2468", true, false), "menu");
  // No longer parked, which proves that the owner's right PIN before it cleared the count.
  EXPECT_EQ(attempt("2468", false, false), "menu");
  for (int i = 0; i < 3; ++i) attempt("1111", false, true);
  EXPECT_EQ(attempt("2468", false, true), "menu");
  // Thirty wrong PINs later the wait is at its cap, no longer.
  for (int i = 0; i < 30; ++i)
    EXPECT_EQ(attempt("1111", false, true), "wrong_pin");
  EXPECT_EQ(attempt("2468", false, false), "pin_test");
  EXPECT_EQ(armed_ms, pin_guess_rule.cap_ms);
  // Besides showing that the own extension does not wait even at the cap, this clears the count
  // again.
  EXPECT_EQ(attempt("2468", true, false), "menu");
  SetUp();
  mailbox_pin_clock = saved;
}

// Two new messages and no PIN: the owner hears the counts, keeps the first message with 9 and
// deletes the second with 7.
TEST_F(Mailbox, OwnerListensSavesAndDeletes) {
  // The checks below name rows 1 and 2 directly, so these must be the first two messages created
  // in the fixture.
  for (int i = 0; i < 2; ++i) {
    int m = messages.new_row(false);
    messages.set(m, col_user, str(ext[2], 1), false, false);
    messages.set(m, col_type, str("vmail"), false, false);
    messages.set(m, col_new, str("true"), false, false);
    messages.set(m, col_start, time_ms_to_text(time_ms_now()), false, false);
    str file = str::format("recordings/msg%d.wav", m);
    std::ofstream(file.c_str()) << "audio";
    messages.set(m, col_filename, file, true, false);
  }
  ext_set(ext[2], col_name_use, "true");
  calls.set(row, col_extension, str(ext[2], 1), false, false);
  std::vector<bus_command> sent = start();
  EXPECT_EQ(state(), "read_messages");
  EXPECT_NE(played(sent).find("mb_new.wav"), std::string::npos);
  sent = bus.media_end("m@h");
  EXPECT_EQ(state(), "read_short");
  const bus_command* pf = find(sent, "SetPlayfile");
  ASSERT_NE(pf, nullptr);
  EXPECT_NE(pf->child("PlayFile").find("mb_number"), std::string::npos);
  sent = bus.dtmf("m@h", "9");
  EXPECT_EQ(t(messages.get(1, col_new)), "false");
  // One message is still new and one is now saved, so the indicator was brought up to date by the
  // key and not at the end of the call.
  EXPECT_EQ(t(get_extension_setting(ext[2], col_vm_indicator)), "1/1 (0/0)");
  EXPECT_EQ(state(), "read_short");
  sent = bus.dtmf("m@h", "7");
  EXPECT_FALSE(messages.row_exists(2));
  const bus_command* del = find(sent, "DeleteFile");
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->child("Name"), "recordings/msg2.wav");
  EXPECT_EQ(state(), "message_deleted");
  // Both messages have been dealt with, so nothing is left to read and the call goes to the menu.
  bus.media_end("m@h");
  EXPECT_EQ(state(), "menu");
}

// A domain with an external voicemail hands the call to that address as an
// outside call: no greeting, no message.
TEST_F(Mailbox, ExternalVoicemailHandsTheCallOn) {
  domains.set(d1, col_voicemail, str("vm$u"), false, false);
  std::vector<bus_command> sent = start();
  EXPECT_EQ(logged("Redirecting to external voicemail account 202 destination "
                   "sip:vm202@d1.example"),
            1);
  // the outside call takes it (here refused: 202 has no dial plan)
  EXPECT_EQ(logged("Extcall: Start of call m@h with sip:vm202@d1.example"), 1);
  for (const bus_command& c : sent)
    EXPECT_EQ(c.child("PlayFile").find("mb_"), std::string::npos) << c.name;
  EXPECT_EQ(messages.size(), 0);
}

// The number is written as a tel URI at first and as a SIP URI once the style setting is "sip";
// the parameters after it are the same in both.
TEST_F(Mailbox, DiversionValue) {
  set_diversion(row, ext[2], str("no-answer"));
  EXPECT_EQ(t(calls.get(row, col_diversion)),
            "<tel:202>;reason=no-answer;screen=no;privacy=off");
  setting_values[setting_diversion_style] = str("sip");
  set_diversion(row, ext[2], str("no-answer"));
  std::string v = t(calls.get(row, col_diversion));
  const std::string tail = ">;reason=no-answer;screen=no;privacy=off";
  // Guards the subtraction below: with a value shorter than tail the unsigned difference would
  // wrap around and substr would throw.
  ASSERT_GT(v.size(), tail.size());
  EXPECT_EQ(v.substr(v.size() - tail.size()), tail);
  EXPECT_NE(v.find("sip:202@d1.example"), std::string::npos);
}

TEST_F(Mailbox, UnknownStatesAndKeys) {
  start();
  // An unknown state must not move the call or end it: playback has no effect, the prompt list is
  // empty, and the two steps together log one line.
  calls.set(row, col_ivr_state, str("bogus"), true, false);
  bus.media_end("m@h");
  ctrl_run_mutex.lock();
  // The temporary mailbox is destroyed at the end of this statement, still under the lock.
  EXPECT_TRUE(mailbox(str("m@h")).prompts().empty());
  ctrl_run_mutex.unlock();
  EXPECT_EQ(logged("Mailbox: Illegal state bogus"), 1);
  EXPECT_EQ(state(), "bogus");
  // Two characters are not a key, so the input is logged as unknown.
  bus.dtmf("m@h", "12");
  EXPECT_EQ(logged("Received unknown DTMF 12"), 1);
  // With the row gone, a mailbox can still be constructed for the same call id; it logs that the
  // call cannot be found and does not create the row again.
  calls.delete_row(row);
  ctrl_run_mutex.lock();
  mailbox(str("m@h")).on_dtmf(str("1"));
  ctrl_run_mutex.unlock();
  EXPECT_EQ(logged("Mailbox: Cannot find call m@h"), 1);
  EXPECT_FALSE(calls.row_exists(row));
}

}  // namespace
