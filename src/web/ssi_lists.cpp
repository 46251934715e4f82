#include "web/ssi_lists.h"

#include <initializer_list>

#include "foundation/log.h"

namespace {

// Logs "Stand-in NAME: ARG|ARG|..." (5, 9) and returns the empty text.
str stand_in(const char* name, std::initializer_list<str> args) {
  if (log_enabled(log_web, 9)) {
    str n(name), joined;
    bool first = true;
    for (const str& a : args) {
      if (!first) joined += '|';
      joined += a;
      first = false;
    }
    log_write(log_web, 9, str::format("Stand-in %s: %s", &n, &joined),
              str::null);
  }
  return str();
}
str num(int v) { return str(v, 1); }
str flag(bool v) { return v ? str::t : str::f; }
str keys(const ssi_word_map& m) {
  str out;
  for (auto& e : m) {
    if (!out.empty()) out += ',';
    out += e.first;
    out += '=';
    out += e.second;
  }
  return out;
}
str items(const std::vector<str>& v) {
  str out;
  for (const str& i : v) {
    if (!out.empty()) out += ',';
    out += i;
  }
  return out;
}

}  // namespace

ssi_list_entries ssi_lists = {
    [](const str& p, const str& g, const str& e) {
      return stand_in("html_domain_list", {p, g, e});
    },
    [](http_session&, const str& p, const ssi_word_map& v,
       const ssi_word_map& l) {
      return stand_in("html_account_list", {p, keys(v), keys(l)});
    },
    [](http_session&, const str& p) {
      return stand_in("html_page_links", {p});
    },
    [](int d, const ssi_word_map& l) {
      return stand_in("get_users_csv", {num(d), keys(l)});
    },
    [](const str& d, const str& p, const str& e) {
      return stand_in("html_dial_plan_list", {d, p, e});
    },
    [](const str& d, const str& t) {
      return stand_in("html_dial_plan_rows", {d, t});
    },
    [](int d, const str& plan, const str& a, const str& b, const str& c,
       const str& e) {
      return stand_in("html_dial_plan_entries", {num(d), plan, a, b, c, e});
    },
    [](http_session&, const str& e) {
      return stand_in("html_buttons_page", {e});
    },
    [](const str& p, const std::vector<str>& i) {
      return stand_in("html_button_rows", {p, items(i)});
    },
    [](int a) {
      stand_in("button_profile_of", {num(a)});
      return 0;
    },
    [](int d, const str& p, const str& e, bool t) {
      return stand_in("html_trunk_list", {num(d), p, e, flag(t)});
    },
    [](const str& d, const str& t) {
      return stand_in("html_trunk_rows", {d, t});
    },
    [](int d, int a, const str& s, int m, bool sh, const str& p, const str& e) {
      return stand_in("html_adrbook_list",
                      {num(d), num(a), s, num(m), flag(sh), p, e});
    },
    [](int d, int a, const str& s, int m, bool sh, const str& p, const str& e) {
      return stand_in("html_adrbook_list_personal",
                      {num(d), num(a), s, num(m), flag(sh), p, e});
    },
    [](bool f, const str& p, int d) {
      return stand_in("html_call_list", {flag(f), p, num(d)});
    },
    [](bool f, int d, int a, int from, int n, const str& x, const str& y,
       bool q) {
      return stand_in("html_cdr_list", {flag(f), num(d), num(a), num(from),
                                        num(n), x, y, flag(q)});
    },
    [](int a, const str& p, bool m) {
      return stand_in("html_cdr_rows", {num(a), p, flag(m)});
    },
    [](int a, const str& p, bool m) {
      return stand_in("html_cdr_rows_personal", {num(a), p, flag(m)});
    },
    [](int a, const str& p) {
      return stand_in("html_message_list", {num(a), p});
    },
    [](int a, const str& p) {
      return stand_in("html_message_list_personal", {num(a), p});
    },
    [](int d, int q, const str& p, const str& a, const str& b, const str& c,
       int f) {
      return stand_in("acd_calls_html", {num(d), num(q), p, a, b, c, num(f)});
    },
    [](http_session&, const str& v) {
      return stand_in("conference_list_html", {v});
    },
    [](const str& p) { return stand_in("html_moh_list", {p}); },
    [](const str& p, const str& l) {
      return stand_in("html_access_list", {p, l});
    },
};
