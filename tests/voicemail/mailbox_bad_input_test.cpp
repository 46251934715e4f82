// Outside input reaching the mailbox, one table: rows and files from an
// import or a restore, columns set on the web, keys from callers. Each case
// logs clearly, loses nothing, never crashes and touches no file outside
// "recordings/" (a sentinel beside it survives).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "config/recording_files.h"
#include "mailbox_fixture.h"
#include "voicemail/message_store.h"

namespace {

// Runs a table of malformed inputs through a whole mailbox call and checks after each one that the
// damage stays contained. For each row the test rebuilds the fixture, lets the row's prepare step
// spoil a setting or message, starts the call, and feeds the row's events one character at a time.
// The commands sent are gathered over the whole call, so the file name check covers the start as
// well as the keys. The sentinel in pbx.xml is compared after each row, then the row's own check
// runs on the end state.
struct BadInput : Mailbox {
  void SetUp() override {
    Mailbox::SetUp();
    std::ofstream("pbx.xml") << "sentinel";
    ext_set(ext[2], col_name_use, "true");
  }
  int add_message(const char* filename, const char* start_text) {
    int m = messages.new_row(false);
    messages.set(m, col_user, str(ext[2], 1), false, false);
    messages.set(m, col_type, str("vmail"), false, false);
    messages.set(m, col_new, str("true"), false, false);
    messages.set(m, col_from, str("<sip:201@d1.example>"), false, false);
    // A null start_text gives the message the current time, so its age plays no part in the case.
    // Any text, even one that is no time such as "x", is stored as it stands.
    messages.set(m, col_start,
                 start_text ? str(start_text) : time_ms_to_text(time_ms_now()),
                 false, false);
    messages.set(m, col_filename, str(filename, std::strlen(filename)), true,
                 false);
    return m;
  }
  // Every file a command names stays in the working folder.
  static void names_stay_inside(const std::vector<bus_command>& sent,
                                const std::string& at) {
    // Looks only at the children that carry file names. The match is on substrings, so a harmless
    // name with two dots in a row would fail here too.
    for (const bus_command& c : sent)
      for (const auto& child : c.children) {
        if (child.first != "PlayFile" && child.first != "RecordFile" &&
            child.first != "Name")
          continue;
        EXPECT_EQ(child.second.find(".."), std::string::npos)
            << at << ": " << c.name << " " << child.second;
        EXPECT_EQ(child.second.find("/etc/"), std::string::npos)
            << at << ": " << c.name << " " << child.second;
      }
  }
};

struct bad_case {
  const char* name;
  // Runs after the fixture is rebuilt and before the call starts. It may replace the caller's
  // extension, and that decides whether the call starts as the owner's.
  void (*prepare)(BadInput&);
  // Keys after the owner's start ("E" is an end of playback).
  const char* events;
  const char* logged;  // a line that must be written, or ""
  // nullptr leaves only the checks common to all rows: file names, the log line and the sentinel.
  void (*check)(BadInput&);
};

const bad_case bad_cases[] = {
    {"filename ../pbx.xml, deleted by 7",
     [](BadInput& b) { b.add_message("../pbx.xml", nullptr); }, "E7",
     "file name ../pbx.xml refused",
     [](BadInput&) { EXPECT_EQ(messages.size(), 0); }},
    {"filename /etc/passwd, played",
     [](BadInput& b) { b.add_message("/etc/passwd", nullptr); }, "EEE",
     "file name /etc/passwd refused", nullptr},
    {"filename recordings/../pbx.xml",
     [](BadInput& b) { b.add_message("recordings/../pbx.xml", nullptr); }, "E7",
     "refused", nullptr},
    {"filename with NUL",
     [](BadInput& b) {
       // The helper measures its text with strlen and would cut the name at the NUL, so the name
       // is set again here with an explicit length: 11 for "recordings/", then "a", the NUL, "b"
       // and ".wav" make 18.
       int m = b.add_message("", nullptr);
       messages.set(m, col_filename, str("recordings/a\0b.wav", 18), true,
                    false);
     },
     "E7", "refused", nullptr},
    {"empty filename, old start", [](BadInput& b) { b.add_message("", "x"); },
     "", "was removed", [](BadInput&) { EXPECT_EQ(messages.size(), 0); }},
    {"refused file over 60 s: row gone without DeleteFile",
     [](BadInput& b) {
       int m = b.add_message("../pbx.xml", nullptr);
       time_ms old = time_ms_now();
       // The value is in milliseconds, so the message becomes 61 s old, just past the 60 s in the
       // case's name.
       old.value -= 61000;
       messages.set(m, col_start, time_ms_to_text(old), true, false);
     },
     "", "was removed", [](BadInput&) { EXPECT_EQ(messages.size(), 0); }},
    {"new maybe and unknown type are listed as new",
     [](BadInput& b) {
       int m = b.add_message("recordings/msg1.wav", nullptr);
       std::ofstream("recordings/msg1.wav") << "audio";
       messages.set(m, col_new, str("maybe"), false, false);
       messages.set(m, col_type, str("weird"), true, false);
     },
     "", "",
     [](BadInput& b) {
       // An owner without new messages lands in "menu", as the case with user abc shows, so this
       // state proves that "maybe" counted as new.
       EXPECT_EQ(b.state(), "read_messages");
       EXPECT_EQ(t(get_extension_setting(b.ext[2], col_vm_indicator)), "");
     }},
    {"user abc is nobody's message",
     [](BadInput& b) {
       int m = b.add_message("recordings/msg1.wav", nullptr);
       messages.set(m, col_user, str("abc"), true, false);
     },
     "", "", [](BadInput& b) { EXPECT_EQ(b.state(), "menu"); }},
    {"missing, empty, truncated, A-law and directory files",
     [](BadInput& b) {
       b.add_message("recordings/missing.wav", nullptr);
       b.add_message("recordings/empty.wav", nullptr);
       // Opening and at once closing the stream leaves a file of zero bytes.
       std::ofstream("recordings/empty.wav");
       b.add_message("recordings/cut.wav", nullptr);
       // Stream output of a literal stops at its first zero byte, so the file holds six bytes:
       // "RIFF" and the two after it.
       std::ofstream("recordings/cut.wav") << "RIFF\x24\x10\0\0WAVEfmt ";
       // Creating the parents of "x" makes recordings/dir.wav itself a directory.
       make_parent_dirs(str("recordings/dir.wav/x"));
       b.add_message("recordings/dir.wav", nullptr);
     },
     "EEEEEEEEEE", "", [](BadInput& b) { EXPECT_EQ(messages.size(), 4); }},
    {"personal_greetings 1 ../../x 7a -1",
     [](BadInput& b) {
       b.ext_set(b.ext[2], col_personal_greetings, "1 ../../x 7a -1");
       std::ofstream("x") << "outside";
       // Greeting 1 gets a real file, so it is the one entry of the four that should still be
       // listed after key 9.
       str f = personal_greeting_file(b.ext[2], str("1"));
       make_parent_dirs(f);
       std::ofstream(f.c_str()) << "greeting";
     },
     "9", "",
     [](BadInput& b) {
       EXPECT_EQ(t(get_extension_setting(b.ext[2], col_personal_greetings)),
                 "1");
       EXPECT_TRUE(file_exists(str("x")));
     }},
    {"personal outside the folder is not played",
     [](BadInput& b) {
       b.ext_set(b.ext[2], col_personal, "../pbx.xml");
       // With 201 as the extension the call starts as a caller's, not the owner's, and so reaches
       // the announcement.
       calls.set(b.row, col_extension, str(b.ext[1], 1), true, false);
     },
     "", "", [](BadInput& b) { EXPECT_EQ(b.state(), "announcement"); }},
    {"mb_pin 12a4 never matches",
     [](BadInput& b) { b.ext_set(b.ext[2], col_mb_pin, "12a4"); }, "1234", "",
     [](BadInput& b) { EXPECT_EQ(b.state(), "wrong_pin"); }},
    {"mb_size -1 is full",
     [](BadInput& b) {
       b.ext_set(b.ext[2], col_mb_size, "-1");
       calls.set(b.row, col_extension, str(b.ext[1], 1), true, false);
     },
     "", "", [](BadInput& b) { EXPECT_EQ(b.state(), "full"); }},
    {"mb_size 999999999999",
     [](BadInput& b) {
       // The number does not fit 32 bits. No end state is fixed; the row only has to pass the
       // common checks.
       b.ext_set(b.ext[2], col_mb_size, "999999999999");
       calls.set(b.row, col_extension, str(b.ext[1], 1), true, false);
     },
     "", "", nullptr},
    {"max_mb_duration abc records without a stop timer",
     [](BadInput& b) {
       domains.set(b.d1, col_max_mb_duration, str("abc"), true, false);
       calls.set(b.row, col_extension, str(b.ext[1], 1), true, false);
     },
     "E", "", [](BadInput& b) { EXPECT_EQ(b.state(), "record"); }},
    {"mailbox_access of 1,000 names",
     [](BadInput& b) {
       std::string names;
       for (int i = 0; i < 1000; ++i) names += "n" + std::to_string(i) + " ";
       // The one matching name comes last, so access is granted only if the whole list is read.
       names += "201";
       b.ext_set(b.ext[2], col_mailbox_access, names.c_str());
       calls.set(b.row, col_extension, str(b.ext[1], 1), true, false);
     },
     "", "", [](BadInput& b) { EXPECT_EQ(b.state(), "menu"); }},
    {"keys R, F, two characters and an empty text", [](BadInput&) {}, "RF", "",
     [](BadInput& b) {
       bus_recorder& bus = b.bus;
       bus.dtmf("m@h", "12");
       bus.dtmf("m@h", "");
       EXPECT_EQ(b.logged("Received unknown DTMF 12"), 1);
       EXPECT_EQ(b.state(), "menu");
     }},
    {"keys after the call row is gone", [](BadInput&) {}, "", "",
     [](BadInput& b) {
       // Both events name a call whose row no longer exists; they must neither bring the row back
       // nor change the dialog.
       calls.delete_row(b.row);
       std::vector<bus_command> sent = b.bus.dtmf("m@h", "1");
       sent = b.bus.media_end("m@h");
       EXPECT_FALSE(calls.row_exists(b.row));
       EXPECT_EQ(b.find(sent, "SetDialogState"), nullptr);
     }},
};

TEST_F(BadInput, EachCaseIsRefusedOrSurvived) {
  for (const bad_case& c : bad_cases) {
    // gtest has already run SetUp once, so each round tears down first. The last round's fixture
    // is left for gtest's own TearDown.
    TearDown();
    SetUp();
    calls.set(row, col_extension, str(ext[2], 1), true, false);
    c.prepare(*this);
    // Read after prepare, because several rows turn the caller into 201 there.
    bool owner = calls.get(row, col_extension) == str(ext[2], 1);
    std::vector<bus_command> sent = start(owner);
    for (const char* e = c.events; *e; ++e) {
      std::vector<bus_command> more = *e == 'E'
                                          ? bus.media_end("m@h")
                                          : bus.dtmf("m@h", std::string(1, *e));
      sent.insert(sent.end(), more.begin(), more.end());
    }
    names_stay_inside(sent, c.name);
    // An empty text means that the row demands no log line.
    if (*c.logged) {
      EXPECT_GE(logged(c.logged), 1) << c.name;
    }
    EXPECT_EQ(t(read_file(str("pbx.xml"))), "sentinel") << c.name;
    if (c.check) {
      SCOPED_TRACE(c.name);
      c.check(*this);
    }
  }
}

}  // namespace
