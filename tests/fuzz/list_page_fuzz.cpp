// libFuzzer target: every list generator, form loader and AJAX reply of the
// administration pages on a small fixture whose stored texts and query
// arguments come from the input. The input is fields separated by byte 1:
// the session level, "skip", "dialplan", "button", "trunk", "adrbook", the
// typed AJAX text, then a row text written (fenced by letters) into every
// stored text the pages show. Properties: no crash; a row text holding "<" or
// "&" never appears as it is in a page or a reply; every XML reply has as many
// closing items as opening ones (the operator panel's replies among them).
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "fuzz_check.h"
#include "web/http_session.h"
#include "webadmin/adrbook_lists.h"
#include "webadmin/ajax_replies.h"
#include "webadmin/call_list.h"
#include "webadmin/domain_index.h"
#include "webadmin/list_pages.h"

namespace {

std::string fixture_folder;
int d = 0, u = 0, x = 0, trunk = 0, plan = 0, rule = 0, book = 0, profile = 0,
    key = 0, call = 0, moh = 0;

void remove_fixture() { std::filesystem::remove_all(fixture_folder); }

int add(table& t, std::initializer_list<std::pair<str, str>> values) {
  int r = t.new_row(false);
  for (auto& v : values) t.set(r, v.first, v.second, false, false);
  t.save_row(r, false);
  return r;
}

void setup_fixture() {
  char folder[] = "/tmp/list_page_fuzz_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
  fixture_folder = folder;
  std::atexit(remove_fixture);
  settings_assign_defaults();
  config_tables_setup();
  d = add(domains, {{col_name, str("fuzz.example")}});
  add(domain_alias, {{col_domain, str(d, 1)}, {col_name, str("fuzz.example")}});
  x = add(extensions, {{col_first_name, str("A")}});
  u = add(
      users,
      {{col_type, t_extensions}, {col_domain, str(d, 1)}, {col_id, str(x, 1)}});
  int a = add(user_alias, {{col_user, str(u, 1)},
                           {col_domain, str(d, 1)},
                           {col_name, str("100")},
                           {col_display, str("100")}});
  users.set(u, col_alias, str(a, 1), true, false);
  trunk = add(trunks, {{col_domain, str(d, 1)}, {col_type, c_trunk_register}});
  plan = add(dial_plan, {{col_domain, str(d, 1)}});
  rule = add(dial_plan_entry,
             {{col_id, str(plan, 1)}, {col_preference, str("1")}});
  book = add(adrbook, {{col_domain, str(d, 1)}, {col_number, str("1")}});
  profile = add(button_lists, {{col_domain, str(d, 1)}});
  key = add(buttons, {{col_profile, str(profile, 1)}, {col_number, str("1")}});
  call = add(calls, {{col_domain, str(d, 1)},
                     {col_trunk, str(trunk, 1)},
                     {col_to, str("<sip:100@fuzz.example>")}});
  moh = add(mohs, {{col_type, str("file")}});
  rebuild_domain_indexes();
  log_up = false;
}

// Writes the text into every stored text the pages show.
void store(const str& t) {
  user_alias.set(users.get(u, col_alias).to_int(), col_display, t, false,
                 false);
  extensions.set(x, col_first_name, t, false, false);
  extensions.set(x, col_display_name, t, false, false);
  trunks.set(trunk, col_name, t, false, false);
  trunks.set(trunk, col_status, t, false, false);
  dial_plan.set(plan, col_name, t, false, false);
  dial_plan_entry.set(rule, col_pattern, t, false, false);
  dial_plan_entry.set(rule, col_trunk, t, false, false);
  adrbook.set(book, col_name, t, false, false);
  adrbook.set(book, col_first, t, false, false);
  adrbook.set(book, col_speed, t, false, false);
  button_lists.set(profile, col_name, t, false, false);
  buttons.set(key, col_parameter, t, false, false);
  buttons.set(key, col_number, t, false, false);
  calls.set(call, col_state, t, false, false);
  calls.set(call, col_from, t, false, false);
  mohs.set(moh, col_name, t, false, false);
}

bool holds(const str& out, const std::string& raw) {
  return fuzz_text(out).find(raw) != std::string::npos;
}

void check_page(const str& out, const std::string& raw, bool markup) {
  fuzz_check(!markup || !holds(out, raw), "a row text escaped in the page");
}

void check_xml(const str& out, const std::string& raw, bool markup) {
  check_page(out, raw, markup);
  std::string s = fuzz_text(out);
  auto count = [&s](const char* part) {
    int n = 0;
    for (size_t p = s.find(part); p != std::string::npos;
         p = s.find(part, p + 1))
      ++n;
    return n;
  };
  fuzz_check(count("<L>") == count("</L>"), "items closed");
  fuzz_check(count("<Call>") == count("</Call>"), "calls closed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    setup_fixture();
    ready = true;
  }
  std::vector<str> f;
  size_t start = 0;
  for (size_t i = 0; i <= size && f.size() < 8; ++i) {
    if (i == size || data[i] == 1) {
      f.push_back(str(data + start, int(i - start)));
      start = i + 1;
    }
  }
  while (f.size() < 8) f.push_back(str());
  // Fenced by letters the escapes keep, so that a page's own markup never
  // passes for the row text.
  std::string raw = "QzQ" + fuzz_text(f[7]) + "QzQ";
  bool markup = fuzz_text(f[7]).find_first_of("<&") != std::string::npos;
  store(str(raw.data(), int(raw.size())));
  http_session s;
  s.level = f[0].empty() ? 0 : f[0][0] % 3;
  s.variable(str("domain")) = str(d, 1);
  s.variable(str("id")) = str(u, 1);
  s.variable(str("skip")) = f[1];
  s.variable(str("filename")) = str("/p.htm");
  list_word_map edit{{t_extensions, str("e.htm")}}, labels;
  check_page(html_account_list(s, str("p.htm"), edit, labels), raw, markup);
  check_page(html_page_links(s, str("p.htm")), raw, markup);
  check_page(html_domain_list(str("p"), str("g"), str("e")), raw, markup);
  check_page(html_dial_plan_list(str(d, 1), str("p"), str("e")), raw, markup);
  check_page(html_dial_plan_rows(str(d, 1), str("<td>$2</td>")), raw, markup);
  check_page(
      html_dial_plan_entries(d, f[2], str("-"), str("+"), str("*"), str("o")),
      raw, markup);
  check_page(html_buttons_page(s, str("e.htm")), raw, markup);
  check_page(html_button_rows(d, f[3], {str("speed Speed")}), raw, markup);
  check_page(html_trunk_list(d, str("p"), str("e"), true), raw, markup);
  check_page(html_trunk_rows(str(d, 1), str("<td>$2</td>")), raw, markup);
  check_page(
      html_adrbook_list(d, u, f[6], f[1].to_int(), true, str("p"), str("e")),
      raw, markup);
  check_page(
      html_adrbook_list_personal(d, u, f[6], 0, false, str("p"), str("e")), raw,
      markup);
  check_page(html_call_list(true, str("p"), d), raw, markup);
  check_xml(xml_call_list(false, str(), d), raw, markup);
  load_trunk_form(s, f[4].to_int());
  load_adrbook_form(s, f[5].to_int());
  load_moh_form(s, f[5].to_int());
  str dom(d, 1);
  check_xml(ajax_verify_agents(f[6], dom), raw, markup);
  check_xml(ajax_verify_extension(f[6], dom), raw, markup);
  check_xml(ajax_verify_service_flag(f[6], dom), raw, markup);
  for (const char* kind : {"extension", "autoattendant", "conference",
                           "serviceflag", "ivr", "speed", "adrbook"})
    check_xml(ajax_suggest(str(kind), f[6], dom, str(u, 1)), raw, markup);
  // The operator panel watches its own account and typed names.
  extensions.set(x, col_pacusers, str("100 ") + f[6], false, false);
  check_xml(ajax_pacusers(u, dom, f[1]), raw, markup);
  check_xml(ajax_pacqueue(u, dom), raw, markup);
  check_xml(ajax_pacconf(u, dom), raw, markup);
  return 0;
}
