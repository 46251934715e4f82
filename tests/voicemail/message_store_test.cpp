// The message store: listing and counting an account's messages, rows whose
// file has gone, refused file names, deleting, and the message-waiting text
// with the NOTIFYs and button refreshes that follow it.
#include "voicemail/message_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../config/account_fixture.h"
#include "../support/bus_recorder.h"
#include "config/name_lookups.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"

namespace {

std::string t(const str& v) { return std::string(v.data(), v.length()); }

// Looks at the text of each entry only, under log_mutex so that the list cannot change during the
// walk.
int lines_with(const std::string& part) {
  int n = 0;
  log_mutex.lock();
  for (const log_entry& e : log_entries)
    if (t(e.text).find(part) != std::string::npos) ++n;
  log_mutex.unlock();
  return n;
}

// Adds to the account fixture one domain with two extensions, a folder for recordings and a
// recorder for the commands sent to the core. Tests act on owner. The rows of other are there to
// show that accounts are kept apart.
class MessageStore : public account_fixture {
 protected:
  void SetUp() override {
    account_fixture::SetUp();
    // Held from here until TearDown, so the store functions run with the lock taken for the whole
    // test. It is taken after the base class has set up and released before the base class tears
    // down.
    ctrl_run_mutex.lock();
    dom = add_domain("pbx.example");
    owner = add_extension(dom, {"201"});
    other = add_extension(dom, {"202"});
    // Creates the folder of this path. An ofstream does not create directories, so message() below
    // could not write its files without it.
    make_parent_dirs(str("recordings/x"));
  }
  void TearDown() override {
    // Drops commands a test did not look at, so that they do not reach the next one.
    bus.clear();
    ctrl_run_mutex.unlock();
    account_fixture::TearDown();
  }
  // A messages row of the account started `age_ms` ago, with a file of
  // `bytes` bytes (none when negative).
  int message(int account, const char* is_new, int age_ms = 0, int bytes = 100,
              const char* type = "vmail") {
    int row = messages.new_row(false);
    // The row number makes the name unique and predictable: the first row of a test gets
    // recordings/msg1.wav.
    std::string file = "recordings/msg" + std::to_string(row) + ".wav";
    // 0 and a negative number are different cases: 0 leaves an empty file on disk, a negative
    // number leaves none at all.
    if (bytes >= 0) std::ofstream(file) << std::string(bytes, 'a');
    time_ms start = time_ms_now();
    start.value -= uint64_t(age_ms);
    messages.set(row, col_user, str(account, 1), false, false);
    messages.set(row, col_filename, str(file.c_str()), false, false);
    messages.set(row, col_new, s(is_new), false, false);
    messages.set(row, col_type, s(type), false, false);
    messages.set(row, col_start, time_ms_to_text(start), true, false);
    return row;
  }
  // The counts come back through c, the listing as the result.
  std::string list(int account, message_counts& c) {
    return t(mailbox_list_messages(account, c));
  }
  // The account's own row holds the number of its extensions row as text in col_id. Tests need
  // that number to change a column of the extension directly.
  int row_of(int account) { return users.get(account, col_id).to_int(); }
  bus_recorder bus;
  int dom = 0, owner = 0, other = 0;
};

// The rows of other fill the gaps, so owner has rows 5, 7 and 9 at positions 1, 2 and 3. Each
// entry is row:position. New messages come first, but a position still counts in row order, hence
// 7:2 and 9:3 before 5:1.
TEST_F(MessageStore, ListsNewThenSavedWithPositionsInRowOrder) {
  for (int i = 1; i <= 4; ++i) message(other, "true");
  int five = message(owner, "false");
  message(other, "true");
  int seven = message(owner, "true");
  message(other, "true");
  int nine = message(owner, "true");
  // The expected listing contains these numbers literally, so the test stops here if rows are not
  // numbered from 1 upwards.
  ASSERT_EQ(five, 5);
  ASSERT_EQ(seven, 7);
  ASSERT_EQ(nine, 9);
  message_counts c;
  EXPECT_EQ(list(owner, c), "7:2 9:3 5:1");
  EXPECT_EQ(c.fresh, 2);
  EXPECT_EQ(c.saved, 1);
  // Two new and one saved, with the urgent ones of each kind in brackets.
  EXPECT_EQ(t(message_waiting_text(c)), "2/1 (0/0)");
}

// Only the exact text "false" makes a message saved: the empty text, "FALSE" and "maybe" count as
// new. That gives rows 1, 2, 5 and 6 as new and 3 and 4 as saved. Of these, rows 1 and 3 are
// urgent, and "private" does not count as urgent, hence 4/2 (1/1).
TEST_F(MessageStore, CountsByNewAndUrgentAndSkipsOwnerAndCallRecordings) {
  struct row {
    const char* is_new;
    const char* urgent;
    const char* type;
  } rows[] = {
      {"", "urgent", "vmail"},      {"FALSE", "", "vmail"},
      {"false", "urgent", "vmail"}, {"false", "private", "vmail"},
      {"true", "private", "vmail"}, {"maybe", "", "com"},
      {"true", "urgent", "rec"},    {"false", "urgent", "msg"},
  };
  for (const row& r : rows) {
    int m = message(owner, r.is_new, 0, 10, r.type);
    messages.set(m, col_urgent, s(r.urgent), false, false);
  }
  message_counts c;
  EXPECT_EQ(list(owner, c), "1:1 2:2 5:5 6:6 3:3 4:4");
  EXPECT_EQ(t(message_waiting_text(c)), "4/2 (1/1)");
  // Rows 7 and 8 have the types "rec" and "msg". They are left out of the listing and the counts
  // but must not be deleted, since their files exist.
  EXPECT_TRUE(messages.row_exists(7));
  EXPECT_TRUE(messages.row_exists(8));
}

// A file missing, empty or refused keeps its row for 60 s after the start;
// after that the listing drops the row without asking the core to delete.
TEST_F(MessageStore, RowsWhoseFileIsGoneGoAfterSixtySeconds) {
  struct row {
    // The limit is tested with 60 s kept and 61 s dropped. Ages count in whole seconds, so the few
    // milliseconds between making a row and listing it do not tip the first case.
    int age_ms;
    int bytes;
    const char* type;
    const char* name;  // replaces the file name when set
    bool kept;
  } rows[] = {
      {60000, -1, "vmail", nullptr, true},
      {61000, -1, "vmail", nullptr, false},
      {61000, 0, "vmail", nullptr, false},
      {61000, 5, "vmail", nullptr, true},
      {61000, -1, "rec", nullptr, false},
      {61000, -1, "msg", nullptr, false},
      {1000, -1, "msg", nullptr, true},
      {61000, 5, "vmail", "../pbx.xml", false},
      {61000, 5, "vmail", "/etc/passwd", false},
      {61000, 5, "vmail", "recordings/../pbx.xml", false},
      {61000, 5, "vmail", "", false},
      {1000, 5, "vmail", "recordings/../pbx.xml", true},
  };
  std::vector<int> made;
  for (const row& r : rows) {
    int m = message(owner, "true", r.age_ms, r.bytes, r.type);
    // The row's own file has been written by now, so only the name decides these cases. An empty
    // name replaces the old one, while nullptr leaves it in place.
    if (r.name) messages.set(m, col_filename, s(r.name), false, false);
    // Keeps the order of rows, so that the same index finds a case and the row made for it.
    made.push_back(m);
  }
  // Made just now, but without a start time no grace period applies, and the row has to go at
  // once.
  int no_start = message(owner, "true", 0, -1);
  messages.set(no_start, col_start, str(), false, false);
  // One of the refused names, recordings/../pbx.xml, leads to this file. It has to be there at the
  // end, and the bus has to be empty.
  std::ofstream("pbx.xml") << "keep";
  message_counts c;
  mailbox_list_messages(owner, c);
  for (size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(messages.row_exists(made[i]), rows[i].kept) << "case " << i;
  EXPECT_FALSE(messages.row_exists(no_start));
  // Four rows of the table are kept, but one has the type "msg" and is not counted. The row 60 s
  // old counts although its file is missing.
  EXPECT_EQ(c.fresh, 3);
  // Several cases are 61 s old and lose their row, so more than one such line is fine.
  EXPECT_GE(lines_with("was removed (age=61), removing associated message"), 1);
  EXPECT_GE(lines_with("file name ../pbx.xml refused"), 1);
  EXPECT_TRUE(bus.drain().empty());
  EXPECT_TRUE(file_exists(str("pbx.xml")));
}

// All three rows disappear, but only the one with a name inside the recordings folder leads to a
// DeleteFile command. A refused or empty name must not keep its row from being deleted.
TEST_F(MessageStore, DeleteAsksTheCoreForUsableFilesOnly) {
  int good = message(owner, "true");
  int refused = message(owner, "true");
  messages.set(refused, col_filename, s("/etc/passwd"), false, false);
  int nameless = message(owner, "true");
  messages.set(nameless, col_filename, str(), false, false);
  delete_message(good);
  delete_message(refused);
  delete_message(nameless);
  std::vector<bus_command> out = bus.drain();
  // Fatal, because out[0] is read next.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "DeleteFile");
  EXPECT_EQ(out[0].child("Name"), "recordings/msg1.wav");
  EXPECT_EQ(messages.size(), 0);
  EXPECT_EQ(lines_with("Message 2: file name /etc/passwd refused"), 1);
}

TEST_F(MessageStore, RowsForRecordings) {
  // Starts at 0 so that a number other than 0 proves that the call filled it in.
  int row = 0;
  str file = create_message_row(owner, s("\"A\" <sip:203@pbx.example>"),
                                s("com"), row);
  ASSERT_NE(row, 0);
  EXPECT_EQ(t(file), "recordings/msg" + std::to_string(row) + ".wav");
  EXPECT_EQ(t(messages.get(row, col_user)), std::to_string(owner));
  EXPECT_EQ(t(messages.get(row, col_from)), "\"A\" <sip:203@pbx.example>");
  EXPECT_EQ(t(messages.get(row, col_new)), "true");
  EXPECT_EQ(t(messages.get(row, col_type)), "com");
  EXPECT_FALSE(messages.get(row, col_start).empty());
  EXPECT_EQ(t(comment_file(12)), "recordings/comment12.wav");

  // A recording on demand: the far party of the call.
  int call = calls.new_row(false);
  calls.set(call, col_from, s("<sip:201@pbx.example>"), false, false);
  calls.set(call, col_to, s("<sip:300@pbx.example>"), false, false);
  // The call belongs to owner, who placed it. For owner the far party is therefore the To address,
  // 300, and for any other account, such as other below, it is the From address, 201.
  calls.set(call, col_extension, str(owner, 1), false, false);
  str placed = new_recording_message(call, owner, s("rec"));
  // The function returns just the file name, so the row is looked up by it.
  int placed_row = messages.find(col_filename, placed);
  EXPECT_EQ(t(messages.get(placed_row, col_from)), "<sip:300@pbx.example>");
  EXPECT_EQ(t(messages.get(placed_row, col_type)), "rec");
  str received = new_recording_message(call, other, s("rec"));
  EXPECT_EQ(t(messages.get(messages.find(col_filename, received), col_from)),
            "<sip:201@pbx.example>");
}

TEST_F(MessageStore, MessageWaitingTextAndNotifications) {
  int reg = registrations.new_row(false);
  registrations.set(reg, col_callid, s("reg-1"), false, false);
  // This is the only registration, with the owner in both user columns, so a change of the text is
  // expected to give exactly one NOTIFY.
  registrations.set(reg, col_fuser, str(owner, 1), false, false);
  registrations.set(reg, col_tuser, str(owner, 1), false, false);
  registrations.set(reg, col_contact, s("sip:201@10.0.0.9"), false, false);
  registrations.set(reg, col_buttons, s("true"), false, false);
  // The owner's phone shows its own mailbox on a button of its profile.
  int profile = button_lists.new_row(false);
  button_lists.set(profile, col_user, str(owner, 1), false, false);
  int button = buttons.new_row(false);
  buttons.set(button, col_profile, str(profile, 1), false, false);
  buttons.set(button, col_user, str(owner, 1), false, false);
  buttons.set(button, col_type, s("mwi"), false, false);
  // A button of another type on the same profile. The phone still gets one MESSAGE per update, not
  // one per button.
  int other_button = buttons.new_row(false);
  buttons.set(other_button, col_profile, str(profile, 1), false, false);
  buttons.set(other_button, col_user, str(owner, 1), false, false);
  buttons.set(other_button, col_type, s("speed"), false, false);
  // The NOTIFYs and the button texts (one MESSAGE per update) apart.
  auto split = [](const std::vector<bus_command>& all,
                  std::vector<bus_command>& buttons_sent) {
    // Only the other commands are collected afresh on each call. Button messages are appended to
    // the caller's vector, so the size of texts grows through the whole test: 1, 2, 3, 4.
    std::vector<bus_command> rest;
    for (const bus_command& c : all)
      (c.name == "SendMessage" ? buttons_sent : rest).push_back(c);
    return rest;
  };

  std::vector<bus_command> texts;
  mailbox_update_mwi(owner);
  // No text was stored before, so even 0/0 (0/0) counts as a change and sends a NOTIFY, one that
  // says no messages are waiting.
  EXPECT_EQ(t(get_extension_setting(owner, col_vm_indicator)), "0/0 (0/0)");
  std::vector<bus_command> out = split(bus.drain(), texts);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "SendNotify");
  EXPECT_NE(out[0].child("Body").find("Messages-Waiting: no"),
            std::string::npos);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].child("Body").find("c=off\r\nx=mwi\r\n"),
            std::string::npos);

  // Unchanged: no NOTIFY, the buttons still refreshed.
  mailbox_update_mwi(owner);
  EXPECT_TRUE(split(bus.drain(), texts).empty());
  EXPECT_EQ(texts.size(), 2u);

  // Moves the text from 0/0 to 1/0. The change brings one more NOTIFY, now with yes, and the
  // button goes from c=off to c=on.
  message(owner, "true");
  mailbox_update_mwi(owner);
  EXPECT_EQ(t(get_extension_setting(owner, col_vm_indicator)), "1/0 (0/0)");
  out = split(bus.drain(), texts);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].child("Body").find("Messages-Waiting: yes"),
            std::string::npos);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[2].child("Body").find("c=on\r\n"), std::string::npos);

  // mwi "false": the text stays, nothing sent, buttons refreshed.
  extensions.set(row_of(owner), col_mwi, s("false"), false, false);
  // With the indicator updated this second message would give 2/0. The text staying at 1/0 shows
  // that the update was held back.
  message(owner, "true");
  mailbox_update_mwi(owner);
  EXPECT_EQ(t(get_extension_setting(owner, col_vm_indicator)), "1/0 (0/0)");
  EXPECT_TRUE(split(bus.drain(), texts).empty());
  EXPECT_EQ(texts.size(), 4u);
}

}  // namespace
