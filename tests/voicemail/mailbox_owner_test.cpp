// The owner's keys at the bus: one table of state and key against the next
// state, the buffer, the speed and the command sent; the PIN, the speed
// keys, leaving the mailbox, moving and copying.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "callcontrol/service_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/prompts.h"
#include "config/recording_files.h"
#include "foundation/files.h"
#include "mailbox_fixture.h"
#include "voicemail/message_store.h"

namespace {

// What a case expects besides the state: nullptr leaves it unchecked.
struct key_case {
  const char* state;
  // The table is built before any message row exists, so "L" and "2:2" are placeholders that the
  // test replaces with real row numbers. An entry is a message row and its position, and the first
  // one is the current message.
  const char* list;  // "L" is "m1:1 m2:2", "2" is "m2:2"
  // The key buffer before the key, kept in col_ivr_var2.
  const char* digits;
  // The playback speed before the key: 1 is normal, 0 is paused, and below 0 runs backwards. While
  // a message plays, key 1 turns 1 or 4 into -1, and -1 into -2. Key 3 turns 1 or -3 into 2, and 2
  // into 3. Key 2 turns 1 into 0, and 0 or 3 into 1. An empty speed counts as 1, so key 2 gives 0.
  const char* speed;
  const char* key;
  const char* next;
  // Short rows end before this member. Aggregate initialization fills the rest with nullptr, so
  // those rows check the state alone. "" is different: it demands an empty buffer.
  const char* next_digits;
  const char* next_speed;
  const char* command;  // a command sent, with a child holding the text
  const char* child;
  // "" does not mean "any text": it demands that the child be empty, as for the SetRecording sent
  // when # ends the name recording.
  const char* holds;
  // Runs last, for effects outside the call's state, buffer and speed, such as message columns and
  // extension settings.
  void (*check)(Owner&);
};

// Each row is one key press from a state set up by hand, so rows do not depend on each other or on
// their order. For example, "pin_enter" with "123" in the buffer and key 4 must reach "pin_verify"
// with "1234", while "12" and key 3 stays in "pin_enter" with "123".
const key_case owner_keys[] = {
    // The main menu.
    {"menu", "", "", "", "1", "read_messages"},
    {"menu", "", "", "", "2", "pin_greet"},
    {"menu", "", "", "", "3", "name_prerec"},
    {"menu", "", "", "", "4", "greet_prerec"},
    {"menu", "", "", "", "5", "rec1"},
    {"menu", "", "", "", "9", "greet_list"},
    {"menu", "", "", "", "*", "starcode", "*"},
    {"menu", "", "", "", "7", "menu"},
    {"menu", "", "", "", "#", "menu"},
    {"read_messages", "L", "", "", "*", "menu"},
    {"read_messages", "L", "", "", "#", "read_short", nullptr, "1",
     "SetPlayfile", "PlayFile", "mb_number"},
    {"read_messages", "L", "", "", "1", "read_messages"},
    // Listening: repeat, envelope, move, delete, callback, save, skip.
    {"read_short", "L", "", "1", "4", "read_short", nullptr, "1",
     "SetPlaybackSpeed", "Speed", "1"},
    {"read_short", "L", "", "1", "5", "read_env", nullptr, "1", "SetPlayfile",
     "PlayFile", "bi_received"},
    {"read_env", "L", "12", "1", "6", "move_mb2", ""},
    {"read_short", "L", "", "1", "7", "message_deleted", nullptr, nullptr,
     "DeleteFile", "Name", "recordings/msg",
     [](Owner& o) {
       EXPECT_FALSE(messages.row_exists(o.m1));
       // The remaining entry keeps position 2; the list is not renumbered when an entry leaves.
       EXPECT_EQ(o.var(col_ivr_var1), o.list_of(o.m2, 2));
       // The form is new/old, with the urgent ones in brackets. Of two new messages one is
       // deleted, which leaves 1 new, 0 old and none urgent.
       EXPECT_EQ(o.ext_col(col_vm_indicator), "1/0 (0/0)");
     }},
    {"next_message", "L", "", "1", "8", "call_back", "203", nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) { EXPECT_EQ(o.col(o.m1, col_new), "false"); }},
    {"read_short", "2:2", "", "1", "8", "read_short", "", nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) { EXPECT_EQ(o.col(o.m2, col_new), "true"); }},
    {"read_short", "L", "", "1", "9", "read_short", nullptr, "1", "SetPlayfile",
     "PlayFile", "mb_number",
     [](Owner& o) {
       // Key 9 saves: the message turns old and leaves the list, but its row remains, so the
       // indicator counts 1 new and 1 old.
       EXPECT_EQ(o.col(o.m1, col_new), "false");
       EXPECT_EQ(o.var(col_ivr_var1), o.list_of(o.m2, 2));
       EXPECT_EQ(o.ext_col(col_vm_indicator), "1/1 (0/0)");
     }},
    {"next_message", "L", "", "1", "#", "read_short", nullptr, nullptr,
     nullptr, nullptr, nullptr,
     [](Owner& o) {
       // Skipping also takes the entry off the list, but unlike key 9 it leaves the message new.
       EXPECT_EQ(o.col(o.m1, col_new), "true");
       EXPECT_EQ(o.var(col_ivr_var1), o.list_of(o.m2, 2));
     }},
    {"next_message", "2:2", "", "1", "#", "menu"},
    {"read_short", "L", "", "1", "*", "menu", nullptr, nullptr,
     "SetPlaybackSpeed", "Speed", "1"},
    {"read_env", "L", "", "1", "0", "read_env", nullptr, nullptr, "SetPlayfile",
     "PlayFile", "mb_reverse"},
    {"next_message", "L", "", "1", "0", "next_message", nullptr, nullptr,
     "SetDialogState", "PlayFile", "mb_to_move2"},
    // Speeds: rewind, pause and resume, fast forward.
    {"read_short", "L", "", "1", "1", "read_short", nullptr, "-1",
     "SetPlaybackSpeed", "Speed", "-1"},
    {"read_short", "L", "", "-1", "1", "read_short", nullptr, "-2"},
    {"read_short", "L", "", "4", "1", "read_short", nullptr, "-1"},
    {"read_short", "L", "", "1", "2", "read_short", nullptr, "0",
     "SetPlaybackSpeed", "Speed", "0"},
    {"read_short", "L", "", "0", "2", "read_short", nullptr, "1"},
    {"read_env", "L", "", "3", "2", "read_env", nullptr, "1"},
    {"read_short", "L", "", "", "2", "read_short", nullptr, "0"},
    {"read_short", "L", "", "1", "3", "read_short", nullptr, "2"},
    {"read_short", "L", "", "-3", "3", "read_short", nullptr, "2"},
    {"read_short", "L", "", "2", "3", "read_short", nullptr, "3"},
    {"next_message", "L", "", "1", "1", "next_message", nullptr, "1"},
    {"next_message", "L", "", "1", "3", "next_message", nullptr, "1"},
    // Callback and star code.
    {"call_back", "L", "203", "1", "*", "next_message"},
    {"call_back", "L", "203", "1", "5", "call_back", "203"},
    {"starcode", "", "*", "", "9", "starcode", "*9"},
    {"starcode", "", "*9", "", "*", "menu"},
    // The recorded name.
    {"name_greet", "L", "", "", "1", "name_prerec"},
    {"name_greet", "L", "", "", "2", "read_messages", nullptr, nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) { EXPECT_EQ(o.ext_col(col_name_use), "false"); }},
    {"name_rec", "", "", "", "#", "name_postrec", nullptr, nullptr,
     "SetRecording", "RecordFile", ""},
    {"name_rec", "", "", "", "*", "name_postrec"},
    {"name_rec", "", "", "", "1", "name_rec"},
    {"name_postrec", "", "", "", "1", "name_play"},
    {"name_postrec", "", "", "", "2", "read_messages", nullptr, nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) { EXPECT_EQ(o.ext_col(col_name_use), "true"); }},
    {"name_postrec", "", "", "", "3", "name_prerec"},
    {"name_play", "", "", "", "4", "read_messages", nullptr, nullptr, nullptr, nullptr,
     nullptr, [](Owner& o) { EXPECT_EQ(o.ext_col(col_name_use), "false"); }},
    {"name_postrec", "", "", "", "*", "read_messages"},
    {"name_play", "", "", "", "*", "name_postrec"},
    {"name_play", "", "", "", "#", "name_postrec"},
    {"name_postrec", "", "", "", "#", "name_postrec"},
    // Personal greeting 1 and the greeting choice.
    {"greet_rec", "", "", "", "#", "greet_postrec"},
    {"greet_postrec", "", "", "", "1", "greet_play"},
    {"greet_postrec", "", "", "", "2", "read_messages", nullptr, nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) {
       // The setting was "old.wav" before the key, so this shows that key 2 put greeting 1 in use.
       EXPECT_EQ(o.ext_col(col_personal),
                 t(personal_greeting_file(o.ext[2], str("1"))));
     }},
    {"greet_play", "", "", "", "3", "greet_prerec"},
    {"greet_postrec", "", "", "", "4", "read_messages", nullptr, nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) {
       // The list was "1 2". Key 4 drops greeting 1 and its file, while the greeting in use,
       // "old.wav", is another one and stays.
       EXPECT_EQ(o.ext_col(col_personal_greetings), "2");
       EXPECT_FALSE(file_exists(personal_greeting_file(o.ext[2], str("1"))));
       EXPECT_EQ(o.ext_col(col_personal), "old.wav");
     }},
    {"greet_postrec", "", "", "", "*", "read_messages"},
    {"greet_play", "", "", "", "#", "greet_postrec"},
    {"greet_list", "", "", "", "0", "menu", nullptr, nullptr, nullptr, nullptr,
     nullptr,
     [](Owner& o) {
       // Key 0 and key 9 differ in name_use: 0 ends with "true" and 9 with "false".
       EXPECT_EQ(o.ext_col(col_personal), "");
       EXPECT_EQ(o.ext_col(col_name_use), "true");
     }},
    {"greet_list", "", "", "", "9", "menu", nullptr, nullptr, nullptr, nullptr,
     nullptr, [](Owner& o) { EXPECT_EQ(o.ext_col(col_name_use), "false"); }},
    {"greet_list", "", "", "", "2", "menu", nullptr, nullptr, nullptr, nullptr,
     nullptr,
     [](Owner& o) {
       // Greeting 2 can be chosen because it is in the list "1 2". Key 3 names one that is not, so
       // the next row stays in "greet_list" with "old.wav" unchanged.
       EXPECT_EQ(o.ext_col(col_personal),
                 t(personal_greeting_file(o.ext[2], str("2"))));
     }},
    {"greet_list", "", "", "", "3", "greet_list", nullptr, nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) { EXPECT_EQ(o.ext_col(col_personal), "old.wav"); }},
    {"greet_list", "", "", "", "*", "menu"},
    // A new PIN.
    {"pin_greet", "", "", "", "5", "pin_enter", "5"},
    {"pin_greet", "", "", "", "*", "menu"},
    {"pin_enter", "", "123", "", "4", "pin_verify", "1234", nullptr,
     "SetDialogState", "PlayFile", "mb_pin_verify1"},
    {"pin_enter", "", "12", "", "3", "pin_enter", "123"},
    {"pin_enter", "", "12", "", "*", "pin_greet"},
    {"pin_verify", "", "1357", "", "1", "menu", "", nullptr, nullptr, nullptr,
     nullptr, [](Owner& o) { EXPECT_EQ(o.ext_col(col_mb_pin), "1357"); }},
    {"pin_verify", "", "1357", "", "*", "menu", "", nullptr, nullptr, nullptr,
     nullptr, [](Owner& o) { EXPECT_EQ(o.ext_col(col_mb_pin), "2468"); }},
    // Moving and copying.
    {"move_mb2", "L", "", "", "1", "mm1", ""},
    {"move_mb2", "L", "5", "", "2", "cc1", ""},
    {"move_mb2", "L", "", "", "3", "move_rec1"},
    {"move_mb2", "L", "", "", "4", "move_mb2", nullptr, nullptr,
     "SetDialogState", "PlayFile", "mb_message_urgent"},
    {"move_mb2", "L", "", "", "5", "move_mb2", nullptr, nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) { EXPECT_EQ(o.col(o.m1, col_urgent), "private"); }},
    {"move_mb2", "L", "", "", "*", "next_message"},
    {"mm1", "L", "20", "", "1", "mm1", "201", nullptr, "SetDialogState", "StateCode",
     "200"},
    {"mm1", "L", "20", "", "*", "move_mb2"},
    {"cc1", "L", "20", "", "*", "cc1", ""},
    {"cc1", "L", "20", "", "R", "move_mb2"},
    {"mm2", "L", "", "", "#", "read_short"},
    {"mm3", "L", "", "", "*", "read_short"},
    {"cc2", "L", "", "", "1", "cc2"},
    {"move_mailbox", "L", "", "", "9", "move_mailbox", "9"},
    {"move_mailbox", "L", "99", "", "#", "move_mailbox", "", nullptr,
     "SetDialogState", "PlayFile", "mb_move_noexist"},
    {"move_mailbox", "L", "9", "", "*", "move_mailbox", ""},
    {"move_mailbox", "L", "", "", "*", "next_message"},
    {"move_mailbox", "L", "20", "", "3", "move_confirm", "203"},
    {"move_confirm", "L", "203", "", "2", "move_rec1"},
    {"move_confirm", "L", "203", "", "*", "next_message", ""},
    {"move_rec1", "L", "", "", "#", "move_rec2", nullptr, nullptr,
     "SetRecording", "RecordFile", "recordings/comment"},
    {"move_rec1", "L", "", "", "*", "move_mb2"},
    {"move_rec2", "L", "", "", "#", "move_mb2"},
    {"move_rec2", "L", "", "", "*", "move_mb2", nullptr, nullptr, nullptr,
     nullptr, nullptr,
     [](Owner& o) { EXPECT_EQ(o.col(o.m1, col_comment), ""); }},
    // States whose keys are all ignored.
    {"message_deleted", "L", "", "", "7", "message_deleted"},
    {"rec1", "", "", "", "#", "rec1"},
    {"greet_prerec", "", "", "", "1", "greet_prerec"},
};

TEST_F(Owner, EveryKeyOfEveryOwnerState) {
  for (const key_case& c : owner_keys) {
    // A key can delete messages or change settings, so each row gets a fresh fixture. The message
    // rows are read again afterwards, since SetUp assigns them anew.
    TearDown();
    SetUp();
    std::string list = c.list;
    if (list == "L")
      list = std::to_string(m1) + ":1 " + std::to_string(m2) + ":2";
    // The first 2 of the placeholder is not a row number; it is replaced by the row of m2. This
    // leaves m2 as the only entry, which is how the rows test the end of the list.
    if (list == "2:2") list = std::to_string(m2) + ":2";
    // Both greetings are listed and have files, while the greeting in use is neither of them. A
    // key that changes any of the three can thus be told from one that does not.
    ext_set(ext[2], col_personal_greetings, "1 2");
    ext_set(ext[2], col_personal, "old.wav");
    for (const char* n : {"1", "2"}) {
      str f = personal_greeting_file(ext[2], str(n));
      make_parent_dirs(f);
      std::ofstream(f.c_str()) << "greeting";
    }
    // Gives m1 a comment, so that the row for "move_rec2" and key * can show it being emptied.
    messages.set(m1, col_comment, comment_file(m1), true, false);
    // Has to come after the settings above and right before the key: it also clears the bus, so
    // what is sent next belongs to this key alone.
    place(c.state, list, c.digits, c.speed);
    std::vector<bus_command> sent = bus.dtmf("m@h", c.key);
    std::string at = std::string(c.state) + " key " + c.key;
    EXPECT_EQ(state(), c.next) << at;
    if (c.next_digits) EXPECT_EQ(var(col_ivr_var2), c.next_digits) << at;
    if (c.next_speed) EXPECT_EQ(var(col_ivr_var5), c.next_speed) << at;
    if (c.command) {
      bool seen = false;
      // One command must satisfy name, child and text together. Other commands may be sent before
      // or after it.
      for (const bus_command& b : sent)
        seen |= b.name == c.command &&
                b.child(c.child).find(c.holds) != std::string::npos &&
                (*c.holds || b.child(c.child).empty());
      EXPECT_TRUE(seen) << at << ": no " << c.command << " " << c.child << " "
                        << c.holds;
    }
    if (c.check) {
      SCOPED_TRACE(at);
      c.check(*this);
    }
  }
}

}  // namespace

namespace {

// The PIN login from ask_pin: keys in order, the state after the last.
TEST_F(Owner, PinLogin) {
  struct pin_case {
    // The PIN's own length decides when the entry is complete: "7" is judged after one key, "2468"
    // after four, so "246" is still waiting. A # ends the entry early, which makes "24#" wrong,
    // and * starts it over, so "13*2468" logs in. With an empty PIN no key logs in.
    const char* pin;
    // From "wrong_pin" the first digit already counts towards the next try: "2" leads to
    // "wait_pin", and "2468" logs in without another key before it.
    const char* start;
    const char* keys;
    const char* after;
    // Decides where a correct PIN leads: to "read_messages" with new messages, or to "menu"
    // without.
    bool any_new;
  } cases[] = {
      {"2468", "ask_pin", "246", "ask_pin", true},
      {"2468", "ask_pin", "2468", "read_messages", true},
      {"2468", "ask_pin", "2468", "menu", false},
      {"2468", "ask_pin", "24#", "wrong_pin", true},
      {"2468", "ask_pin", "13*2468", "read_messages", true},
      {"7", "ask_pin", "7", "read_messages", true},
      {"7", "ask_pin", "3", "wrong_pin", true},
      {"12a4", "ask_pin", "1234", "wrong_pin", true},
      {"", "wait_pin", "5", "wrong_pin", true},
      {"", "wait_pin", "#", "wrong_pin", true},
      {"2468", "wrong_pin", "2", "wait_pin", true},
      {"2468", "wrong_pin", "2468", "read_messages", true},
      {"2468", "wrong_pin", "#2468", "read_messages", true},
  };
  for (const pin_case& c : cases) {
    TearDown();
    SetUp();
    ext_set(ext[2], col_mb_pin, c.pin);
    if (!c.any_new) {
      // Both messages have to be old, because a single new one would lead to "read_messages".
      messages.set(m1, col_new, str("false"), true, false);
      messages.set(m2, col_new, str("false"), true, false);
    }
    place(c.start, "", "", "");
    std::vector<bus_command> sent;
    // Keys go in one by one, since the bus delivers one key per event. The commands are collected
    // because the prompt looked for below may answer any of them.
    for (const char* k = c.keys; *k; ++k) {
      std::vector<bus_command> one = bus.dtmf("m@h", std::string(1, *k));
      sent.insert(sent.end(), one.begin(), one.end());
    }
    std::string at = std::string(c.pin) + " " + c.start + " " + c.keys;
    EXPECT_EQ(state(), c.after) << at;
    if (std::string(c.after) == "wrong_pin")
      EXPECT_NE(played_all(sent).find("mb_wrong_pin"), std::string::npos) << at;
    // No log line may contain the PIN, whether the login worked or not.
    EXPECT_EQ(logged("2468"), 0) << at;
  }
}

// A new PIN is as long as the domain's mb_pinsize; no number or below 1
// gives 4.
TEST_F(Owner, NewPinLength) {
  struct size_case {
    // Values that are no number or lie below 1 fall back to 4, while 1 is accepted and makes the
    // first digit complete the PIN.
    const char* size;
    int digits;
  } cases[] = {{"6", 6}, {"", 4}, {"0", 4}, {"x", 4}, {"-3", 4}, {"1", 1}};
  for (const size_case& c : cases) {
    TearDown();
    SetUp();
    domains.set(d1, col_mb_pinsize, str(c.size), true, false);
    place("menu", "", "", "");
    // Key 2 opens "pin_greet", where the first digit typed already belongs to the new PIN.
    bus.dtmf("m@h", "2");
    for (int i = 1; i <= c.digits; ++i) {
      // Checked before each digit, so the entry must not finish early: with size 6 the state may
      // not be "pin_verify" after 0 to 5 digits, only after the sixth.
      EXPECT_NE(state(), "pin_verify") << c.size << " after " << i - 1;
      bus.dtmf("m@h", std::to_string(i));
    }
    EXPECT_EQ(state(), "pin_verify") << c.size;
    // Key 1 confirms. Until then the new PIN is held only in the call's buffer.
    bus.dtmf("m@h", "1");
    // The digits typed were 1, 2, 3 and so on, so size 6 stores "123456" and the fallback stores
    // "1234".
    EXPECT_EQ(ext_col(col_mb_pin), std::string("123456").substr(0, c.digits))
        << c.size;
    // The buffer is emptied, so the new PIN does not stay in the call row.
    EXPECT_EQ(var(col_ivr_var2), "") << c.size;
  }
}

// The help list plays one item at a time at the speed of the message.
TEST_F(Owner, HelpListItemByItem) {
  place("read_short", list_of(m1, 1) + " " + list_of(m2, 2), "", "2");
  std::vector<bus_command> sent = bus.dtmf("m@h", "0");
  const bus_command* first = find(sent, "SetPlayfile");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->child("PlayFile").find("mb_reverse"), std::string::npos);
  // The help takes over the speed in force for the message, here 2, rather than starting at 1.
  EXPECT_EQ(first->child("Speed"), "2");
  // The end of one item is what starts the next; the state stays the same throughout.
  sent = bus.media_end("m@h");
  ASSERT_NE(find(sent, "SetPlayfile"), nullptr);
  EXPECT_NE(find(sent, "SetPlayfile")->child("PlayFile").find("bi_press_1"),
            std::string::npos);
  EXPECT_EQ(state(), "read_short");
  // With the index empty the optional "mb_to_move2" is unknown, and the help has to fall back on
  // the older prompt.
  audio_prompt_index.clear();
  place("next_message", list_of(m1, 1), "", "1");
  // The ".wav" matters: "mb_to_move" alone would also match "mb_to_move2".
  EXPECT_NE(played(bus.dtmf("m@h", "0")).find("mb_to_move.wav"),
            std::string::npos);
}

// Holds the last routing made through either stub below, as one text to compare. It lives outside
// the fixture because the stubs are free functions.
std::string routed_to;
void record_start(const str& key, int extension, bool) {
  routed_to = "start " + t(key) + " " + std::to_string(extension);
}
void record_dial(const str& key, const str& number) {
  routed_to = "dial " + t(key) + " " + t(number);
}

// The callback and the star code route the call as the mailbox account;
// the mailbox writes nothing back afterwards.
TEST_F(Owner, CallBackAndStarCodeLeaveTheMailbox) {
  struct leave_case {
    const char* state;
    const char* digits;
    const char* key;
    // The expected text in routed_to. For the callback the account is known only after SetUp, so
    // the text stops after the call's key and the loop adds the number.
    const char* routed;
  } cases[] = {{"call_back", "203", "1", "start m@h "},
               {"starcode", "*97", "#", "dial m@h *97"},
               {"starcode", "*", "#", "dial m@h *"}};
  for (const leave_case& c : cases) {
    TearDown();
    SetUp();
    service_entries entries;
    entries.start = record_start;
    entries.dial = record_dial;
    // Both services get the same two stubs, so the text recorded tells which entry was used and
    // with what.
    set_service_entries(str("attendant"), entries);
    set_service_entries(str("starcode"), entries);
    routed_to.clear();
    place(c.state, list_of(m1, 1), c.digits, "1");
    // A value is planted here so that the check further down can see the mailbox clear it when it
    // hands the call over.
    calls.set(row, col_st, str("dt"), true, false);
    bus.dtmf("m@h", c.key);
    std::string want = c.routed;
    if (want == "start m@h ") want += std::to_string(ext[3]);
    EXPECT_EQ(routed_to, want) << c.state;
    EXPECT_EQ(t(calls.get(row, col_st)), "") << c.state;
    // Once the call is routed it belongs to the other service, so state and buffer must read as
    // they did before the key.
    EXPECT_EQ(state(), c.state);
    EXPECT_EQ(var(col_ivr_var2), c.digits);
    // Removes the stubs, which would otherwise remain registered for later tests.
    clear_service_entries();
  }
}

}  // namespace

namespace {

// Adds destinations of several kinds to the owner's mailbox: the extensions 4 and 40, hunt group
// 300 and agent group 310. It also makes m1 urgent with a comment, so that moving and copying can
// show what travels along.
struct Moving : Owner {
  int hunt_account = 0, acd_account = 0, ext4 = 0, ext40 = 0;
  void SetUp() override {
    Owner::SetUp();
    // 4 is a prefix of 40 on purpose: it shows that a number is taken as soon as it names an
    // account.
    ext4 = add_extension(d1, "4");
    ext40 = add_extension(d1, "40");
    int h = hunts.new_row(false);
    // 40 stands in the first and the third stage, so a copy to the group must still reach it only
    // once.
    hunts.set(h, col_st1_ext, str("203 40"), false, false);
    hunts.set(h, col_st2_ext, str(""), false, false);
    hunts.set(h, col_st3_ext, str("40"), true, false);
    hunt_account = add_account(d1, t_hunts, "300", h);
    int a = acds.new_row(false);
    // The double space and the unknown name must both be passed over, which leaves 201 and 203 as
    // recipients.
    acds.set(a, col_agents, str("201  203 nobody"), true, false);
    acd_account = add_account(d1, t_acds, "310", a);
    messages.set(m1, col_urgent, str("urgent"), false, false);
    messages.set(m1, col_comment, comment_file(m1), true, false);
    // Every extension's voicemail notices go out plain to NUMBER@x.test;
    // 203 announces new messages on its cell phone, 205 (not registered).
    domains.set(d1, col_email_from, str("pbx@x.test"), true, false);
    // Each extension gets its own address, so a notice in the spool can be traced to one recipient
    // by its To line.
    for (int account : {ext[1], ext[2], ext[3], ext4, ext40}) {
      int e = users.get(account, col_id).to_int();
      extensions.set(e, col_email_vmail, str("plain"), false, false);
      extensions.set(e, col_email_address,
                     user_alias_name(account) + str("@x.test"), true, false);
    }
    int e3 = users.get(ext[3], col_id).to_int();
    extensions.set(e3, col_cell_mwi, str::t, false, false);
    extensions.set(e3, col_cell, str("205"), true, false);
  }
  // Voicemail notices queued for the account.
  int notices_to(int account) {
    // The closing ">" and the leading "<" fix the whole address, so account 4 is not mistaken for
    // 40.
    std::string to = "To: <" + t(user_alias_name(account)) + "@x.test>";
    int n = 0;
    str list = list_directory(str("spool"), false);
    while (!list.empty()) {
      str name = trim(list.pop_line(), str::lws);
      // find gives a negative number when the text is absent, so files that are not .msg are
      // skipped.
      if (name.find(str(".msg")) < 0) continue;
      n += t(read_file(str("spool/") + name, true)).find(to) !=
           std::string::npos;
    }
    return n;
  }
  // The messages of the account, by row.
  std::vector<int> box(int account) {
    // The rows are collected into a vector, so the tests can check how many there are before using
    // one.
    std::vector<int> out;
    for (int m :
         messages.select(col_user, str(account, 1), table::all, 0, false))
      out.push_back(m);
    return out;
  }
  void keys(const char* text) {
    // The commands these keys cause are dropped. Tests that need them send the deciding key
    // through the bus directly.
    for (const char* k = text; *k; ++k) bus.dtmf("m@h", std::string(1, *k));
  }
};

TEST_F(Moving, MoveToAnExtensionInMm1) {
  place("move_mb2", list_of(m1, 1) + " " + list_of(m2, 2), "", "1");
  // The first 1 chooses moving and leads to "mm1"; 201 then fills the buffer.
  keys("1201");
  std::vector<bus_command> sent = bus.dtmf("m@h", "#");
  // The message has already moved, but the state stays "mm1" while the confirmation plays. Two
  // ends of playback then lead through "mm3" to the next message.
  EXPECT_EQ(state(), "mm1");
  EXPECT_EQ(col(m1, col_user), std::to_string(ext[1]));
  EXPECT_EQ(col(m1, col_type), "vmail");
  EXPECT_EQ(col(m1, col_new), "true");
  EXPECT_EQ(var(col_ivr_var1), list_of(m2, 2));
  EXPECT_EQ(var(col_ivr_var2), "");
  std::string list = played_all(sent);
  EXPECT_NE(list.find("mb_moving.wav"), std::string::npos);
  EXPECT_NE(list.find("bi_to.wav"), std::string::npos);
  EXPECT_NE(list.find("aa_extension.wav"), std::string::npos);
  EXPECT_EQ(notices_to(ext[1]), 1);
  EXPECT_EQ(ext_col(col_vm_indicator), "1/0 (0/0)");
  // The moved message was marked urgent in SetUp, so it also counts inside the brackets here. The
  // owner is left with m2, which is new but not urgent.
  EXPECT_EQ(t(get_extension_setting(ext[1], col_vm_indicator)), "1/0 (1/0)");
  bus.media_end("m@h");
  EXPECT_EQ(state(), "mm3");
  bus.media_end("m@h");
  EXPECT_EQ(state(), "read_short");
}

TEST_F(Moving, DestinationsThatAreNoExtension) {
  // mm1 to a hunt group: mm2, nothing moved.
  place("mm1", list_of(m1, 1), "300", "1");
  bus.dtmf("m@h", "#");
  EXPECT_EQ(state(), "mm2");
  // The message still belongs to the owner: the hunt group is an account, but not an extension
  // that can hold it.
  EXPECT_EQ(col(m1, col_user), std::to_string(ext[2]));
  // move_confirm 1 to a hunt group: the entry leaves the list unmoved.
  place("move_confirm", list_of(m1, 1) + " " + list_of(m2, 2), "300", "1");
  std::vector<bus_command> sent = bus.dtmf("m@h", "1");
  EXPECT_NE(played_all(sent).find("mb_move_noexist"), std::string::npos);
  EXPECT_EQ(col(m1, col_user), std::to_string(ext[2]));
  // The entry leaves the list although the message stays in the mailbox, so the owner goes on to
  // m2 instead of being asked again.
  EXPECT_EQ(var(col_ivr_var1), list_of(m2, 2));
  bus.media_end("m@h");
  EXPECT_EQ(state(), "read_short");
  // cc1 with an unknown number.
  place("cc1", list_of(m1, 1), "999", "1");
  sent = bus.dtmf("m@h", "#");
  EXPECT_NE(played_all(sent).find("aa_not_existing"), std::string::npos);
  EXPECT_EQ(state(), "cc1");
  // The failed number is cleared, so the next digits start a new one.
  EXPECT_EQ(var(col_ivr_var2), "");
  // Only m1 and m2 exist, so none of the three attempts left a copy behind.
  EXPECT_EQ(messages.size(), 2);
}

TEST_F(Moving, MoveMailboxAndConfirm) {
  // "4" names an account at once: move_confirm before "0" can be typed.
  place("move_mailbox", list_of(m1, 1), "", "1");
  bus.dtmf("m@h", "4");
  EXPECT_EQ(state(), "move_confirm");
  EXPECT_EQ(var(col_ivr_var2), "4");
  // "3" copies and asks for the next destination.
  bus.dtmf("m@h", "3");
  EXPECT_EQ(state(), "move_mailbox");
  // A copy has arrived at extension 4 while the source row stays, which is what sets key 3 apart
  // from key 1.
  ASSERT_EQ(box(ext4).size(), 1u);
  EXPECT_TRUE(messages.row_exists(m1));
  // "1" moves to an extension: the entry leaves, the next message follows.
  place("move_confirm", list_of(m1, 1) + " " + list_of(m2, 2), "40", "1");
  std::vector<bus_command> sent = bus.dtmf("m@h", "1");
  EXPECT_NE(played_all(sent).find("mb_moving"), std::string::npos);
  EXPECT_EQ(col(m1, col_user), std::to_string(ext40));
  // Only m2 is left to count: m1 now belongs to 40, and the copy made earlier belongs to 4.
  EXPECT_EQ(ext_col(col_vm_indicator), "1/0 (0/0)");
  bus.media_end("m@h");
  EXPECT_EQ(state(), "read_short");
  EXPECT_EQ(var(col_ivr_var4), std::to_string(m2));
}

// An owner recording: rec2 ends into the move menu with the recording as
// the only entry; moved, it is a message of the new mailbox.
TEST_F(Moving, OwnerRecordingForAnotherMailbox) {
  place("menu", "", "", "");
  bus.dtmf("m@h", "5");
  EXPECT_EQ(state(), "rec1");
  // The end of the prompt in "rec1" starts the recording, and only then is there a message row to
  // look up.
  std::vector<bus_command> sent = bus.media_end("m@h");
  EXPECT_EQ(state(), "rec2");
  int rec = calls.get(row, col_ivr_var4).to_int();
  ASSERT_TRUE(messages.row_exists(rec));
  // The type is still "msg" here, unlike the "vmail" of received messages.
  EXPECT_EQ(col(rec, col_type), "msg");
  ASSERT_NE(find(sent, "SetRecording"), nullptr);
  EXPECT_EQ(find(sent, "SetRecording")->child("RecordCompress"), "false");
  // Nothing is really recorded in the test, so the audio file is written by hand to give the copy
  // something to read.
  std::ofstream(t(messages.get(rec, col_filename))) << "owner recording";
  sent = bus.dtmf("m@h", "#");
  EXPECT_EQ(state(), "move_mb2");
  EXPECT_EQ(var(col_ivr_var1), list_of(rec, 1));
  // The owner's own recording is not offered a comment.
  EXPECT_EQ(played_all(sent).find("mb_to_comment"), std::string::npos);
  // 2 chooses copying, 201 is the number, and # sends it. The state stays "cc1", ready for another
  // number.
  keys("2201#");
  EXPECT_EQ(state(), "cc1");
  ASSERT_EQ(box(ext[1]).size(), 1u);
  // With no number typed, # ends the copying. The recording was only the source, so its row goes,
  // while the copy in the mailbox of 201 stays.
  bus.dtmf("m@h", "#");
  EXPECT_EQ(state(), "menu");
  EXPECT_FALSE(messages.row_exists(rec));
  EXPECT_EQ(box(ext[1]).size(), 1u);
}

TEST_F(Moving, CommentRecording) {
  // SetUp gave m1 a comment. It is emptied so that the column check below can only pass if this
  // recording fills it.
  messages.set(m1, col_comment, str(""), true, false);
  // A length limit is set so that the recording has a timer to look for.
  domains.set(d1, col_max_mb_duration, str("60"), true, false);
  place("move_rec1", list_of(m1, 1), "", "");
  std::vector<bus_command> sent = bus.dtmf("m@h", "#");
  EXPECT_EQ(state(), "move_rec2");
  // The column is filled as soon as the recording starts, not when it ends.
  EXPECT_EQ(col(m1, col_comment), t(comment_file(m1)));
  const bus_command* rec = find(sent, "SetRecording");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->child("RecordFile"), t(comment_file(m1)));
  EXPECT_EQ(rec->child("RecordCompress"), "true");
  bool timer = false;
  for (const bus_command& b : sent)
    timer |= b.name == "SetDialogTimeout" && b.child("Arg1") == "comment";
  EXPECT_TRUE(timer);
  // The timer ends the recording in the same state as # does.
  bus.timer("m@h", "comment", "");
  EXPECT_EQ(state(), "move_mb2");
}

// Copies: each recipient once, a new row and file with the same bytes,
// urgent and duration kept, the comment not, the source kept.
TEST_F(Moving, CopyMessageToEveryRecipient) {
  struct copy_case {
    const char* number;
    // Each of these must hold exactly one copy afterwards. 300 lists 40 twice and gets one copy
    // for it, and 100 is an account that yields no recipient.
    std::vector<const char*> recipients;
    bool copied;
    // 203 announces messages on its cell phone, but a call is expected only when 203 is the
    // destination itself, not when it is reached through a group.
    int cell_calls;
  } cases[] = {
      {"203", {"203"}, true, 1},
      {"310", {"201", "203"}, true, 0},
      {"300", {"203", "40"}, true, 0},
      {"100", {}, false, 0},
  };
  for (const copy_case& c : cases) {
    TearDown();
    SetUp();
    // Notices are counted from the files in the spool, so files left by an earlier round would
    // raise the count above 1.
    std::filesystem::remove_all("spool");
    int destination = find_account(d1, str(c.number), false);
    ASSERT_NE(destination, 0) << c.number;
    // The function is called directly instead of through the bus, so the test takes the mutex
    // itself, as the fixture does when it starts a call.
    ctrl_run_mutex.lock();
    // The difference in next_row counts the call rows made meanwhile, even those already gone
    // again.
    int calls_before = calls.next_row;
    bool result = mailbox_copy_message(destination, ext[2], m1, str(c.number));
    ctrl_run_mutex.unlock();
    bus.drain();
    EXPECT_EQ(result, c.copied) << c.number;
    // The two messages from SetUp plus one per recipient: 300 gives 4, and 100 leaves 2.
    EXPECT_EQ(messages.size(), 2 + int(c.recipients.size())) << c.number;
    std::string source = t(read_file(messages.get(m1, col_filename)));
    for (const char* r : c.recipients) {
      int account = find_account(d1, str(r), false);
      std::vector<int> got = box(account);
      ASSERT_EQ(got.size(), 1u) << c.number << " to " << r;
      int copy = got[0];
      // The name comes from the copy's own row number, so source and copy do not share a file and
      // deleting one leaves the other's audio.
      EXPECT_EQ(col(copy, col_filename),
                "recordings/msg" + std::to_string(copy) + ".wav");
      EXPECT_EQ(t(read_file(messages.get(copy, col_filename))), source);
      EXPECT_EQ(col(copy, col_urgent), "urgent");
      EXPECT_EQ(col(copy, col_duration), "7");
      // m1 does have a comment, so an empty column shows that it was left out on purpose.
      EXPECT_EQ(col(copy, col_comment), "");
      EXPECT_EQ(col(copy, col_new), "true");
      EXPECT_EQ(col(copy, col_type), "vmail");
      EXPECT_EQ(col(copy, col_from), col(m1, col_from));
      EXPECT_EQ(notices_to(account), 1) << c.number << " to " << r;
      // The copy kept its urgent mark, so it counts both as new and inside the brackets.
      EXPECT_EQ(t(get_extension_setting(account, col_vm_indicator)),
                "1/0 (1/0)");
    }
    // The cell phone call: one calls row made (and ended: 205 is away).
    EXPECT_EQ(calls.next_row - calls_before, c.cell_calls) << c.number;
    EXPECT_TRUE(messages.row_exists(m1));
  }
}

}  // namespace
