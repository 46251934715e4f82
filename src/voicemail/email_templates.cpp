// E-mail templates: lookup, the tag language and the title.
#include "voicemail/email_templates.h"

#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/form_data.h"
#include "foundation/log.h"
#include "records/http_client.h"
#include "web/click_to_dial_links.h"
#include "web/dictionary.h"
#include "web/embedded_files.h"
#include "web/html_escape.h"
#include "web/ssi_hooks.h"

int email_skip_depth = 0;

namespace {

const str blanks(" \t");
const str word_set(" \t\r\n");
const str default_language("en");
const str var_lang("lang");
const str var_user("user");
const str var_images("images");

str content_of(int row) {
  return row > 0 ? email_templates.get(row, col_content) : str::null;
}

// The first word of a tag: leading blanks skipped, ended by a blank, CR or
// LF. `after` receives the position after it.
str first_word(const str& tag, int& after) {
  int i = 0;
  while (i < tag.length() && blanks.contains(char(tag[i]))) ++i;
  int start = i;
  while (i < tag.length() && !word_set.contains(char(tag[i]))) ++i;
  after = i;
  return tag.substr(start, i - start);
}

const str* find_variable(const email_variables& variables, const str& name) {
  auto it = variables.find(name);
  return it == variables.end() ? nullptr : &it->second;
}

void add_image(email_variables& variables, const str& name) {
  str& images = variables[var_images];
  if (!images.empty()) images += str::space;
  images += name;
}

// start / stop: true when the variable holds exactly the value.
bool condition_holds(const email_variables& variables, const str& command) {
  const str* value = find_variable(variables, command.word(1, word_set));
  return value && *value == command.word(2, word_set);
}

str run_enum(const email_variables& variables, const str& command) {
  const str* value = find_variable(variables, command.word(1, word_set));
  if (!value) return str::null;
  for (int n = 2;; ++n) {
    str item = command.word(n, word_set);
    if (item.empty()) return str::null;
    int eq = item.find(str("="));
    str key = eq < 0 ? item : item.left(eq);
    if (key.equals_nocase(*value))
      return eq < 0 ? str::null : decode_form_data(item.substr(eq + 1));
  }
}

// The address-book link of the account, its values url-encoded.
str book_link(int account, const str& link, const str& icon) {
  str scheme, address, path;
  url_split(link, scheme, address, path);
  str base = scheme.empty() ? str::null : scheme + str("://") + address;
  str first = url_encode(get_extension_setting(account, col_first_name));
  str last = url_encode(get_extension_setting(account, col_display_name));
  int alias = users.get(account, col_alias).to_int();
  str number = url_encode(alias > 0 ? user_alias.get(alias, col_name) : str());
  return str::format(
      "<a href=\"%s/usr_adrbook.htm?first=%s&last=%s&number=%s&speed=&cmc=&"
      "addadrbook=Create\"><img src=\"cid:%s\"></a>",
      &base, &first, &last, &number, &icon);
}

str run_c2d(email_variables& variables, const str& command, bool code_only) {
  const str* value = find_variable(variables, command.word(1, word_set));
  const str* user = find_variable(variables, var_user);
  if (!value || !user) return str::null;
  int account = user->to_int();
  str text = *value;
  if (code_only || account == 0) return html_escape(text);
  str link = click_to_dial_url(account, text, false);
  str icon = command.word(2, word_set);
  str book = command.word(3, word_set);
  str out;
  if (icon.empty()) {
    str shown = html_escape(text);
    out = str::format("<a href=\"%s\">%s</a>", &link, &shown);
  } else {
    add_image(variables, icon);
    out = str::format("<a href=\"%s\"><img src=\"cid:%s\"></a>", &link, &icon);
  }
  if (!book.empty()) {
    add_image(variables, book);
    out += book_link(account, link, book);
  }
  return out;
}

str run_oem(const str& which) {
  if (which == "copyright") return get_setting(setting_app_footer);
  if (which == "login") return get_setting(setting_app_login_text);
  if (which == "web") return get_setting(setting_app_link);
  if (which == "help") return get_setting(setting_app_help);
  return str::null;
}

}  // namespace

str get_email_template(int domain, const str& name) {
  str text = content_of(
      email_templates.find2(col_name, name, col_domain, str(domain, 1)));
  if (!text.empty()) return text;
  text = content_of(email_templates.find2(col_name, name, col_domain, str()));
  if (!text.empty()) return text;
  return web_file(name);
}

str run_email_ssi_command(const str& command, email_variables& variables,
                          const str& section, const str& language) {
  str word = command.word(0, word_set);
  if (word == "start") {
    if (!condition_holds(variables, command)) ++email_skip_depth;
    return str::null;
  }
  if (word == "stop") {
    if (!condition_holds(variables, command) && email_skip_depth > 0)
      --email_skip_depth;
    return str::null;
  }
  if (email_skip_depth > 0) return str::null;
  str arg = command.word(1, word_set);
  if (word == "li") return translate(section, arg, language);
  if (word == "file") return web_file(arg);
  if (word == "variable" || word == "htmvar") {
    const str* value = find_variable(variables, arg);
    if (!value) return str::null;
    return word == "variable" ? *value : html_escape(*value);
  }
  if (word == "enum") return run_enum(variables, command);
  if (word == "c2d") return run_c2d(variables, command, false);
  if (word == "c2dcode") return run_c2d(variables, command, true);
  if (word == "oem") return run_oem(arg);
  if (word == "max_calls") return str(ssi_hooks.trunk_usage_max(arg), 1);
  if (word == "max_registrations") return str(ssi_hooks.total_usage_max(), 1);
  return str::null;
}

str expand_email_template(const str& text, email_variables& variables,
                          const str& section) {
  email_skip_depth = 0;
  const str* lang = find_variable(variables, var_lang);
  str language = lang ? *lang : default_language;
  str out;
  int pos = 0;
  const int n = text.length();
  while (pos < n) {
    int open = pos;
    while (open < n && text[open] != '{') ++open;
    int close = open;
    while (close < n && text[close] != '}') ++close;
    if (open >= n || close >= n) break;
    if (email_skip_depth == 0) out += text.substr(pos, open - pos);
    str tag = text.substr(open + 1, close - open - 1);
    int after = 0;
    str word = first_word(tag, after);
    if (word.equals_nocase("ssi")) {
      out += run_email_ssi_command(trim(tag.substr(after), word_set), variables,
                                   section, language);
    } else if (word.equals_nocase("lng")) {
      if (email_skip_depth == 0)
        out +=
            translate(section, tag.substr(after).word(0, word_set), language);
    } else if (email_skip_depth == 0) {
      out += text.substr(open, close - open + 1);
    }
    pos = close + 1;
  }
  if (email_skip_depth == 0) {
    if (pos < n) out += text.substr(pos);
  } else if (log_enabled(log_email, 3)) {
    log_write(log_email, 3,
              str::format("Template %s has an unclosed section", &section),
              str::null);
  }
  email_skip_depth = 0;
  return out;
}

str html_title(const str& document) {
  static const str open_tag("<title>"), close_tag("</title>");
  int start = -1, end = -1;
  const int n = document.length();
  for (int i = 0; i < n; ++i) {
    if (document[i] != '<') continue;
    if (i + 7 <= n && document.substr(i, 7).equals_nocase(open_tag)) {
      start = i + 7;
    } else if (i + 8 <= n && document.substr(i, 8).equals_nocase(close_tag)) {
      end = i;
      break;
    }
  }
  if (start >= 0 && end > start) return document.substr(start, end - start);
  if (log_enabled(log_email, 5))
    log_write(log_email, 5, str("Could not find title tag in html document"),
              str::null);
  return str::null;
}
