// Ringing an extension: one leg per registration with its StartDialog and
// row, the display-name templates across domains and local numbers.
#include "callcontrol/ring_extension.h"

#include <regex>

#include "callcontrol/calls.h"
#include "config/account_lookups.h"
#include "leg_fixture.h"

namespace {

struct Ringing : leg_fixture {
  int primary = 0;
  std::set<int> regs;
  void SetUp() override {
    leg_fixture::SetUp();
    primary = leg("in@h#1", "", ext[1], d1);
    // Set on the incoming leg only; the legs made by call_extension must take the language over
    // from it.
    calls.set(primary, col_lang, str("de"), false, false);
    set_extension(ext[2], col_codecs, "0 8");
    set_extension(ext[2], col_password, "pw2");
    // pbx_config made rows 1 and 2 for 202; a third without contact.
    regs = {1, 2, registrations.new_row(false)};
    // Gives each registration a Call-ID that tells its row number, so the Registration field of a
    // message shows which row it was made for.
    for (int r : regs)
      registrations.set(r, col_callid, str(("reg" + std::to_string(r)).c_str()),
                        false, false);
  }
};

TEST_F(Ringing, OneLegPerRegistration) {
  forget_log();
  std::set<int> legs =
      call_extension(regs, primary, str("in@h#1"),
                     str("\"Ann\" <sip:+12125551234@d1.example>;tag=a1"),
                     str("<sip:202@d1.example>"), 0, ext[2], false,
                     str("<http://x/ring>;info=alert"), str("pic.png"), true);
  auto sent = bus.drain();
  ASSERT_EQ(legs.size(), 3u);
  ASSERT_EQ(sent.size(), 3u);
  std::set<std::string> keys;
  // Pairs leg, registration and message by position. Both sets run in ascending order, which fits
  // because the legs are created in the order of the registrations and get rising row numbers.
  int i = 0;
  for (int row : legs) {
    int reg = *std::next(regs.begin(), i);
    const bus_command& m = sent[i++];
    EXPECT_EQ(m.name, "StartDialog");
    // The key is made at run time, so it is taken from the message and then has to match the id
    // stored in the leg's row.
    std::string key = m.child("CallID");
    keys.insert(key);
    EXPECT_EQ(col(row, col_id), key);
    // Compared as an ordered list, so an extra, missing or misplaced field fails. The caller's
    // +12125551234 is shown as the local number 2125551234 with its tag kept, and the name loses
    // quotes it does not need.
    std::vector<std::pair<std::string, std::string>> want = {
        {"CallID", key},
        {"AlertInfo", "<http://x/ring>;info=alert"},
        {"URI", t(registrations.get(reg, col_contact))},
        {"From", "Ann <sip:2125551234@d1.example>;tag=a1"},
        {"To", "<sip:202@d1.example>"},
        {"OutboundProxy", ""},
        {"Registration", "reg" + std::to_string(reg)},
        {"OtherSide", "in@h#1"},
        {"Username", "202"},
        {"Password", "pw2"},
        {"Picture", "pic.png"},
        {"AnalyseDTMF", "true"},
        {"Codec", "0 8"},
        {"CodecLock", "true"},
    };
    EXPECT_EQ(m.children, want);
    EXPECT_EQ(col(row, col_reference), "in@h#1");
    EXPECT_EQ(col(row, col_domain), std::to_string(d1));
    EXPECT_EQ(col(row, col_extension), std::to_string(ext[2]));
    EXPECT_EQ(col(row, col_picture), "pic.png");
    EXPECT_EQ(col(row, col_lang), "de");
    EXPECT_EQ(col(row, col_state), "idle");
  }
  EXPECT_EQ(keys.size(), 3u);
  // The watchers are told once for the extension, not once for each of the three legs.
  EXPECT_EQ(stand_ins("notify_dialog_state"),
            std::vector<std::string>{
                "notify_dialog_state: " + std::to_string(ext[2]) + " 0"});
}

TEST_F(Ringing, NothingForNoRegistration) {
  std::set<int> legs =
      call_extension({}, primary, str("in@h#1"), str("<sip:a@b>"),
                     str("<sip:c@d>"), 0, ext[2], false, str(), str(), false);
  EXPECT_TRUE(legs.empty());
  EXPECT_TRUE(bus.drain().empty());
  // The one row left is the incoming leg itself.
  EXPECT_EQ(calls.size(), 1);
}

TEST_F(Ringing, IdentitySecureAndShortUsers) {
  std::set<int> one = {1};
  // Passing ext[1] where the other tests pass 0 adds the Identity field, and the true after the
  // called extension asks for a secure leg. The short user 201 stays as it is in From.
  call_extension(one, primary, str("in@h#1"), str("<sip:201@d1.example>"),
                 str("<sip:202@d1.example>"), ext[1], ext[2], true, str(),
                 str(), false);
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].child("From"), "<sip:201@d1.example>");
  EXPECT_EQ(sent[0].child("Identity"), t(user_name_addr(ext[1], str())));
  EXPECT_EQ(sent[0].child("Secure"), "true");
  EXPECT_FALSE(sent[0].has("Picture"));
  EXPECT_EQ(col(*calls.rows(table::all, 0, true).rbegin(), col_secure), "true");
}

TEST_F(Ringing, DisplayTemplates) {
  // "$$" gives a single "$". An unknown letter vanishes together with its "$", so "a$qb" becomes
  // "ab", and a lone "$" at the end is dropped.
  struct {
    const char* templ;
    const char* want;
  } cases[] = {
      {"$n ($d)", "Alice (Sales)"},
      {"$e/$x$y$z", "Support/123"},
      {"100$$", "100$"},
      {"a$qb", "ab"},
      {"tail$", "tail"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(t(expand_display_template(str(c.templ), str("Alice"),
                                        str("Sales"), str("Support"), str("1"),
                                        str("2"), str("3"))),
              c.want)
        << c.templ;
}

TEST_F(Ringing, AcrossDomainsTheCalledDomainsStyle) {
  domains.set(d1, col_display, str("Sales"), false, false);
  domains.set(d2, col_display, str("Support"), false, false);
  domains.set(d2, col_from_style, str("$n ($d)"), false, false);
  domains.set(d2, col_to_style, str("$x for $n"), false, false);
  // The calling domain's style must not be used, neither across domains nor, as the second call
  // shows, within d1 itself.
  domains.set(d1, col_from_style, str("never ($d)"), false, false);
  // The $x of the template comes from the account named in the incoming leg's col_oext: its first
  // parameter "P" turns "$x for $n" into "P for Bob".
  calls.set(primary, col_oext, str(ext[3], 1), false, false);
  users.set(ext[3], col_param1, str("P"), false, false);
  int far = add_extension(d2, "401");
  std::set<int> one = {registrations.new_row(false)};
  call_extension(one, primary, str("in@h#1"), str("Alice <sip:201@d1.example>"),
                 str("Bob <sip:401@d2.example>"), 0, far, false, str(), str(),
                 false);
  auto sent = bus.drain();
  ASSERT_EQ(sent.size(), 1u);
  // $d is the display name of the caller's domain, Sales, although the template is that of
  // Support. The parentheses force quotes around the name, which "P for Bob" does without.
  EXPECT_EQ(sent[0].child("From"), "\"Alice (Sales)\" <sip:201@d1.example>");
  EXPECT_EQ(sent[0].child("To"), "P for Bob <sip:401@d2.example>");
  // Within one domain the names stay.
  call_extension(one, primary, str("in@h#1"), str("Alice <sip:201@d1.example>"),
                 str("Bob <sip:202@d1.example>"), 0, ext[2], false, str(),
                 str(), false);
  sent = bus.drain();
  EXPECT_EQ(sent[0].child("From"), "Alice <sip:201@d1.example>");
}

}  // namespace
