// The AJAX name checks and search suggestions of the forms. Every stored
// text goes into the XML through xml_escape.
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/xml.h"
#include "webadmin/ajax_replies.h"

namespace {

const str blanks(" \t\r\n");
constexpr int code_ok = 200;
constexpr int code_not_found = 404;

str verify_reply(int code, const char* explanation) {
  str e(explanation);
  return str::format(
      "<?xml version=\"1.0\"?>\r\n<params><code>%d</code><explanation>\"%s\""
      "</explanation></params>\r\n",
      code, &e);
}

int find_in_domain(const str& name, const str& domain) {
  return find_account(domain.to_int(), trim(name, blanks), false);
}

const str suggest_head("<?xml version=\"1.0\"?>\r\n<ResultSet>");
const str suggest_tail("</ResultSet>\r\n");

bool has_prefix(const str& text, const str& prefix) {
  return text.length() >= prefix.length() &&
         text.left(prefix.length()) == prefix;
}

str item_nfd(const str& n, const str& f, const str& d) {
  str a = xml_escape(n), b = xml_escape(f), c = xml_escape(d);
  return str::format("<L><N>%s</N><F>%s</F><D>%s</D></L>", &a, &b, &c);
}

// The primary aliases of the domain's accounts of the type that begin
// with the text: each gives item(account, alias).
template <typename F>
str suggest_accounts(const str& text, const str& domain, const str& type,
                     F item) {
  str out = suggest_head;
  if (domain.to_int() == 0) return out + suggest_tail;
  for (int u : users.select2(col_domain, domain, col_type, type, table::all, 0,
                             false)) {
    int alias = users.get(u, col_alias).to_int();
    if (!has_prefix(user_alias.get(alias, col_name), text)) continue;
    out += item(u, alias);
  }
  return out + suggest_tail;
}

str suggest_names(const str& text, const str& domain, const str& type) {
  return suggest_accounts(text, domain, type, [](int, int alias) {
    str d = xml_escape(user_alias.get(alias, col_display));
    return str::format("<L><N>%s</N></L>", &d);
  });
}

}  // namespace

str ajax_verify_agents(const str& accounts, const str& domain) {
  for (int i = 0;; ++i) {
    str word = accounts.word(i, str(" "));
    if (word.empty()) break;
    str name = trim(word, blanks);
    if (find_in_domain(name, domain)) continue;
    str e = xml_escape(name);
    return str::format(
        "<?xml version=\"1.0\"?>\r\n<params><code>%d</code><explanation>"
        "\"Not Found\"</explanation><extension>\"%s\"</extension></params>\r\n",
        code_not_found, &e);
  }
  return verify_reply(code_ok, "Ok");
}

str ajax_verify_extension(const str& extension, const str& domain) {
  if (find_in_domain(extension, domain))
    return verify_reply(code_ok, "Already Exists");
  return verify_reply(code_not_found, "Not Found");
}

str ajax_verify_service_flag(const str& flag, const str& domain) {
  int u = find_in_domain(flag, domain);
  if (u && users.get(u, col_type) == t_srvflags)
    return verify_reply(code_ok, "Ok");
  return verify_reply(code_not_found, "Not Found");
}

str ajax_suggest_extension(const str& text, const str& domain) {
  return suggest_accounts(text, domain, t_extensions, [](int u, int alias) {
    int e = users.get(u, col_id).to_int();
    return item_nfd(user_alias.get(alias, col_display),
                    extensions.get(e, col_first_name),
                    extensions.get(e, col_display_name));
  });
}

str ajax_suggest_autoattendant(const str& text, const str& domain) {
  return suggest_names(text, domain, t_attendants);
}
str ajax_suggest_conference(const str& text, const str& domain) {
  return suggest_names(text, domain, t_conferences);
}
str ajax_suggest_serviceflag(const str& text, const str& domain) {
  return suggest_names(text, domain, t_srvflags);
}
str ajax_suggest_ivr(const str& text, const str& domain) {
  return suggest_names(text, domain, t_ivrnodes);
}

str ajax_suggest_speed(const str& text, const str& domain) {
  str out = suggest_head;
  out += "<L><code>Codes in Use</code></L>";
  if (domain.to_int() == 0) return out + suggest_tail;
  bool star_codes = text == "8";
  for (int r : adrbook.select(col_domain, domain, table::all, 0, false)) {
    str code = adrbook.get(r, col_speed);
    bool listed = star_codes ? code.left(1) == "*" : has_prefix(code, text);
    if (!listed) continue;
    str c = xml_escape(code);
    out += str::format("<L><code>%s</code></L>", &c);
  }
  return out + suggest_tail;
}

str ajax_suggest_adrbook(const str& text, const str& domain,
                         const str& account) {
  int alias = users.get(account.to_int(), col_alias).to_int();
  str owner = user_alias.get(alias, col_user);
  str typed = to_lower(text);
  str out = suggest_head;
  if (domain.to_int() == 0) return out + suggest_tail;
  for (int r : adrbook.select2(col_domain, domain, col_user, owner, table::all,
                               0, false)) {
    str first = adrbook.get(r, col_first), name = adrbook.get(r, col_name);
    if (!has_prefix(to_lower(first), typed) &&
        !has_prefix(to_lower(name), typed))
      continue;
    out += item_nfd(adrbook.get(r, col_number), first, name);
  }
  return out + suggest_tail;
}
