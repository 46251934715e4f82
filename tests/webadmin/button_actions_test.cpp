// Button profiles through the forms: personal copies, shared saves, the
// choice of a profile, copies and deletes, and which phones are told.
#include "webadmin/button_actions.h"

#include <string>
#include <vector>

#include "callcontrol/phone_entries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/name_lookups.h"
#include "form_fixture.h"

namespace {

// What the phones were sent, in order: "buttons R" or "EVENT R".
std::vector<std::string>* sent_to_phones;

// Replaces the calls that reach phones with recorders, so a test can compare exactly which
// registrations were told and in what order. Two domains each have a profile; 201 and 203 use the
// shared one of d1.
struct button_forms : form_fixture {
  // Copied when the fixture is constructed, before SetUp overwrites the globals, so TearDown can
  // put the real entries back for later tests.
  phone_entries saved_phones = phone_notices;
  voicemail_entries saved_voicemail = voicemail_calls;
  std::vector<std::string> phones;
  int shared = 0, other_domain = 0;
  int b1 = 0, b2 = 0, foreign_button = 0;
  int reg201a = 0, reg201b = 0, reg202 = 0, reg203 = 0;

  void SetUp() override {
    form_fixture::SetUp();
    // The callbacks capture nothing and therefore reach the current test's list through this
    // pointer.
    sent_to_phones = &phones;
    phone_notices.send_phone_buttons = [](int r) {
      sent_to_phones->push_back("buttons " + std::to_string(r));
    };
    voicemail_calls.send_event_to_registrations =
        [](int, int r, const str& event, const str&, const str&) {
          sent_to_phones->push_back(std::string(event.c_str()) + " " +
                                    std::to_string(r));
        };
    shared = profile("Office", d1);
    other_domain = profile("Theirs", d2);
    b1 = button(shared, "1", "line");
    // A button without a position, which a personal copy leaves out but a copy of the whole
    // profile keeps.
    b2 = button(shared, "", "speed");
    foreign_button = button(other_domain, "4", "line");
    // The two phones of 201 are not neighbours: the row of 202 lies between them, so a notice sent
    // to a range of rows would be noticed.
    reg201a = registration(ext[1]);
    reg202 = registration(ext[2]);
    reg201b = registration(ext[1]);
    reg203 = registration(ext[3]);
    for (int i : {1, 3}) set_extension(ext[i], col_profile, "");
    set_extension(ext[1], col_profile, std::to_string(shared).c_str());
    set_extension(ext[3], col_profile, std::to_string(shared).c_str());
  }
  void TearDown() override {
    phone_notices = saved_phones;
    voicemail_calls = saved_voicemail;
    form_fixture::TearDown();
  }
  int profile(const char* name, int domain) {
    int p = button_lists.new_row(false);
    button_lists.set(p, col_domain, str(domain, 1), false, false);
    button_lists.set(p, col_name, str(name), true, false);
    return p;
  }
  int button(int p, const char* number, const char* type) {
    int b = buttons.new_row(false);
    buttons.set(b, col_number, str(number), false, false);
    buttons.set(b, col_type, str(type), false, false);
    buttons.set(b, col_profile, str(p, 1), true, false);
    return b;
  }
  // Ties a phone to an account through the tuser column, which is how the saves find whom to tell.
  int registration(int account) {
    int r = registrations.new_row(false);
    registrations.set(r, col_domain, str(d1, 1), false, false);
    registrations.set(r, col_tuser, str(account, 1), true, false);
    return r;
  }
  // The "id" variable names the account whose buttons are edited.
  http_session& as(int level, int account) {
    http_session& s = session(level, d1);
    s.variables[str("id")] = str(account, 1);
    return s;
  }
  // Builds a form field name from a letter and a button row, so "a" with row 5 gives "a5". The
  // letters stand for position (a), type (b) and parameter (c); row 0 means a new button.
  static str f(const char* prefix, int row) {
    return str(prefix) + str(row, 1);
  }
  // A save sends two messages per phone, the buttons first and then a sync request without reboot,
  // and finishes one phone before the next. Two registrations therefore give four entries.
  std::vector<std::string> resync(std::initializer_list<int> rows) {
    std::vector<std::string> v;
    for (int r : rows) {
      v.push_back("buttons " + std::to_string(r));
      v.push_back("check-sync;reboot=false " + std::to_string(r));
    }
    return v;
  }
};

TEST_F(button_forms, a_users_first_save_copies_into_a_personal_profile) {
  as(level_user, ext[1]);
  post({{str("savebutton"), str("1")},
        {f("a", b1), str("7")},
        {f("b", b1), str("speed")},
        {f("c", b1), str("202")},
        {f("a", b2), str()},  // no position: not copied
        {f("b", b2), str("speed")}});
  int mine = button_lists.find(col_user, str(ext[1], 1));
  ASSERT_NE(mine, 0);
  EXPECT_EQ(button_lists.get(mine, col_domain), str(d1, 1));
  // The extension now points to the personal profile instead of the shared one.
  EXPECT_EQ(get_extension_setting(ext[1], col_profile), str(mine, 1));
  row_set copies =
      buttons.select(col_profile, str(mine, 1), table::all, 0, false);
  ASSERT_EQ(copies.size(), 1u);
  int copy = *copies.begin();
  EXPECT_EQ(buttons.get(copy, col_number), str("7"));
  EXPECT_EQ(buttons.get(copy, col_type), str("speed"));
  EXPECT_EQ(buttons.get(copy, col_parameter), str("202"));
  EXPECT_EQ(buttons.get(copy, col_line), str("202"));
  // The parameter "202" is a name in the domain, so the button also stores the account it leads
  // to.
  EXPECT_EQ(buttons.get(copy, col_user), str(ext[2], 1));
  // The shared button is never changed in place.
  EXPECT_EQ(buttons.get(b1, col_number), str("1"));
  EXPECT_EQ(buttons.get(b1, col_type), str("line"));
  // Both phones of 201, in row order, and nobody else.
  EXPECT_EQ(phones, resync({reg201a, reg201b}));
  // A second save changes the personal button; an empty position deletes.
  phones.clear();
  post({{str("savebutton"), str("1")},
        {f("a", copy), str()},
        {str("a0"), str("9")},
        {str("b0"), str("line")},
        {str("c0"), str("nobody")}});
  EXPECT_FALSE(buttons.row_exists(copy));
  copies = buttons.select(col_profile, str(mine, 1), table::all, 0, false);
  ASSERT_EQ(copies.size(), 1u);
  // "nobody" matches no account; the button is still made, with user 0.
  EXPECT_EQ(buttons.get(*copies.begin(), col_user), str("0"));
  // The second save reused the personal profile instead of making another.
  EXPECT_EQ(button_lists.count(col_user, str(ext[1], 1)), 1);
}

TEST_F(button_forms, choosing_a_profile) {
  as(level_user, ext[1]);
  post({{str("savebutton"), str("1")}, {str("a0"), str("3")}});
  int mine = button_lists.find(col_user, str(ext[1], 1));
  ASSERT_NE(mine, 0);
  int my_button =
      *buttons.select(col_profile, str(mine, 1), table::all, 0, false).begin();
  // The save that made the personal profile has already told the phones, which would hide whether
  // the next choice tells anyone.
  phones.clear();
  // The own personal row: nothing changes, nobody is told.
  post({{str("editbutton"), str("1")}, {str("profile"), str(mine, 1)}});
  EXPECT_TRUE(button_lists.row_exists(mine));
  EXPECT_TRUE(phones.empty());
  // A profile of another domain is not taken.
  post({{str("editbutton"), str("1")}, {str("profile"), str(other_domain, 1)}});
  EXPECT_TRUE(button_lists.row_exists(mine));
  EXPECT_EQ(get_extension_setting(ext[1], col_profile), str(mine, 1));
  // Another profile of the domain: the personal one goes with its buttons.
  post({{str("editbutton"), str("1")}, {str("profile"), str(shared, 1)}});
  // Choosing a shared profile discards the personal one for good, buttons included, so no rows are
  // left that nothing refers to.
  EXPECT_FALSE(button_lists.row_exists(mine));
  EXPECT_FALSE(buttons.row_exists(my_button));
  EXPECT_EQ(get_extension_setting(ext[1], col_profile), str(shared, 1));
  EXPECT_EQ(phones, resync({reg201a, reg201b}));
}

TEST_F(button_forms, a_shared_save_tells_exactly_the_profiles_phones) {
  session(level_domain_admin, d1);
  // No "id" is given; the "button" field names the profile, so the shared rows themselves are
  // changed.
  post({{str("savebutton"), str("1")},
        {str("button"), str(shared, 1)},
        {str("name"), str("Front desk")},
        {f("a", b1), str("2")},
        {f("b", b1), str("dnd")},
        {f("c", b1), str("203")},
        {f("a", b2), str()},  // empty position: deleted
        {f("a", foreign_button), str("5")},
        {str("a0"), str()}});  // a new button without position: none
  EXPECT_EQ(button_lists.get(shared, col_name), str("Front desk"));
  EXPECT_EQ(buttons.get(b1, col_number), str("2"));
  EXPECT_EQ(buttons.get(b1, col_type), str("dnd"));
  EXPECT_EQ(buttons.get(b1, col_user), str(ext[3], 1));
  EXPECT_FALSE(buttons.row_exists(b2));
  // A field for a button of another profile is skipped with a log line, while the rest of the same
  // form is still saved.
  EXPECT_EQ(buttons.get(foreign_button, col_number), str("4"));
  EXPECT_TRUE(logged_at("Invalid button reference", 5));
  // Of the three possible buttons only b1 remains: b2 lost its position and was deleted, and the
  // new one had none.
  EXPECT_EQ(buttons.count(col_profile, str(shared, 1)), 1);
  // Phones are told by the profile their account uses, in row order across accounts; 202 does not
  // use it and hears nothing.
  EXPECT_EQ(phones, resync({reg201a, reg201b, reg203}));
  // A profile of another domain: nothing written, nobody told.
  phones.clear();
  post({{str("savebutton"), str("1")},
        {str("button"), str(other_domain, 1)},
        {str("name"), str("Mine now")},
        {f("a", foreign_button), str("9")}});
  EXPECT_EQ(button_lists.get(other_domain, col_name), str("Theirs"));
  EXPECT_EQ(buttons.get(foreign_button, col_number), str("4"));
  EXPECT_TRUE(phones.empty());
  // A personal save for an account of another domain makes no profile.
  http_session& s = session(level_domain_admin, d1);
  // The account lies in d2 while the administrator's session is in d1.
  s.variables[str("id")] = str(add_extension(d2, "301"), 1);
  post({{str("savebutton"), str("1")},
        {str("mode"), str("user")},
        {str("a0"), str("1")}});
  EXPECT_EQ(button_lists.count(col_user, s.variables[str("id")]), 0);
}

TEST_F(button_forms, copies_deletes_and_new_profiles) {
  session(level_domain_admin, d1);
  profile("Office (Copy)", d2);  // a name taken in any domain counts
  profile("Office (Copy 2)", d1);
  post({{str("bc"), str(shared, 1)}});
  // "(Copy)" is taken in d2 and "(Copy 2)" in d1, so the first free name is "(Copy 3)".
  int copy = button_lists.find(col_name, str("Office (Copy 3)"));
  ASSERT_NE(copy, 0);
  // Both buttons are copied, also the one without a position.
  EXPECT_EQ(buttons.count(col_profile, str(copy, 1)), 2);
  post({{str("bc"), str(other_domain, 1)}});
  // Neither a copy nor a delete reaches a profile of another domain; the name search covers all
  // domains, so a copy made anywhere would be found.
  EXPECT_EQ(button_lists.find(col_name, str("Theirs (Copy)")), 0);
  post({{str("bd"), str(other_domain, 1)}});
  EXPECT_TRUE(button_lists.row_exists(other_domain));
  EXPECT_TRUE(buttons.row_exists(foreign_button));
  post({{str("bd"), str(copy, 1)}});
  EXPECT_FALSE(button_lists.row_exists(copy));
  EXPECT_EQ(buttons.count(col_profile, str(copy, 1)), 0);
  post({{str("addbutton"), str("1")}, {str("name"), str("Lobby")}});
  int lobby = button_lists.find(col_name, str("Lobby"));
  ASSERT_NE(lobby, 0);
  // The form carries no domain, so the new profile takes the one of the session.
  EXPECT_EQ(button_lists.get(lobby, col_domain), str(d1, 1));
}

TEST_F(button_forms, check_sync_reaches_only_the_accounts_own_phone) {
  // Registration 0 and 9999 stand for no phone and an unknown one. In the last row the phone does
  // belong to the account, but the session's domain is d2, so nothing is sent.
  struct {
    int level, account, domain, registration;
    bool sent;
  } rows[] = {
      {level_user, ext[1], d1, reg201b, true},
      {level_user, ext[1], d1, 0, false},
      {level_user, ext[1], d1, reg202, false},  // another account's phone
      {level_user, ext[1], d1, 9999, false},
      {level_domain_admin, ext[2], d1, reg202, true},
      {level_domain_admin, ext[2], d2, reg202, false},  // another domain
  };
  for (auto& r : rows) {
    phones.clear();
    http_session& s = session(r.level, r.domain);
    s.variables[str("id")] = str(r.account, 1);
    post({{str("checksync"), str(r.registration, 1)}});
    std::vector<std::string> expected;
    // A request made by hand sends a plain check-sync, without the reboot=false that follows a
    // save and without the buttons.
    if (r.sent)
      expected.push_back("check-sync " + std::to_string(r.registration));
    EXPECT_EQ(phones, expected) << r.level << " " << r.registration;
  }
}

}  // namespace
