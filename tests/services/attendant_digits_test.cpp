// What the digits of the attendant's menu mean, and dial by name over the
// fixture's extensions.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/pbx_config.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "services/attendant.h"
#include "services/attendant_name_search.h"

namespace {

using columns = std::vector<std::pair<const str*, const char*>>;

// Fixture that tests the attendant object directly, without the bus. A test writes the attendant's
// settings, adds a call row, builds an attendant from the row's ID and feeds it digits one key at
// a time. The answers are short codes: "" to wait for more, "r" for a menu code, "c" for a
// completed number, "m" for a mailbox, "n" for the name search, "l" for a language change and "s"
// for a choice between equal names. The object is detached from its row before it ends.
struct attendant_digits : pbx_config {
  // Sets only what these tests need: the ID by which the attendant finds the row, its account, the
  // domain and the language.
  int add_call(const char* id, const char* lang) {
    int r = calls.new_row(false);
    calls.set(r, col_id, str(id), false, false);
    calls.set(r, col_ivr_user, str(attendant_account, 1), false, false);
    calls.set(r, col_domain, str(d1, 1), false, false);
    calls.set(r, col_lang, str(lang), false, false);
    return r;
  }
  // The values stay in the shared attendant row until they are overwritten, so a test with several
  // cases has to reset them itself.
  void configure(const columns& values) {
    for (const auto& v : values)
      attendants.set(attendant_row, *v.first, str(v.second), false, false);
  }
  // The first and last name of an extension.
  void name(int account, const char* first, const char* last) {
    // The last name is kept in the display name column.
    set_extension(account, col_first_name, first);
    set_extension(account, col_display_name, last);
  }
};

// Feeds the keys one by one and compares the answer after each, so a case fixes when a decision
// falls as well as which one. The target and the digits are checked once, after the last key.
TEST_F(attendant_digits, evaluation_after_each_key) {
  struct key_case {
    const char* what;
    columns attendant;
    const char* mb_prefix;
    const char* voicemail;
    std::vector<const char*> aliases;  // extensions added to D1
    std::vector<const char*> keys;
    // One answer for each key, in the same order; both lists must have the same length.
    std::vector<const char*> results;
    const char* target;  // alias of the target; "" for 0
    const char* digits;
  };
  // With completion 3 and the input "12", key 1 could still become the menu key, so nothing is
  // decided. After "13" that is ruled out, and "134" completes with three digits. Without a
  // completion setting, digits are matched against the aliases: "201" completes at once although
  // 2010 exists, and "9" completes without a target because no alias starts with it. The mailbox
  // prefix does not count as a digit of the number, so "8101" reaches the mailbox of 101 on the
  // fourth key. Excluded aliases complete too, but with target 0.
  const key_case cases[] = {
      {"menu key with a code",
       {{&col_completion, "3"}, {&col_input_1, "12"}, {&col_code_1, "200"}},
       "",
       "",
       {},
       {"1", "2"},
       {"", "r"},
       "",
       "200"},
      {"past the menu key, complete by count",
       {{&col_completion, "3"}, {&col_input_1, "12"}, {&col_code_1, "200"}},
       "",
       "",
       {"134"},
       {"1", "3", "4"},
       {"", "", "c"},
       "134",
       "134"},
      {"name trigger",
       {{&col_completion, "3"}, {&col_name_trigger, "123"}},
       "",
       "",
       {},
       {"1", "2", "3"},
       {"", "", "n"},
       "",
       "123"},
      {"a longer input without code blocks completion",
       {{&col_completion, "3"}, {&col_input_1, "1234"}},
       "",
       "",
       {"123"},
       {"1", "2", "3"},
       {"", "", ""},
       "123",
       "123"},
      {"mailbox prefix",
       {{&col_completion, "3"}},
       "8",
       "",
       {"101"},
       {"8", "1", "0", "1"},
       {"", "", "", "m"},
       "101",
       "8101"},
      {"mailbox prefix with external voicemail",
       {{&col_completion, "3"}},
       "8",
       "vm.example",
       {"101", "8101"},
       {"8", "1", "0", "1"},
       {"", "", "", "c"},
       "8101",
       "8101"},
      {"external voicemail, no such account",
       {{&col_completion, "3"}},
       "8",
       "vm.example",
       {"101"},
       {"8", "1", "0", "1"},
       {"", "", "", "c"},
       "",
       "8101"},
      {"match mode completes at once",
       {},
       "",
       "",
       {"2010"},
       {"2", "0", "1"},
       {"", "", "c"},
       "201",
       "201"},
      {"match mode, no alias can follow",
       {},
       "",
       "",
       {},
       {"9"},
       {"c"},
       "",
       "9"},
      {"match mode behind the mailbox prefix",
       {},
       "8",
       "",
       {},
       {"8", "2"},
       {"", ""},
       "",
       "82"},
      {"menu input closed by pound, code as written",
       {{&col_input_5, "5#"}, {&col_code_5, "(300)"}},
       "",
       "",
       {},
       {"5", "#"},
       {"", "r"},
       "",
       "(300)"},
      {"menu input without pound, code cleaned",
       {{&col_input_5, "5"}, {&col_code_5, "(300)"}},
       "",
       "",
       {},
       {"5"},
       {"r"},
       "",
       "300"},
      {"excluded alias complete by count",
       {{&col_completion, "3"}, {&col_excluded, "201 203"}},
       "",
       "",
       {},
       {"2", "0", "1"},
       {"", "", "c"},
       "",
       "201"},
      {"pound completion waits for the pound key",
       {{&col_completion, "pound"}},
       "",
       "",
       {},
       {"2", "0", "1", "#"},
       {"", "", "", "c"},
       "201",
       "201"},
      {"pound completion, excluded",
       {{&col_completion, "pound"}, {&col_excluded, "201"}},
       "",
       "",
       {},
       {"2", "0", "1", "#"},
       {"", "", "", "c"},
       "",
       "201"},
      {"a completion of 0 never completes by count",
       {{&col_completion, "0"}},
       "",
       "",
       {},
       {"2", "0", "1", "#"},
       {"", "", "", ""},
       "",
       "201"},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.what);
    configure(c.attendant);
    domains.set(d1, col_mb_prefix, str(c.mb_prefix), false, false);
    domains.set(d1, col_voicemail, str(c.voicemail), false, false);
    std::vector<int> added;
    for (const char* alias : c.aliases)
      added.push_back(add_extension(d1, alias));
    add_call("k1", "en");
    // Opens the log for all categories at level 9, because the voicemail line checked below is
    // written at level 7.
    log_reset_state();
    log_up = true;
    set_log_level(9);
    for (int cat = 0; cat < log_category_count; ++cat)
      set_log_category(cat, true);
    {
      attendant a(str("k1"));
      for (size_t i = 0; i < c.keys.size(); ++i) {
        str key(c.keys[i]);
        // The object does not collect the keys itself, so the test appends each one first. The
        // pound key is passed on without being added; the first key replaces what was there.
        if (key != "#") a.digits = i ? a.digits + key : key;
        EXPECT_EQ(s(a.evaluate_digits(key)), c.results[i]) << "key " << i;
      }
      // An empty alias stands for target 0. Otherwise the alias is resolved in the domain, as
      // account numbers differ from run to run of the loop.
      int expected = *c.target ? find_account(d1, str(c.target), false) : 0;
      EXPECT_EQ(a.target, expected);
      EXPECT_EQ(s(a.digits), c.digits);
      // Takes the row away from the object before it goes out of scope, so that its end no longer
      // touches the call.
      a.row = 0;
    }
    EXPECT_EQ(
        logged_at("Mailbox prefix ignored because external voicemail in use",
                  7),
        *c.voicemail != 0);
    calls.clear();
    // The alias and extension rows are found through the account's row, so that row is deleted
    // last. Without this an added alias such as 101 would change the matching in later cases.
    for (int account : added) {
      user_alias.delete_row(users.get(account, col_alias).to_int());
      extensions.delete_row(users.get(account, col_id).to_int());
      users.delete_row(account);
    }
    // Clears just the columns this case has set, so that the next one starts from unset values.
    for (const auto& v : c.attendant)
      attendants.set(attendant_row, *v.first, str::null, false, false);
  }
}

// Both the trigger and the digits are empty, and still they must not count as a match that starts
// the name search. The target is preset to 7 to show that it is reset and not merely left at 0.
TEST_F(attendant_digits, empty_digits_look_nothing_up) {
  attendants.set(attendant_row, col_name_trigger, str(""), false, false);
  add_call("k1", "en");
  attendant a(str("k1"));
  a.target = 7;
  EXPECT_EQ(s(a.evaluate_digits(str("#"))), "");
  EXPECT_EQ(a.target, 0);
  a.row = 0;
}

TEST_F(attendant_digits, language_key_switches_between_the_two) {
  configure({{&col_input_4, "4"},
             {&col_prompt_4, "lang"},
             {&col_first_lang, "en"},
             {&col_second_lang, "de"}});
  // The second language switches to the first, and anything else switches to the second. A call in
  // "fr", which is neither, therefore ends up in "de".
  const struct {
    const char* lang;
    const char* switched;
  } cases[] = {{"de", "en"}, {"en", "de"}, {"fr", "de"}};
  for (const auto& c : cases) {
    int r = add_call("k1", c.lang);
    attendant a(str("k1"));
    a.digits = str("4");
    EXPECT_EQ(s(a.evaluate_digits(str("4"))), "l");
    // The key is used up by the switch, so the next digit starts a new input.
    EXPECT_EQ(s(a.digits), "");
    // Saved at once: the row carries it before the object is gone.
    EXPECT_EQ(s(calls.get(r, col_lang)), c.switched) << c.lang;
    a.row = 0;
    calls.clear();
  }
}

// Letters map to their phone key in either case; a space, an apostrophe and bytes outside ASCII
// give 1, and digits stay. "O'Brien" thus becomes 6, 1, 2, 7, 4, 3, 6. The umlaut is two bytes and
// gives "11". Its literal is split because a B directly after \x84 would be read as another hex
// digit.
TEST_F(attendant_digits, keypad_digits_of_names) {
  const struct {
    const char* text;
    const char* keys;
  } cases[] = {
      {"Zoe", "963"},
      {"O'Brien", "6127436"},
      {"Anne Marie", "2663162743"},
      {"\xC3\x84"
       "B",
       "112"},
      {"0", "0"},
      {"1", "1"},
      {"", ""},
      {"pqrs TUV wxyz", "7777188819999"},
  };
  for (const auto& c : cases) {
    str text(c.text);
    str keys = name_to_keypad_digits(text);
    EXPECT_EQ(s(keys), c.keys) << c.text;
    EXPECT_EQ(keys.length(), text.length());
  }
  // Every byte value gives one digit.
  std::string all;
  // Starts at 1, which leaves out the zero byte and makes 255 characters. The length is passed
  // along with the data below.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(name_to_keypad_digits(str(all.data(), 255)).length(), 255);
  EXPECT_EQ(s(join_account_ids({})), "");
}

// Adds names that collide on purpose: Ann, Boris and Anderson share the keys 26, and three
// extensions are called Smith. One of these, Ed on 205, is excluded.
struct dial_by_name : attendant_digits {
  int smith = 0;  // a second Smith, account 206
  void SetUp() override {
    attendant_digits::SetUp();
    // As keys, Ann is 266, Boris 26747, Zoe 963, Anderson 26337766, Walter 925837, Ed 33, Kim 546
    // and Smith 76484. The searches below follow from these.
    name(ext[1], "Ann", "");
    name(ext[2], "Boris", "");
    name(ext[3], "Zoe", "Anderson");
    name(ext[4], "Walter", "Smith");
    name(ext[5], "Ed", "Smith");
    smith = add_extension(d1, "206");
    name(smith, "Kim", "Smith");
    attendants.set(attendant_row, col_excluded, str("205"), false, false);
    add_call("n1", "en");
  }
  // Replaces the collected digits instead of adding to them, so each step is a search of its own.
  std::pair<std::string, attendant*> step(attendant& a, const char* keys) {
    a.name_digits = str(keys);
    return {s(a.name_search_step()), &a};
  }
};

// Names that still differ ask for more keys, a single match completes, and several people with the
// same name give a choice. For "76484" the choice holds Walter and Kim as account numbers in
// ascending order, separated by a space; Ed is left out.
TEST_F(dial_by_name, steps_of_the_search) {
  attendant a(str("n1"));
  EXPECT_EQ(step(a, "26").first, "");  // Ann, Boris, Anderson differ
  EXPECT_EQ(step(a, "263").first, "c");
  EXPECT_EQ(a.target, ext[3]);
  EXPECT_EQ(step(a, "76484").first, "s");
  EXPECT_EQ(s(a.choices), std::to_string(ext[4]) + " " + std::to_string(smith));
  EXPECT_EQ(step(a, "5").first, "c");  // Kim alone
  EXPECT_EQ(a.target, smith);
  // A name that belongs only to an excluded extension completes with target 0, the same result as
  // for a name nobody has.
  EXPECT_EQ(step(a, "33").first, "c");  // only the excluded Ed
  EXPECT_EQ(a.target, 0);

  // From here on a single key is too few to complete. "96" reaches the minimum and fits Zoe's 963.
  attendants.set(attendant_row, col_min_digits, str("2"), false, false);
  EXPECT_EQ(step(a, "9").first, "");  // Zoe alone, but too few keys
  EXPECT_EQ(step(a, "96").first, "c");
  EXPECT_EQ(a.target, ext[3]);
  attendants.set(attendant_row, col_min_digits, str("two"), false, false);
  EXPECT_EQ(step(a, "5").first, "c");  // not a number: no minimum
  a.row = 0;
}

TEST_F(dial_by_name, the_search_and_its_exclusions) {
  // The first name wins: Ann keeps her first name's form.
  set_extension(ext[1], col_display_name, "Zed");
  auto found = attendant_name_search(attendant_row, d1, str("2"));
  // Fatal on failure, because the lookups below use operator[], which would add an empty entry for
  // a missing account.
  ASSERT_EQ(found.size(), 3u);  // Ann, Boris, Anderson
  EXPECT_EQ(s(found[ext[1]]), "266");
  EXPECT_EQ(s(found[ext[3]]), "26337766");
  EXPECT_EQ(s(attendant_name_search(attendant_row, d1, str("9"))[ext[1]]),
            "933");
  // Ed Smith is excluded by his first name and by his last name.
  EXPECT_EQ(attendant_name_search(attendant_row, d1, str("33")).size(), 0u);
  EXPECT_EQ(
      attendant_name_search(attendant_row, d1, str("76484")).count(ext[5]), 0u);
  // Attendant row 0 has no exclusion list, so Ed is found.
  EXPECT_EQ(attendant_name_search(0, d1, str("33")).count(ext[5]), 1u);
  // Only the domain's extensions.
  int other = add_extension(d2, "201");
  name(other, "Ann", "");
  EXPECT_EQ(attendant_name_search(attendant_row, d1, str("266")).count(other),
            0u);
  EXPECT_EQ(s(join_account_ids(
                attendant_name_search(attendant_row, d1, str("76484")))),
            std::to_string(ext[4]) + " " + std::to_string(smith));
}

}  // namespace
