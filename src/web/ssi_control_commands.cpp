// Selection lists and form controls of the configuration forms. Option
// texts from tables and settings go through attribute_escape.
#include <map>
#include <set>

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/prompts.h"
#include "config/schema.h"
#include "config/settings.h"
#include "web/dictionary.h"
#include "web/html_escape.h"
#include "web/http_session.h"
#include "web/profile_select.h"
#include "web/ssi_commands.h"
#include "web/ssi_hooks.h"
#include "web/table_reference.h"
#include "web/zone_select.h"

namespace {

// The leading blank lets the marker follow the closing quote of the value directly, so row 7 gives
// value="7" selected. Both texts live as long as the program because mark hands out their
// addresses.
const str selected(" selected");
const str not_selected;
// The marker of the selected option (str::format takes str pointers).
const str* mark(bool on) { return on ? &selected : &not_selected; }

// Word 1 names the session variable that holds the current domain. The row number is turned into
// text for the comparison, so the variable must hold the same digits for its option to be marked.
int cmd_list_domains(const ssi_call& c) {
  str current = c.variable(c.word(1));
  for (int d : domains.rows(table::all, 0, false)) {
    str name = attribute_escape(domain_name(d));
    const char* format = str(d, 1) == current
                             ? "<option value=\"%d\" selected>%s</option>\r\n"
                             : "<option value=\"%d\">%s</option>\r\n";
    c.write(str::format(format, d, &name));
  }
  return ssi_done;
}
int cmd_list_avail_prompts(const ssi_call& c) {
  // The testing lookup leaves the session unchanged when the variable is missing. Current is then
  // empty and marks nothing, since the loop ends at the first empty word.
  const str* v = c.find_variable(c.word(1));
  str current = v ? *v : str();
  str language = c.variable(str("lang"));
  // The candidate prompts are the words from the third on: for "list_avail_prompts v a b" rest(2)
  // is "a b", so field 0 is "a", field 1 is "b" and field 2 is empty, which ends the loop.
  str words = c.rest(2);
  for (int i = 0;; ++i) {
    str w = words.field(i, ' ');
    if (w.empty()) break;
    // A prompt without a known audio file in the session's language is passed over, and the words
    // after it are still tried.
    if (!audio_file_known(w, language)) continue;
    str value = attribute_escape(w), text = attribute_escape(c.translate(w));
    const char* format = w == current
                             ? "<option value=\"%s\" selected>%s</option>\r\n"
                             : "<option value=\"%s\">%s</option>\r\n";
    c.write(str::format(format, &value, &text));
  }
  return ssi_done;
}
// Word 1 is both the variable with the current choice and the id and name of the control. Word 2
// names the setting that lists the languages, and the optional word 3 labels an extra option with
// an empty value.
int cmd_list_languages(const ssi_call& c) {
  str var = c.word(1), label = c.word(3);
  str current = c.variable(var);
  str id = attribute_escape(var);
  c.write(str::format(
      "<SELECT id=\"%s\" name=\"%s\" class=\"cselectText\">\r\n", &id, &id));
  if (!label.empty()) {
    str text = c.translate(label);
    c.write(str::format("<OPTION value=\"\"%s>%s</OPTION>\r\n",
                        mark(current.empty()), &text));
  }
  // A negative index adds no languages, yet the element is still closed below, so the page keeps
  // its structure.
  int index = setting_index(c.word(2));
  if (index >= 0) {
    str list = get_setting(index);
    for (int i = 0;; ++i) {
      str w = list.word(i, str::space);
      if (w.empty()) break;
      str value = attribute_escape(w), text = attribute_escape(c.translate(w));
      c.write(str::format("<OPTION value=\"%s\"%s>%s</OPTION>\r\n", &value,
                          mark(current == w), &text));
    }
  }
  c.write(str("</SELECT>\r\n"));
  return ssi_done;
}
// Word 1 says where the current choice is stored, word 2 is the id of the control and falls back
// to word 1, and word 3 labels an optional empty choice.
int cmd_list_moh(const ssi_call& c) {
  str setting = c.word(1), label = c.word(3);
  str id = c.word(2).empty() ? setting : c.word(2);
  int index = setting_index(setting);
  // The name is tried as a setting first and otherwise resolved as a table reference of this
  // session. Either way the text becomes a row number, and 0 marks the label option.
  int current = (index >= 0 ? get_setting(index)
                            : resolve_table_reference(c.session, setting))
                    .to_int();
  id = attribute_escape(id);
  c.write(str::format(
      "<SELECT id=\"%s\" name=\"%s\" class=\"cselectText\">\r\n", &id, &id));
  if (!label.empty()) {
    str text = c.translate(label);
    c.write(str::format("<OPTION value=\"\"%s>%s</OPTION>\r\n",
                        mark(current == 0), &text));
  }
  str domain = c.variable(str("domain"));
  for (int row : mohs.rows(table::all, 0, false)) {
    str d = mohs.get(row, col_domain);
    // A row without a domain is offered to every domain. With "3" in the session, rows holding ""
    // or "3" are listed and a row holding "4" is skipped.
    if (!d.empty() && d != domain) continue;
    str name = attribute_escape(mohs.get(row, col_name));
    c.write(str::format("<OPTION value=\"%d\"%s>%s</OPTION>\r\n", row,
                        mark(row == current), &name));
  }
  c.write(str("</SELECT>\r\n"));
  return ssi_done;
}
// The account's setting named by word 1 has three forms: empty for the first option, "specify" for
// the second, or the number of a service flag account. Words 2 and 3 label the first two options,
// and word 4 is the script function run on a change.
int cmd_list_flags(const ssi_call& c) {
  int account = c.variable_int(str("id"));
  int domain = user_domain(account);
  str column = attribute_escape(c.word(1));
  str handler = attribute_escape(c.word(4));
  // The lookup takes the raw word, because the escaped copy in column is meant for the HTML
  // attributes alone.
  str value = get_extension_setting(account, c.word(1));
  c.write(
      str::format("<SELECT id=\"%s\" name=\"%s\" onChange=\"%s(this);\" "
                  "class=\"cselectText\">\r\n",
                  &column, &column, &handler));
  str l1 = c.translate(c.word(2)), l2 = c.translate(c.word(3));
  // This option needs no marker: a browser shows the first option of a drop-down list when none is
  // marked.
  c.write(str::format("<OPTION value=\"\">%s</OPTION>\r\n", &l1));
  c.write(str::format("<OPTION value=\"specify\"%s>%s</OPTION>\r\n",
                      mark(value == "specify"), &l2));
  int chosen = value.to_int();
  // The option value is the row in users, while the text comes from the srvflags row that col_id
  // points to. User row 12 with col_id 4 is offered as value 12 with the display text of srvflags
  // row 4.
  for (int u : users.select2(col_type, t_srvflags, col_domain, str(domain, 1),
                             table::all, 0, false)) {
    str display = attribute_escape(
        srvflags.get(users.get(u, col_id).to_int(), col_display));
    c.write(str::format("<OPTION value=\"%d\"%s>%s</OPTION>\r\n", u,
                        mark(u == chosen), &display));
  }
  c.write(str("</SELECT>\r\n"));
  return ssi_done;
}
// Word 1 names the variable with the current plan, word 2 the control, and word 3 the label of the
// empty option that stands first.
int cmd_dialplan_select(const ssi_call& c) {
  str name = html_escape(c.word(2)),
      label = html_escape(c.translate(c.word(3)));
  c.write(
      str::format("<select name=\"%s\" size=\"1\" class=\"cselectText\">"
                  "\r\n<option value=\"\">%s</option>\r\n",
                  &name, &label));
  row_set plans = dial_plan.select(col_domain, c.variable(str("domain")),
                                   table::all, 0, false);
  // Global plans join those of the session's domain in one set of rows, so the loop below treats
  // both kinds alike.
  for (int r : dial_plan.select(col_global, str::t, table::all, 0, false))
    plans.insert(r);
  str current = c.variable(c.word(1));
  for (int r : plans) {
    str id(r, 1), text = html_escape(dial_plan.get(r, col_name));
    c.write(str::format("<option value=\"%s\"%s>%s</option>\r\n", &id,
                        mark(id == current), &text));
  }
  c.write(str("</select>\r\n"));
  return ssi_done;
}
// The caption comes from the dictionary section "button", not from the page's own section, and its
// language from "langsel", not "lang". Words are positional, so a template that gives a handler in
// word 4 must also give a tab index in word 3.
int cmd_button(const ssi_call& c) {
  str language = c.variable(str("langsel"));
  str value = attribute_escape(translate(str("button"), c.word(1), language));
  str name = attribute_escape(c.word(2));
  // The tag stays open here so that the optional attributes can follow. Words 3 and 4 as "5 check"
  // add tabindex="5" and onclick="return check();", and a handler that returns false stops the
  // submit.
  c.write(str::format("<INPUT type=\"submit\" value=\"%s\" name=\"%s\"", &value,
                      &name));
  str tab = c.word(3), handler = c.word(4);
  if (!tab.empty()) {
    tab = attribute_escape(tab);
    c.write(str::format(" tabindex=\"%s\"", &tab));
  }
  if (!handler.empty()) {
    handler = attribute_escape(handler);
    c.write(str::format(" onclick=\"return %s();\"", &handler));
  }
  c.write(str(">"));
  return ssi_done;
}
int cmd_pnp_parms(const ssi_call& c) {
  str row_class = attribute_escape(c.word(1));
  str head_class = attribute_escape(c.word(2));
  // Rows of one vendor may lie scattered in the table, so their HTML is gathered per vendor first.
  // The map then yields the vendors in key order, each with one heading above its rows.
  std::map<str, str> by_vendor;
  for (int r : pnp_parms.rows(table::all, 0, false)) {
    // The exact text "false" hides a parameter; an empty or different value keeps it in the form.
    if (pnp_parms.get(r, col_active) == "false") continue;
    str display = attribute_escape(pnp_parms.get(r, col_display));
    str name = attribute_escape(pnp_parms.get(r, col_name));
    str value = attribute_escape(pnp_parms.get(r, col_value));
    // The raw vendor text is the key, and it is escaped once when the heading is written. The
    // first row of a vendor starts from an empty entry.
    by_vendor[pnp_parms.get(r, col_vendor)] += str::format(
        "<TR><TD class=\"%s\">%s:</TD><TD><INPUT name=\"%s\" id=\"%s\" "
        "type=\"text\" value=\"%s\"></TD></TR>\r\n",
        &row_class, &display, &name, &name, &value);
  }
  for (auto& v : by_vendor) {
    str vendor = attribute_escape(v.first);
    c.write(str::format("<TR><TD class=\"%s\">%s</TD></TR>\r\n", &head_class,
                        &vendor));
    c.write(v.second);
  }
  return ssi_done;
}
int cmd_list_timezones(const ssi_call& c) {
  c.write(zone_select_html(c.session, c.word(1), c.word(2),
                           c.variable(str("lang"))));
  return ssi_done;
}
// Unlike dialplan_select, which builds its options here from dial_plan, this command gets the
// finished control through ssi_hooks.
int cmd_list_dialplans(const ssi_call& c) {
  c.write(ssi_hooks.dialplan_select_html(c.session, c.word(1), c.word(2),
                                         c.variable(str("lang"))));
  return ssi_done;
}
int cmd_list_melodies(const ssi_call& c) {
  c.write(ssi_hooks.ringtone_select_html(c.session, c.word(1), c.word(2),
                                         c.variable(str("lang"))));
  return ssi_done;
}
// Word 1 is replaced by the value of the variable it names, word 2 is passed on as written, and
// words 3 and 4 are translated first.
int cmd_list_profiles(const ssi_call& c) {
  c.write(html_select(c.variable(str("domain")), c.variable(c.word(1)),
                      c.word(2), c.translate(c.word(3)),
                      c.translate(c.word(4))));
  return ssi_done;
}
int cmd_list_confrooms(const ssi_call& c) {
  int room = c.variable_int(c.word(1));
  // Without a room number the page gets nothing at all, not even an empty control.
  if (room != 0)
    c.write(ssi_hooks.conference_select_html(room, c.word(2),
                                             c.translate(c.word(3))));
  return ssi_done;
}

}  // namespace

// The strings are the names templates write, so changing one breaks the pages that use it, while a
// handler can be renamed freely. New entries go above the null name, which ends the table.
const ssi_entry ssi_control_commands[] = {
    {"list_domains", cmd_list_domains},
    {"list_avail_prompts", cmd_list_avail_prompts},
    {"list_languages", cmd_list_languages},
    {"list_moh", cmd_list_moh},
    {"list_flags", cmd_list_flags},
    {"dialplan_select", cmd_dialplan_select},
    {"button", cmd_button},
    {"pnp_parms", cmd_pnp_parms},
    {"list_timezones", cmd_list_timezones},
    {"list_dialplans", cmd_list_dialplans},
    {"list_melodies", cmd_list_melodies},
    {"list_profiles", cmd_list_profiles},
    {"list_confrooms", cmd_list_confrooms},
    {nullptr, nullptr}};
