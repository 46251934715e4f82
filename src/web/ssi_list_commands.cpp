// Commands that put the big lists into a page: each reads its words and
// session variables, translates the labels and hands them to a generator.
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/form_data.h"
#include "web/http_request.h"
#include "web/session_language.h"
#include "web/ssi_commands.h"
#include "web/ssi_hooks.h"
#include "web/ssi_lists.h"
#include "web/template_loops.h"

namespace {

constexpr int default_cdr_list_size = 30;

// Both numbers come from the session, not from the command's words. Several commands below take 0
// as "none chosen" and write nothing.
int domain_of(const ssi_call& c) { return c.variable_int(str("domain")); }
int account_of(const ssi_call& c) { return c.variable_int(str("id")); }
// Translates in a section named by the template, where c.translate is bound to the section of the
// current page.
str in_section(const ssi_call& c, const str& section, const str& word) {
  return translate_for_session(c.request, section, word);
}
// Read anew for each list, so a changed setting takes effect on the next page. A setting of "50"
// gives 50, and a text such as "abc" gives the default of 30.
int cdr_list_size() {
  str n = get_setting(setting_index(str("cdr_list_size")));
  return n.is_number() ? n.to_int() : default_cdr_list_size;
}

int cmd_domain_list(const ssi_call& c) {
  c.write(ssi_lists.html_domain_list(c.page, c.word(1), c.word(2)));
  return ssi_done;
}
int cmd_user_list(const ssi_call& c) {
  ssi_word_map values, labels;
  // The words come in threes: key, value, label. "user_list a b c d e f" sets values a=b and d=e,
  // and labels a and d to the translations of c and f. A missing key or value ends the loop, while
  // a missing label does not.
  for (int i = 1;; i += 3) {
    str key = c.word(i), value = c.word(i + 1);
    if (key.empty() || value.empty()) break;
    values[key] = value;
    labels[key] = c.translate(c.word(i + 2));
  }
  c.write(ssi_lists.html_account_list(c.session, c.page, values, labels));
  return ssi_done;
}
int cmd_user_index(const ssi_call& c) {
  c.write(ssi_lists.html_page_links(c.session, c.page));
  return ssi_done;
}
// Word 1 is the dictionary section for the labels, which is why the groups of three start at word
// 2.
int cmd_list_users(const ssi_call& c) {
  ssi_word_map labels;
  str section = c.word(1);
  for (int i = 2;; i += 3) {
    // The middle word of a group is tested for presence but not passed on. Leaving it out shifts
    // the words after it and so changes the keys.
    str key = c.word(i), skip = c.word(i + 1);
    if (key.empty() || skip.empty()) break;
    labels[key] = in_section(c, section, c.word(i + 2));
  }
  c.write(ssi_lists.get_users_csv(domain_of(c), labels));
  return ssi_done;
}
int cmd_dial_plan_list(const ssi_call& c) {
  c.write(ssi_lists.html_dial_plan_list(c.variable(str("domain")), c.page,
                                        c.word(1)));
  return ssi_done;
}
int cmd_dial_plan_link_list(const ssi_call& c) {
  // The word is decoded after the command text has been split, so a blank that is encoded in it
  // does not end the word.
  c.write(ssi_lists.html_dial_plan_rows(c.variable(str("domain")),
                                        decode_form_data(c.word(1))));
  return ssi_done;
}
int cmd_dial_plan_show(const ssi_call& c) {
  int d = domain_of(c);
  // No domain is chosen, so the page gets no entries and the generator is not called.
  if (d == 0) return ssi_done;
  // The label of word 4 is handed over before that of word 3, so the order of the words in a
  // template differs from the order of the parameters.
  c.write(ssi_lists.html_dial_plan_entries(
      d, c.variable(str("dialplan")), c.translate(c.word(1)),
      c.translate(c.word(2)), c.translate(c.word(4)), c.translate(c.word(3))));
  return ssi_done;
}
int cmd_button_list(const ssi_call& c) {
  c.write(ssi_lists.html_buttons_page(c.session, c.word(1)));
  return ssi_done;
}
// Builds the items for button_show and button_user from the words after the section name. Each
// item is the key, a blank and the translated label.
std::vector<str> button_items(const ssi_call& c) {
  std::vector<str> items;
  str section = c.word(1);
  for (int i = 2;; ++i) {
    str w = c.word(i);
    if (w.empty()) break;
    int eq = w.find(str("="));
    str key = eq < 0 ? w : w.left(eq);
    // A word without a label uses its key as the label. "line=Phone" gives key "line" and label
    // "Phone", while "line" and "line=" both give "line" for the two.
    str label = eq < 0 || eq + 1 >= w.length() ? key : w.substr(eq + 1);
    str shown = in_section(c, section, label);
    items.push_back(str::format("%s %s", &key, &shown));
  }
  return items;
}
int cmd_button_show(const ssi_call& c) {
  c.write(ssi_lists.html_button_rows(domain_of(c), c.variable(str("button")),
                                     button_items(c)));
  return ssi_done;
}
int cmd_button_user(const ssi_call& c) {
  // button_show reads the profile from the session variable "button", but here it follows from the
  // account. The number becomes text because html_button_rows takes the profile as text.
  str profile(ssi_lists.button_profile_of(account_of(c)), 1);
  c.write(ssi_lists.html_button_rows(domain_of(c), profile, button_items(c)));
  return ssi_done;
}
int cmd_trunk_list(const ssi_call& c) {
  // The last argument is the template condition "trunks", evaluated for this request at the time
  // the list is written.
  c.write(
      ssi_lists.html_trunk_list(domain_of(c), c.page, c.word(1),
                                evaluate_condition(c.request, str("trunks"))));
  return ssi_done;
}
int cmd_trunk_link_list(const ssi_call& c) {
  c.write(ssi_lists.html_trunk_rows(c.variable(str("domain")),
                                    decode_form_data(c.word(1))));
  return ssi_done;
}
// Common body of the four address book commands, which differ in the account and the two flags.
// The search text and the length limit come from the session, so they apply to all four.
str adrbook(const ssi_call& c, int account, bool shared, bool personal) {
  str search = c.variable(str("search"));
  int max_length = c.variable_int(str("maxlen"));
  // Both generators have the same signature, so one is picked and called once below. The table is
  // read on each call, which lets a function registered later take effect.
  auto list = personal ? ssi_lists.html_adrbook_list_personal
                       : ssi_lists.html_adrbook_list;
  return list(domain_of(c), account, search, max_length, shared, c.page,
              c.word(1));
}
int cmd_adrbook_list(const ssi_call& c) {
  // Account 0 asks for the list without tying it to an account; the three commands below pass the
  // session's account.
  c.write(adrbook(c, 0, true, false));
  return ssi_done;
}
int cmd_dadrbook_list(const ssi_call& c) {
  c.write(adrbook(c, account_of(c), true, false));
  return ssi_done;
}
int cmd_padrbook_list(const ssi_call& c) {
  c.write(adrbook(c, account_of(c), false, false));
  return ssi_done;
}
int cmd_pac_adrbook(const ssi_call& c) {
  c.write(adrbook(c, account_of(c), false, true));
  return ssi_done;
}
int cmd_call_list(const ssi_call& c) {
  // The presence of word 1 sets the flag, whatever the word says: "call_list 0" sets it just as
  // "call_list 1" does.
  c.write(ssi_lists.html_call_list(!c.word(1).empty(), c.page, domain_of(c)));
  return ssi_done;
}
int cmd_call_history(const ssi_call& c) {
  // The generator wants these two by reference for its results; this command writes only the
  // returned HTML and drops them.
  str count, total;
  c.write(ssi_lists.html_cdr_list(!c.word(1).empty(), domain_of(c), 0, false,
                                  cdr_list_size(), count, total, false));
  return ssi_done;
}
int cmd_queue_history(const ssi_call& c) {
  int a = account_of(c);
  if (a == 0) return ssi_done;
  str count, total;
  // The domain is derived from the account here, not taken from the session as in call_history, so
  // the two arguments belong together.
  c.write(ssi_lists.html_cdr_list(true, user_domain(a), a, false,
                                  cdr_list_size(), count, total, true));
  return ssi_done;
}
// missed and allcalls share one generator, and the last argument tells them apart: true for missed
// calls, false for all. The pac_ pair below does the same with the personal generator.
int cmd_missed(const ssi_call& c) {
  c.write(ssi_lists.html_cdr_rows(account_of(c), c.page, true));
  return ssi_done;
}
int cmd_allcalls(const ssi_call& c) {
  c.write(ssi_lists.html_cdr_rows(account_of(c), c.page, false));
  return ssi_done;
}
int cmd_pac_missed(const ssi_call& c) {
  c.write(ssi_lists.html_cdr_rows_personal(account_of(c), c.page, true));
  return ssi_done;
}
int cmd_pac_allcalls(const ssi_call& c) {
  c.write(ssi_lists.html_cdr_rows_personal(account_of(c), c.page, false));
  return ssi_done;
}
int cmd_mailbox(const ssi_call& c) {
  int a = account_of(c);
  if (a != 0) c.write(ssi_lists.html_message_list(a, c.page));
  return ssi_done;
}
int cmd_pac_mailbox(const ssi_call& c) {
  int a = account_of(c);
  if (a != 0) c.write(ssi_lists.html_message_list_personal(a, c.page));
  return ssi_done;
}
// The queue depends on the kind of account. An extension uses the number in the session variable
// "queue", an ACD account is itself the queue, and any other kind leaves q at 0, so nothing is
// written.
int cmd_queue_list(const ssi_call& c) {
  int a = account_of(c), q = 0;
  if (is_extension_account(a))
    q = c.variable_int(str("queue"));
  else if (is_acd_account(a))
    q = a;
  if (q == 0) return ssi_done;
  c.write(ssi_lists.acd_calls_html(
      domain_of(c), q, c.page, c.translate(c.word(1)), c.translate(c.word(2)),
      c.translate(c.word(3)), false));
  return ssi_done;
}
int cmd_registrations(const ssi_call& c) {
  int a = account_of(c);
  if (a == 0) return ssi_done;
  // Word 6 is optional. Without it the label stays empty, and no translation of an empty word is
  // looked up.
  str l6 = c.word(6).empty() ? str() : c.translate(c.word(6));
  c.write(ssi_hooks.registrations_html(
      a, c.page, c.translate(c.word(1)), c.translate(c.word(2)),
      c.translate(c.word(3)), c.translate(c.word(4)), c.translate(c.word(5)),
      l6));
  return ssi_done;
}
int cmd_list_conferences(const ssi_call& c) {
  // The generator gets the session's own variable map by reference, so a change it makes there
  // stays in the session.
  c.write(ssi_lists.conference_list_html(c.session.variables,
                                         c.variable(c.word(1))));
  return ssi_done;
}
int cmd_moh_list(const ssi_call& c) {
  c.write(ssi_lists.html_moh_list(c.page));
  return ssi_done;
}
int cmd_list_access(const ssi_call& c) {
  c.write(ssi_lists.html_access_list(c.page, c.variable(str("langsel"))));
  return ssi_done;
}

}  // namespace

// A command is found by the string, so templates depend on these names and not on the functions.
// The null name must stay last because it marks the end of the table.
const ssi_entry ssi_list_commands[] = {
    {"domain_list", cmd_domain_list},
    {"user_list", cmd_user_list},
    {"user_index", cmd_user_index},
    {"list_users", cmd_list_users},
    {"dial_plan_list", cmd_dial_plan_list},
    {"dial_plan_link_list", cmd_dial_plan_link_list},
    {"dial_plan_show", cmd_dial_plan_show},
    {"button_list", cmd_button_list},
    {"button_show", cmd_button_show},
    {"button_user", cmd_button_user},
    {"trunk_list", cmd_trunk_list},
    {"trunk_link_list", cmd_trunk_link_list},
    {"adrbook_list", cmd_adrbook_list},
    {"dadrbook_list", cmd_dadrbook_list},
    {"padrbook_list", cmd_padrbook_list},
    {"pac_adrbook", cmd_pac_adrbook},
    {"call_list", cmd_call_list},
    {"call_history", cmd_call_history},
    {"queue_history", cmd_queue_history},
    {"missed", cmd_missed},
    {"allcalls", cmd_allcalls},
    {"pac_missed", cmd_pac_missed},
    {"pac_allcalls", cmd_pac_allcalls},
    {"mailbox", cmd_mailbox},
    {"pac_mailbox", cmd_pac_mailbox},
    {"queue_list", cmd_queue_list},
    {"registrations", cmd_registrations},
    {"list_conferences", cmd_list_conferences},
    {"moh_list", cmd_moh_list},
    {"list_access", cmd_list_access},
    {nullptr, nullptr}};
