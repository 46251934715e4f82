// Automatic recordings: the rules of account and domain, the file name
// pattern, client matter codes and the callers filed in the address book.
#include "callcontrol/call_recording.h"

#include <gtest/gtest.h>

#include "callcontrol/client_matter_code.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "leg_fixture.h"

namespace {

// Runs the recording functions on one primary leg of the first extension, which SetUp stores in
// row and the tests share. name() checks the pattern expansion by itself, while the other tests
// write settings, account and domain columns first and then start a recording, set a code or file
// a caller. Results are read back from the calls, wipers, domains and adrbook tables and from the
// commands drained from the bus. Since a leg that already has a recording name starts no second
// one, the tests empty col_rec before they expect a new start.
struct recording : leg_fixture {
  int row = 0;
  void SetUp() override {
    leg_fixture::SetUp();
    row = leg("r@h#1", "", ext[1], d1);
  }
  // Keeps account, direction, time zone and call ID fixed, so that a case varies just the pattern,
  // the other party and the code.
  std::string name(const char* pattern, const char* other = "202",
                   const char* cmc = "") {
    return t(recording_file_name(str(pattern), ext[1], str("o"), str(other),
                                 str("GMT"), str(cmc), str("r@h#1")));
  }
};

// Variable letters work in both cases, $$ yields one dollar sign, and an unknown variable or a
// lone $ at the end vanishes. Without a code, $c leaves the placeholder %cmc% for a later rename.
// In inserted values a leading dot, slashes, line breaks and # turn into underscores: ../../etc/x
// becomes _._.._etc_x, so the name gains no folder from a caller's number.
TEST_F(recording, file_name_pattern) {
  struct {
    const char* pattern;
    const char* other;
    const char* cmc;
    const char* out;
  } cases[] = {
      {"$r/$i-$u-$n-$m-$l", "202", "", "recordings/o-201-202-d1.example-r@h_1"},
      {"$R/$I-$U-$N-$M-$L", "202", "", "recordings/o-201-202-d1.example-r@h_1"},
      {"a$$b", "", "", "a$b"},
      {"a$xb$", "", "", "ab"},
      {"$c", "", "", "%cmc%"},
      {"$C", "", "4711", "4711"},
      {"$n", "../../etc/x", "", "_._.._etc_x"},
      {"$n", "a/b", "", "a_b"},
      {"$n", "a\r\nb", "", "a__b"},
      {"$n", "+1212@x.example", "", "+1212@x.example"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name(c.pattern, c.other, c.cmc), c.out) << c.pattern;
  // Date and time of one instant.
  std::string stamp = name("$d $t");
  // Eight digits of date, the space of the pattern and six digits of time make 15; the digit check
  // leaves out index 8, the space.
  ASSERT_EQ(stamp.size(), 15u);
  for (char ch : stamp.substr(0, 8) + stamp.substr(9)) EXPECT_TRUE(isdigit(ch));
}

// The account's value decides when it is set, and an empty one falls back to the domain's. So
// "true" over "false" records, "false" over "true" does not, and two empty values mean no
// recording.
TEST_F(recording, rules_of_account_and_domain) {
  setting_values[setting_record_location] = str("$i-$n.wav");
  struct {
    const char* account;
    const char* domain;
    bool records;
  } cases[] = {
      {"", "true", true},   {"true", "false", true}, {"true", "", true},
      {"", "", false},      {"", "false", false},    {"false", "true", false},
      {"false", "", false},
  };
  for (const auto& c : cases) {
    // Both resets are needed per case: a name left in col_rec would suppress the next start, and
    // an old wipers row would satisfy the lookup by file name below.
    calls.set(row, col_rec, str(), false, false);
    wipers.clear();
    set_extension(ext[1], col_rec_internal, c.account);
    domains.set(d1, col_rec_internal, str(c.domain), false, false);
    start_call_recording(row, ext[1], str("o"), col_rec_internal,
                         col_rec_internal, str("202"));
    auto sent = bus.drain();
    std::string label = std::string(c.account) + "/" + c.domain;
    ASSERT_EQ(sent.size(), c.records ? 1u : 0u) << label;
    if (!c.records) continue;
    EXPECT_EQ(sent[0].name, "SetRecording");
    EXPECT_EQ(sent[0].child("ID"), "tape");
    EXPECT_EQ(sent[0].child("RecordFile"), "o-202.wav");
    EXPECT_EQ(sent[0].child("RecordCompress"), "false");
    EXPECT_EQ(col(row, col_rec), "o-202.wav");
    // A started recording also leaves a wipers row that ties the file name to the call ID.
    int w = wipers.find(col_name, str("o-202.wav"));
    ASSERT_TRUE(w) << label;
    EXPECT_EQ(t(wipers.get(w, col_info)), "r@h#1");
    EXPECT_EQ(t(wipers.get(w, col_context)), "record");
  }
  // A second answered leg, or no pattern: nothing.
  set_extension(ext[1], col_rec_internal, "true");
  calls.set(row, col_rec, str("earlier.wav"), false, false);
  start_call_recording(row, ext[1], str("o"), col_rec_internal,
                       col_rec_internal, str("202"));
  EXPECT_TRUE(bus.drain().empty());
  // Emptied again, so that the missing pattern is the sole reason for the silence that follows.
  calls.set(row, col_rec, str(), false, false);
  setting_values[setting_record_location] = str();
  start_call_recording(row, ext[1], str("o"), col_rec_internal,
                       col_rec_internal, str("202"));
  EXPECT_TRUE(bus.drain().empty());
  // Compression unless the setting is exactly "false".
  setting_values[setting_record_location] = str("x.wav");
  setting_values[setting_record_compress] = str("true");
  set_extension(ext[1], col_rec_internal, "true");
  start_call_recording(row, ext[1], str("o"), col_rec_internal,
                       col_rec_internal, str("202"));
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].child("RecordCompress"), "true");
}

TEST_F(recording, client_matter_code_renames_the_recording) {
  int leg_row = leg("l@h#2", "r@h#1", ext[2], d1);
  calls.set(row, col_rec, str("rec-%cmc%-x-%cmc%.wav"), false, false);
  // The code is given on the secondary leg but lands in the primary's row, and the command names
  // the primary's call ID.
  call_set_cmc(leg_row, str("4711"));
  EXPECT_EQ(col(row, col_cmc), "4711");
  // The row keeps the name with its placeholders; the new name travels in the command alone, with
  // just the first %cmc% replaced.
  EXPECT_EQ(col(row, col_rec), "rec-%cmc%-x-%cmc%.wav");
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "ChangeRecordFilename");
  EXPECT_EQ(sent[0].child("CallID"), "r@h#1");
  EXPECT_EQ(sent[0].child("ID"), "tape");
  EXPECT_EQ(sent[0].child("RecordFile"), "rec-4711-x-%cmc%.wav");
  // A refused code neither overwrites the 4711 already stored nor posts a rename.
  for (const char* bad : {"", "a/b", "../x", "a b"}) {
    call_set_cmc(row, str(bad));
    EXPECT_EQ(col(row, col_cmc), "4711") << bad;
  }
  EXPECT_TRUE(bus.drain().empty());
}

// Rule A counts up from the domain's last code and pads to the given width: 099 gives 100, and 999
// grows to 1000 instead of wrapping. Unknown and empty rules give no code.
TEST_F(recording, assigned_codes) {
  struct {
    const char* last;
    const char* rule;
    const char* code;
  } cases[] = {
      {"", "A3", "001"}, {"099", "A3", "100"}, {"999", "A3", "1000"},
      {"7", "A1", "8"},  {"", "X5", ""},       {"", "", ""},
  };
  for (const auto& c : cases) {
    domains.set(d1, col_last_cmc, str(c.last), false, false);
    // Emptied so that the 8 of the A1 case cannot linger in the row when X5 is expected to leave
    // it empty.
    calls.set(row, col_cmc, str(), false, false);
    EXPECT_EQ(t(assign_call_cmc(row, d1, str(c.rule))), c.code) << c.rule;
    EXPECT_EQ(col(row, col_cmc), c.code) << c.rule;
    if (c.rule[0] == 'A')
      EXPECT_EQ(t(domains.get(d1, col_last_cmc)), c.code) << c.rule;
  }
  std::string random = t(assign_call_cmc(row, d1, str("R4")));
  ASSERT_EQ(random.size(), 4u);
  for (char ch : random) EXPECT_TRUE(isdigit(ch));
  // The length of a random code is capped at 32, the longest code accepted.
  EXPECT_EQ(t(assign_call_cmc(row, d1, str("R40"))).size(), 32u);
}

// A caller is filed when the From header has both a user part and user=phone. The number is stored
// in its +1 form, the display number as it was received.
TEST_F(recording, callers_filed_in_the_address_book) {
  struct {
    const char* from;
    bool filed;
  } cases[] = {
      {"<sip:2125550100@d1.example;user=phone>", true},
      {"<sip:2125550100@d1.example>", false},
      {"<sip:@d1.example;user=phone>", false},
  };
  for (const auto& c : cases) {
    adrbook.clear();
    calls.set(row, col_from, str(c.from), false, false);
    int entry = adrbook_add_caller(row, ext[2], d1, 0);
    EXPECT_EQ(entry != 0, c.filed) << c.from;
    if (!entry) continue;
    EXPECT_EQ(t(adrbook.get(entry, col_number)), "+12125550100");
    EXPECT_EQ(t(adrbook.get(entry, col_display_number)), "2125550100");
    EXPECT_EQ(t(adrbook.get(entry, col_user)), std::to_string(ext[2]));
    EXPECT_EQ(t(adrbook.get(entry, col_expires)), "");
    // Filing the same caller for the same user again returns the existing entry, even with another
    // lifetime.
    EXPECT_EQ(adrbook_add_caller(row, ext[2], d1, 30), entry);
    // Account 0 files for the domain, apart from the user's own entry; a lifetime of 30 fills the
    // expiry with eight characters, where 0 left it empty.
    int domain_entry = adrbook_add_caller(row, 0, d1, 30);
    EXPECT_NE(domain_entry, entry);
    EXPECT_EQ(t(adrbook.get(domain_entry, col_expires)).size(), 8u);
  }
}

}  // namespace
