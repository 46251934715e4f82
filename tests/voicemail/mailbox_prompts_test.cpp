// The prompt list of every mailbox state, with the optional prompts known
// and unknown in the call's language, and the end of playback of every
// state.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "callcontrol/phrases.h"
#include "config/prompts.h"
#include "config/recording_files.h"
#include "mailbox_fixture.h"

namespace {

// Fixture on top of Owner. After SetUp, m1 is still new while m2 and m3 are saved, which is why
// read_messages is expected to speak one new and two saved messages. A recorded name and a first
// personal greeting exist on disk for ext[2], and name_file and greeting1 hold their paths.
struct Prompts : Owner {
  int m3 = 0;
  std::string name_file, greeting1;
  void SetUp() override {
    Owner::SetUp();
    m3 = add_message(ext[2], "false", "<sip:204@d1.example>");
    // Owner's second message is turned into a saved one here; leaving it new would change the
    // counts that read_messages speaks.
    messages.set(m2, col_new, str("false"), true, false);
    name_file = t(name_recording_file(ext[2]));
    greeting1 = t(personal_greeting_file(ext[2], str("1")));
    // The files need content, not just existence: Greeting shows that an empty name file is passed
    // over and the number is spelled instead. An ofstream does not create directories, so the
    // parents are made first.
    for (const std::string& f : {name_file, greeting1}) {
      make_parent_dirs(str(f.c_str()));
      std::ofstream(f) << "recorded";
    }
    // Lists greeting 1 as recorded, so that greet_list can offer it under key 1.
    ext_set(ext[2], col_personal_greetings, "1");
  }
  // Puts the call into state s with m1 as entry 1 and m2 as entry 2 of its message list, then asks
  // a mailbox object for its prompts directly. No event goes over the bus, so nothing moves the
  // call to another state first.
  std::string prompts_of(const char* s, const char* digits) {
    place(s, list_of(m1, 1) + " " + list_of(m2, 2), digits, "1");
    ctrl_run_mutex.lock();
    std::string out;
    {
      // The inner braces end the life of box while ctrl_run_mutex is still held, and box.row is
      // zeroed before that point. Keep the order: read the prompts, clear the row, destroy the
      // box, unlock.
      mailbox box(str("m@h"));
      out = t(box.prompts());
      box.row = 0;
    }
    ctrl_run_mutex.unlock();
    return out;
  }
};

std::string p(int n) { return t(press_digit_prompt(n)); }
// Spells n digit by digit, so sp(1357) stands for the prompts of "1357". The digits pass through
// an int, so a string with a leading zero cannot be expressed this way.
std::string sp(int n) {
  return t(spell_digits(str(std::to_string(n).c_str())));
}

// Runs the whole table twice, once with the optional prompts in the index and once with an empty
// index. Entries that depend on the index choose their text with optional; the others must come
// out the same in both passes, which shows that they do not need the index.
TEST_F(Prompts, EveryStateWithAndWithoutTheOptionalPrompts) {
  for (bool optional : {true, false}) {
    // gtest has already run SetUp for this test, so each pass closes that fixture and opens a
    // fresh one. The last one opened is closed by gtest's own TearDown.
    TearDown();
    SetUp();
    know("mb_enter_choice2");
    // Has to follow SetUp and know, since it empties what they have put in the index.
    if (!optional) audio_prompt_index.clear();
    // Taken inside the loop, after SetUp, because SetUp assigns name_file and creates the message
    // behind m1.
    const std::string name = name_file;
    const std::string beep = "$m/mb_beep.wav";
    const std::string file1 = "recordings/msg" + std::to_string(m1) + ".wav";
    // digits are the keys gathered so far, which some states speak back: "1357" in pin_verify
    // becomes sp(1357). list is the complete expected text, entries separated by single spaces;
    // spaceN entries are part of it, so their numbers are compared too.
    struct state_case {
      const char* state;
      const char* digits;
      std::string list;
    } cases[] = {
        {"announcement", "",
         "$a/mb_this_is_the_mailbox_of.wav " + name +
             " $a/mb_leave_msg_after_tone.wav " + beep},
        {"announcement2", "", "$a/mb_leave_msg_after_tone.wav " + beep},
        {"announcement3", "", "$a/mb_leave_msg_after_tone.wav " + beep},
        {"anorec", "", "$a/mb_this_is_the_mailbox_of.wav " + name},
        {"full", "", "$a/mb_full.wav"},
        {"record", "", ""},
        {"thanks", "", "$a/mb_thank_you_for_message.wav"},
        {"thanks2", "", "$a/mb_message_deleted.wav"},
        {"menu", "",
         "$a/mb_main_menu.wav $a/mb_main_menu1.wav $a/mb_main_menu2.wav "
         "$a/mb_main_menu3.wav $a/mb_main_menu4.wav " +
             (optional ? "$a/mb_enter_choice2.wav " + p(5) + " " : "") +
             "$a/mb_main_menu9.wav space50"},
        {"read_messages", "",
         "$a/mb_you_have.wav $a/bi_1f.wav $a/mb_new.wav $a/mb_and.wav " +
             t(say_number(2)) +
             (optional ? " $a/mb_saved2.wav" : " $a/mb_saved.wav") +
             " $a/mb_messages.wav"},
        {"read_short", "",
         "$a/mb_number.wav " + t(say_number(1)) + " " + file1},
        {"next_message", "",
         "$a/mb_end_of_message.wav $a/mb_to_repeat.wav " + p(4) +
             " space5 $a/mb_to_delete.wav " + p(7) +
             " space5 $a/mb_to_callback.wav " + p(8) +
             " space5 $a/mb_to_help.wav " + p(0) + " space20"},
        {"message_deleted", "", "$a/mb_message_deleted.wav"},
        {"ask_pin", "", "$a/ex_enter_access_code.wav"},
        {"wait_pin", "", ""},
        {"wrong_pin", "", "$a/mb_wrong_pin.wav space20"},
        {"name_greet", "",
         "$a/mb_no_name_ask1.wav $a/mb_no_name_ask2.wav $a/mb_no_name_ask3.wav "
         "space20"},
        {"name_prerec", "", "$a/mb_record_name_start.wav " + beep},
        {"name_rec", "", ""},
        {"name_postrec", "", "$a/mb_record_name_verify.wav space20"},
        {"name_play", "", name},
        {"greet_prerec", "", "$a/mb_record_greet_start.wav " + beep},
        {"greet_rec", "", ""},
        {"greet_postrec", "", "$a/mb_record_name_verify.wav space20"},
        {"greet_play", "", greeting1},
        {"greet_list", "",
         "$a/aa_for.wav " + greeting1 + " " + p(1) +
             " space10 $a/aa_for.wav $a/mb_this_is_the_mailbox_of.wav " + name +
             " " + p(0) + " space10 $a/aa_for.wav " +
             "$a/mb_you_have_reached.wav " + p(9) + " space50"},
        {"pin_greet", "", "$a/mb_pin_greet.wav space20"},
        {"pin_enter", "13", ""},
        {"pin_verify", "1357",
         "$a/mb_pin_verify1.wav " + sp(1357) +
             " $a/mb_pin_verify2.wav space20"},
        {"after_recording", "",
         "$a/mb_after_recording.wav space10 $a/mb_to_send.wav " + name + " " +
             p(9) + " space20"},
        {"move_mailbox", "", "$a/mb_move_mailbox.wav space20"},
        {"move_mb2", "",
         "$a/mb_move.wav " + p(1) + " $a/mb_copy.wav " + p(2) +
             " $a/mb_to_comment.wav " + p(3) +
             (optional ? " $a/mb_to_mark_urgent.wav " + p(4) +
                             " $a/mb_to_mark_private.wav " + p(5)
                       : "") +
             " space20"},
        {"move_confirm", "203",
         "$a/mb_to_send.wav " + sp(203) + " " + p(1) +
             " space10 $a/mb_to_comment.wav space10 $a/mb_to_copy.wav "
             "space20"},
        {"move_rec1", "", "$a/code_record_start.wav " + beep},
        {"move_rec2", "", ""},
        {"starcode", "*", "space20"},
        {"call_back", "203",
         "$a/mb_callback_number.wav " + sp(203) + " $a/mb_confirm.wav " + p(1) +
             " $a/mb_cancel.wav $a/bi_press_star.wav space20"},
        {"mm1", "", "$a/code_speeda.wav space20"},
        {"mm2", "", "$a/aa_not_existing.wav space20"},
        {"cc2", "", "$a/aa_not_existing.wav space20"},
        {"mm3", "", "space10"},
        {"cc1", "", "$a/mb_sendmessagerecipalm.wav space20"},
        {"rec1", "", "$a/mb_recordmessage.wav " + beep},
        {"rec2", "", ""},
    };
    // read_env, whose list holds the date, has a test of its own.
    for (const state_case& c : cases)
      EXPECT_EQ(prompts_of(c.state, c.digits), c.list)
          << c.state << (optional ? " with" : " without")
          << " the optional prompts";
    // An unknown state also yields an empty list, so the states expected to be silent, such as
    // record or wait_pin, would match even if their names were not recognised. The log line tells
    // the two apart.
    EXPECT_EQ(logged("Mailbox: Illegal state"), 0);
  }
}

// The envelope: the date, the caller when speakable, the file; the help
// list names the move prompt the language has.
TEST_F(Prompts, EnvelopeAndItsCaller) {
  std::string env = prompts_of("read_env", "");
  // rfind with position 0 can only match at the start, so a result of 0 means that the list begins
  // with this prompt.
  EXPECT_EQ(env.rfind("$a/bi_received.wav ", 0), 0u) << env;
  EXPECT_NE(env.find("$a/bi_from.wav " + t(say_phone_number(str("203")))),
            std::string::npos)
      << env;
  // The list ends with a file and not with a spaceN entry.
  EXPECT_EQ(env.substr(env.size() - 4), ".wav");
  EXPECT_NE(env.find("recordings/msg" + std::to_string(m1) + ".wav"),
            std::string::npos);
  // A caller of another domain is not spoken, and no callback is offered.
  place("read_env", list_of(m2, 1), "", "1");
  ctrl_run_mutex.lock();
  std::string other, choices;
  {
    // One box serves both lists. Overwriting box.state asks for the prompts of next_message with
    // the same current message, m2, without placing the call a second time.
    mailbox box(str("m@h"));
    other = t(box.prompts());
    box.state = str("next_message");
    choices = t(box.prompts());
    box.row = 0;
  }
  ctrl_run_mutex.unlock();
  EXPECT_EQ(other.find("bi_from"), std::string::npos) << other;
  // The table of states shows the opposite for m1, whose caller is 203 of the own domain: there
  // next_message offers the callback under key 8.
  EXPECT_EQ(choices.find("mb_to_callback"), std::string::npos) << choices;
}

// The end of playback of every state: the next state, or none for a state
// that waits.
TEST_F(Prompts, EndOfPlaybackOfEveryState) {
  // A next equal to state means that the state stays put when its prompts run out, as ask_pin does
  // while it waits for keys.
  struct end_case {
    const char* state;
    const char* next;  // nullptr: the call ended
  } cases[] = {
      {"announcement", "record"},
      {"announcement2", "record"},
      {"announcement3", "record"},
      {"anorec", nullptr},
      {"full", nullptr},
      {"thanks", nullptr},
      {"thanks2", nullptr},
      {"menu", "menu"},
      {"read_messages", "read_short"},
      {"read_env", "next_message"},
      {"read_short", "next_message"},
      {"next_message", "read_short"},
      {"message_deleted", "read_short"},
      {"ask_pin", "ask_pin"},
      {"wait_pin", "wait_pin"},
      {"wrong_pin", "ask_pin"},
      {"name_greet", "name_greet"},
      {"name_prerec", "name_rec"},
      {"name_rec", "name_postrec"},
      {"name_postrec", "name_postrec"},
      {"name_play", "name_postrec"},
      {"greet_prerec", "greet_rec"},
      {"greet_rec", "greet_postrec"},
      {"greet_postrec", "greet_postrec"},
      {"greet_play", "greet_postrec"},
      {"greet_list", "greet_list"},
      {"pin_greet", "pin_greet"},
      {"pin_enter", "pin_enter"},
      {"pin_verify", "pin_verify"},
      {"after_recording", "after_recording"},
      {"move_mailbox", "move_mailbox"},
      {"move_mb2", "move_mb2"},
      {"move_confirm", "read_short"},
      {"move_rec1", "move_rec2"},
      {"move_rec2", "move_mb2"},
      {"starcode", "starcode"},
      {"call_back", "call_back"},
      {"mm1", "mm3"},
      {"mm2", "move_mb2"},
      {"cc2", "move_mb2"},
      {"mm3", "read_short"},
      {"cc1", "cc1"},
      {"rec1", "rec2"},
      {"rec2", "rec2"},
      {"record", "thanks"},
  };
  // Each case needs a fresh fixture: an ended call has lost its row, and next_message changes the
  // message it was playing.
  for (const end_case& c : cases) {
    TearDown();
    SetUp();
    // Two entries are in the list, so states that go on to another message still have one to go
    // to. With the list used up the outcome can differ: message_deleted then leads to menu instead
    // of read_short.
    place(c.state, list_of(m1, 1) + " " + list_of(m2, 2), "", "1");
    bus.media_end("m@h");
    if (std::string(c.state) == "next_message") {
      // The message counts as heard.
      EXPECT_EQ(col(m1, col_new), "false");
      // The heard message leaves the list and the rest keep their numbers: from m1 as 1 and m2 as
      // 2, only m2 as 2 remains.
      EXPECT_EQ(var(col_ivr_var1), list_of(m2, 2));
    }
    if (c.next) {
      EXPECT_EQ(state(), c.next) << c.state;
    } else {
      // Ending the call removes its row, so there is no state left to compare.
      EXPECT_FALSE(calls.row_exists(row)) << c.state;
    }
  }
}

}  // namespace

namespace {

// The greeting in announcement and anorec.
TEST_F(Prompts, Greeting) {
  // Each case sets the sources of the greeting. With name_use empty, an 8-byte name file is
  // played, while no file leads to the spelled alias 202. An empty file counts as none, even with
  // name_use "true". The alias "sales" cannot be spelled as digits, so the general greeting is
  // used, as it is with name_use "false".
  struct greeting_case {
    const char* name_use;
    int name_bytes;  // -1: no name file
    const char* alias;
    const char* domain_escape;
    const char* own_escape;
    const char* personal;  // "G": greeting 1's file
    const char* record_announcement;
    std::string announcement;
  };
  const std::string leave = "$a/mb_leave_msg_after_tone.wav";
  const std::string beep = "$m/mb_beep.wav";
  // Expected when either the domain or the extension has an escape target; it comes after the
  // leave-a-message prompt and before the beep.
  const std::string offer = "$a/mb_connect_operator.wav $a/bi_press_0.wav";
  // "{name}" and "{g}" stand for the name file and greeting 1's file.
  const std::string name = "{name}";
  const std::string g = "{g}";
  // With a personal greeting, record_announcement "false" drops both the leave-a-message prompt
  // and the operator offer, while an empty value keeps them and adds a space10 before the beep.
  // The value "../pbx.xml" is not played; the list is the one for no personal greeting.
  const greeting_case cases[] = {
      {"false", 8, "202", "", "", "", "",
       "$a/mb_you_have_reached.wav " + leave + " " + beep},
      {"", -1, "202", "", "", "", "",
       "$a/mb_this_is_the_mailbox_of.wav " + sp(202) + " " + leave + " " +
           beep},
      {"", 8, "202", "", "", "", "",
       "$a/mb_this_is_the_mailbox_of.wav " + name + " " + leave + " " + beep},
      {"true", 0, "202", "", "", "", "",
       "$a/mb_this_is_the_mailbox_of.wav " + sp(202) + " " + leave + " " +
           beep},
      {"", -1, "sales", "", "", "", "",
       "$a/mb_you_have_reached.wav " + leave + " " + beep},
      {"false", -1, "202", "100", "", "", "",
       "$a/mb_you_have_reached.wav " + leave + " " + offer + " " + beep},
      {"false", -1, "202", "", "205", "", "",
       "$a/mb_you_have_reached.wav " + leave + " " + offer + " " + beep},
      {"", -1, "202", "100", "", "G", "false", g + " " + beep},
      {"", -1, "202", "100", "", "G", "",
       g + " " + leave + " " + offer + " space10 " + beep},
      {"", -1, "202", "", "", "../pbx.xml", "",
       "$a/mb_this_is_the_mailbox_of.wav " + sp(202) + " " + leave + " " +
           beep},
  };
  for (const greeting_case& c : cases) {
    TearDown();
    SetUp();
    ext_set(ext[2], col_name_use, c.name_use);
    // SetUp has just written a name file, so it must go before the case decides: -1 leaves no
    // file, 0 creates an empty one and 8 writes eight bytes.
    remove_file(str(name_file.c_str()), true);
    if (c.name_bytes >= 0)
      std::ofstream(name_file) << std::string(size_t(c.name_bytes), 'n');
    // The user's col_alias holds the row number of the alias, so the name is changed in the
    // user_alias table and not in users.
    user_alias.set(users.get(ext[2], col_alias).to_int(), col_name,
                   str(c.alias), true, false);
    domains.set(d1, col_mailbox_escape, str(c.domain_escape), false, false);
    domains.set(d1, col_record_annoucement, str(c.record_announcement), true,
                false);
    ext_set(ext[2], col_mailbox_escape, c.own_escape);
    std::string personal = c.personal;
    // Only "G" is translated, to the path of greeting 1. Any other value is stored as it stands,
    // which lets the "../pbx.xml" case through unchanged.
    ext_set(ext[2], col_personal,
            personal == "G" ? greeting1.c_str() : c.personal);
    std::string want = c.announcement;
    for (auto [token, value] :
         {std::pair<std::string, std::string>{"{name}", name_file},
          {"{g}", greeting1}}) {
      // A token stands at most once in an expected list, so one replacement is enough. The npos
      // check is needed because replace throws when its position lies beyond the end.
      size_t at_token = want.find(token);
      if (at_token != std::string::npos)
        want.replace(at_token, token.size(), value);
    }
    // Label for a failed case; the first one reads "false/8/202///". record_announcement is not
    // part of it, so the two "G" cases share "/-1/202/100//G" and differ only in their expected
    // lists.
    std::string at = std::string(c.name_use) + "/" +
                     std::to_string(c.name_bytes) + "/" + c.alias + "/" +
                     c.domain_escape + "/" + c.own_escape + "/" + c.personal;
    std::string a = prompts_of("announcement", "");
    EXPECT_EQ(a, want) << at;
    // anorec: the same without the leave-a-message prompt and the beep.
    std::string expect = want;
    // Each piece is erased with the space before it, so the remaining entries stay separated by
    // one space. The operator offer and its space10 are kept: anorec still speaks them.
    for (const std::string& drop : {" " + leave, " " + beep}) {
      size_t at_drop = expect.find(drop);
      if (at_drop != std::string::npos) expect.erase(at_drop, drop.size());
    }
    EXPECT_EQ(prompts_of("anorec", ""), expect) << at;
  }
  // The extension's operator wins over the domain's.
  ext_set(ext[2], col_mailbox_escape, "205");
  domains.set(d1, col_mailbox_escape, str("100"), true, false);
  // Both targets are set at this point, on the fixture the last case left open, so the result
  // shows the precedence and not just a fallback.
  EXPECT_EQ(t(mailbox_escape_target(d1, ext[2])), "205");
}

// The counts: new N, saved S.
TEST_F(Prompts, Counts) {
  // A count of one uses bi_1f instead of say_number, and a part whose count is zero is left out
  // unless both are zero. mb_message is used for a single message in total, mb_messages otherwise.
  // mb_saved2 needs more than one saved message and a known prompt: one saved message gives
  // mb_saved even when saved2 is true.
  struct count_case {
    int fresh, saved;
    bool saved2;
    std::string list;
  };
  const std::string have = "$a/mb_you_have.wav ";
  const count_case cases[] = {
      {0, 0, true, have + t(say_number(0)) + " $a/mb_messages.wav space20"},
      {1, 0, true, have + "$a/bi_1f.wav $a/mb_new.wav $a/mb_message.wav"},
      {0, 1, true, have + "$a/bi_1f.wav $a/mb_saved.wav $a/mb_message.wav"},
      {1, 2, false,
       have + "$a/bi_1f.wav $a/mb_new.wav $a/mb_and.wav " + t(say_number(2)) +
           " $a/mb_saved.wav $a/mb_messages.wav"},
      {1, 2, true,
       have + "$a/bi_1f.wav $a/mb_new.wav $a/mb_and.wav " + t(say_number(2)) +
           " $a/mb_saved2.wav $a/mb_messages.wav"},
      {3, 5, true,
       have + t(say_number(3)) + " $a/mb_new.wav $a/mb_and.wav " +
           t(say_number(5)) + " $a/mb_saved2.wav $a/mb_messages.wav"},
  };
  for (const count_case& c : cases) {
    TearDown();
    SetUp();
    // Removes the three messages of the fixture, so that the numbers spoken are exactly those of
    // the case. prompts_of still passes a list naming m1 and m2, so the expected zero in the first
    // case also shows that the counts come from the stored messages and not from that list.
    messages.clear();
    // The first fresh messages are new and the rest saved: for 1 and 2, i = 0 is new and i = 1 and
    // 2 are saved.
    for (int i = 0; i < c.fresh + c.saved; ++i)
      add_message(ext[2], i < c.fresh ? "true" : "false",
                  "<sip:203@d1.example>");
    if (!c.saved2) audio_prompt_index.clear();
    EXPECT_EQ(prompts_of("read_messages", ""), c.list)
        << c.fresh << " new, " << c.saved << " saved";
  }
}

}  // namespace

namespace {

// Entering record: the inactivity timer covers the longest message plus
// 300 s (3600 s without a limit), and "stop" ends the message at the limit.
TEST_F(Prompts, RecordingTimers) {
  // longest is in seconds and the timers are in milliseconds. For "60", inactive is (60 + 300) *
  // 1000 = 360000 and stop is 60 * 1000 = 60000. Zero, empty, non-numeric and negative values
  // count as no limit.
  struct timer_case {
    const char* longest;
    const char* inactive_ms;
    const char* stop_ms;  // "" : no stop timer
  } cases[] = {{"0", "3600000", ""},
               {"", "3600000", ""},
               {"x", "3600000", ""},
               {"-5", "3600000", ""},
               {"60", "360000", "60000"}};
  for (const timer_case& c : cases) {
    TearDown();
    SetUp();
    domains.set(d1, col_max_mb_duration, str(c.longest), true, false);
    // The call belongs to ext[1], while the mailbox is that of ext[2], so this is a caller leaving
    // a message and not the owner.
    calls.set(row, col_extension, str(ext[1], 1), true, false);
    place("announcement", "", "", "");
    // The end of the announcement is what enters record, so the timers are among the commands this
    // event posts.
    std::vector<bus_command> sent = bus.media_end("m@h");
    EXPECT_EQ(state(), "record") << c.longest;
    // Both stay empty when no matching command is seen, which is how a missing stop timer equals
    // the "" of the table.
    std::string inactive, stop;
    for (const bus_command& b : sent) {
      if (b.name != "SetDialogTimeout") continue;
      if (b.child("Arg1") == "inactive") inactive = b.child("Expires");
      if (b.child("Arg1") == "stop") stop = b.child("Expires");
    }
    EXPECT_EQ(inactive, c.inactive_ms) << c.longest;
    EXPECT_EQ(stop, c.stop_ms) << c.longest;
    EXPECT_EQ(t(calls.get(row, col_st)), "dt") << c.longest;
  }
}

// Entering the menu deletes the mailbox's owner recordings, nothing else.
TEST_F(Prompts, MenuDeletesOwnerRecordings) {
  // Three messages mark the borders of the rule. own has type msg and lies in this mailbox; other
  // has the same type and sender but lies in the mailbox of ext[1]; m1 lies in this mailbox but is
  // an ordinary message.
  int own = add_message(ext[2], "true", "<sip:202@d1.example>");
  messages.set(own, col_type, str("msg"), true, false);
  int other = add_message(ext[1], "true", "<sip:202@d1.example>");
  messages.set(other, col_type, str("msg"), true, false);
  place("menu", "", "", "");
  // The end of playback in menu leads back into menu, and that entry does the deleting.
  std::vector<bus_command> sent = bus.media_end("m@h");
  EXPECT_EQ(state(), "menu");
  EXPECT_FALSE(messages.row_exists(own));
  EXPECT_TRUE(messages.row_exists(other));
  EXPECT_TRUE(messages.row_exists(m1));
  int deleted = 0;
  // The comparison adds 1 for each DeleteFile command. Exactly one is expected, so the recording
  // goes together with its row and no other file is touched.
  for (const bus_command& b : sent) deleted += b.name == "DeleteFile";
  EXPECT_EQ(deleted, 1);
}

}  // namespace
