// Logins and sessions of the browsers: logged-out sessions, the login form,
// trusted addresses, remembered logins, the operator panel and signed links.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "callcontrol/extension_settings.h"
#include "config/account_guessing.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/system_log.h"
#include "foundation/text_util.h"
#include "web/dictionary.h"
#include "web/http_request.h"
#include "web/http_responses.h"
#include "web/login_guard.h"
#include "web/request_decoding.h"
#include "web/web_families.h"

namespace {

const char* const remember_key_file = "remember.key";
constexpr int remember_key_bytes = 32;

// A missing argument reads as an empty string, so callers that must tell the two apart have to
// test the map themselves, as web_signed_link does.
str arg(const request_items& items, const char* name) {
  auto it = items.arguments.find(str(name));
  return it == items.arguments.end() ? str() : it->second;
}

// An answer for the account first waits out the account's guessing wait,
// the lock released (sessions may change meanwhile).
void wait_for_account(http_request& request, int account) {
  int64_t ms = account_answer_wait_ms(account);
  // Rounded up to whole seconds so the wait is never shorter than asked: 1 ms becomes 1 s, 2001 ms
  // becomes 3 s. With nothing to wait for, slowdown is not called at all.
  if (ms > 0) request.slowdown(static_cast<int>((ms + 999) / 1000));
}

// A wrong answer: a failed login of the address and of the account.
void count_wrong_answer(const str& address, bool refused, int account) {
  // A refused address is not counted again, but the account still gets its failure; the account is
  // 0 when the name matched none.
  if (!refused) login_failed(address);
  account_answer_failed(account);
}

void set_language(http_session& s, const str& lang) {
  s.variables[str("lang")] = lang;
  select_language(get_setting(setting_languages_web), s.variable(str("lang")),
                  s.variable(str("langsel")));
}

// A session that is not yet stored, at level 3 with the system language.
http_session logged_out_session() {
  http_session s;
  set_language(s, system_language());
  return s;
}

// Stores a session with the short lifetime and returns its stored entry.
http_session& store_short_session(const http_session& s, const str& id) {
  http_session& stored = http_sessions[id];
  // The old expiry is cleared before a new one is scheduled under this id. The remaining fields
  // are copied one by one, so a field added to http_session has to be added here too if it is to
  // be kept.
  stored.expiry.clear();
  stored.level = s.level;
  stored.page = s.page;
  stored.variables = s.variables;
  stored.arguments = s.arguments;
  schedule_http_session_expiry(stored, id, http_short_session_seconds);
  return stored;
}

// Keeps four characters, so "a1b2c3d4" is logged as "a1b2..." and a log line does not carry an id
// that could be used.
str short_id(const str& id) {
  str s = id.left(4);
  s += str("...");
  return s;
}

void log_admin_login(const str& address, const str& id) {
  str shortened = short_id(id);
  syslog_write(str::format("Administrator logged in from %s (session=%s)",
                           &address, &shortened));
}

// The key of the remembered-login hash, made on first use.
str remember_key() {
  static str key;
  if (!key.empty()) return key;
  str stored = read_file(str(remember_key_file), true);
  // Only a file of exactly 32 bytes is taken as the key. Otherwise a new key overwrites it, and
  // cookies hashed with an earlier key no longer match.
  if (stored.length() == remember_key_bytes) {
    key = stored;
    return key;
  }
  str fresh = secret_random_bytes(remember_key_bytes);
  // A key that could not be stored is returned without being cached, so the next call tries the
  // file again and then makes another key.
  if (!write_file(fresh, str(remember_key_file))) return fresh;
  key = fresh;
  return key;
}

// Hashes "account:credential:id", for example "40:pw:abc". A changed password therefore ends the
// account's remembered logins, and a hash does not fit another session id. The type word is not
// covered, which is why web_restore_login checks the level against the account.
str remember_hash(const str& account, const str& credential, const str& id) {
  str text = account;
  text += str(":");
  text += credential;
  text += str(":");
  text += id;
  return hex_encode(hmac_sha1(remember_key(), text), 0);
}

// Indexed by the session level in remembered_cookie, so the order must match the values of the
// level constants. level_logged_out is 3 and has no word here; it must not be used as an index.
const char* const type_words[] = {"administrator", "domain", "user"};

// The account of a login name and its credential; false when none.
bool account_credential(const str& account, const str& host, bool need_pw,
                        int& acc, int& dom, str& credential, str& admin) {
  str address = login_address(account, host);
  str uri("sip:");
  uri += address;
  acc = dom = 0;
  if (!find_account_by_uri(uri, acc, dom) || acc == 0) return false;
  if (is_extension_account(acc)) {
    credential = get_extension_setting(acc, col_web_pass);
    admin = get_extension_setting(acc, col_admin);
    return true;
  }
  // An account that is not an extension uses its domain's provisioning password and counts as an
  // administrator of the domain. With need_pw an empty password gives false; without it the caller
  // gets true and has to reject the empty credential itself, as check_login_form does.
  credential = domains.get(dom, col_prov_pass);
  admin = str::t;
  return !(need_pw && credential.empty());
}

// The credential of a remembered login's account (the administrator's is
// pw_pass); false when none may be used.
bool restore_credential(const str& type, const str& account, const str& host,
                        int& acc, int& dom, str& credential) {
  // The administrator is no account row, so acc and dom stay 0 and web_restore_login tells the two
  // kinds apart by that. The credential is the setting as stored, which check_login_form compares
  // with an MD5 text.
  if (type == "administrator") {
    credential = get_setting(setting_pw_pass);
    return account == get_setting(setting_pw_user) && !credential.empty();
  }
  str admin;
  return account_credential(account, host, true, acc, dom, credential, admin);
}

// Moves the request's session to a fresh id (the old one is dropped) and
// returns the new id.
str renew_session_id(http_request& request) {
  // Needs request.session to point to a stored session. The id is copied because
  // request.session_id is overwritten below, and the fields must be copied before the erase, since
  // `old` refers into the entry that goes away.
  str old_id = request.session_id;
  str id = new_http_session_id();
  http_session& fresh = http_sessions[id];
  http_session& old = request.session->second;
  fresh.level = old.level;
  fresh.page = old.page;
  fresh.variables = old.variables;
  fresh.arguments = old.arguments;
  // The entry so far had the short lifetime of a logged-out session; the full lifetime starts with
  // the new id.
  schedule_http_session_expiry(fresh, id, http_session_lifetime());
  http_sessions.erase(old_id);
  request.session = http_sessions.find(id);
  request.session_id = id;
  return id;
}

// The remembered-login cookie with its attributes.
str remembered_cookie(http_request& request, const str& id, const str& account,
                      int level, const str& credential) {
  str type(type_words[level]);
  str hash = remember_hash(account, credential, id);
  str expires = web_date(get_setting(setting_cookie_duration).to_int());
  // Four words separated by blanks: id, account, type, hash. web_restore_login reads them back by
  // position, so both functions must change together.
  str cookie = str::format("\"%s %s %s %s\"; expires=%s", &id, &account, &type,
                           &hash, &expires);
  cookie += session_cookie_attributes(request.secure);
  return cookie;
}

}  // namespace

void web_logout(http_request& request, request_items& items) {
  // The page is served before the session is emptied, so it can still use the session's variables,
  // its language among them.
  request.serve_page(str("login.htm"), str());
  auto it = http_sessions.find(items.session_id);
  if (it == http_sessions.end()) return;
  http_session& s = it->second;
  // "allow" lists the file endings that web_logged_out_page serves without a login, so it has to
  // outlive the clear.
  str allow = s.variables[str("allow")];
  s.level = level_logged_out;
  s.variables.clear();
  s.arguments.clear();
  set_language(s, system_language());
  s.variables[str("allow")] = allow;
  schedule_http_session_expiry(s, items.session_id, http_short_session_seconds);
  request.session = http_sessions.end();
}

void web_new_session(http_request& request, request_items&) {
  str id = new_http_session_id();
  // Stored before the redirect goes out, so that the browser's next request finds the session
  // under the id it was given.
  store_short_session(logged_out_session(), id);
  request.session = http_sessions.end();
  request.send_redirect(str("login.htm"), id);
}

bool web_trusted_login(http_request& request, request_items& items) {
  str address = request.peer_text();
  // Each line is compared as a whole with the peer's address, so a listed address that is merely
  // the beginning of the peer's does not match.
  str lines = get_setting(setting_pw_trusted);
  bool match = false;
  while (!lines.empty() && !match) match = lines.pop_line() == address;
  // The empty address is turned away separately, because an empty line in the setting would equal
  // it.
  if (!match || address.empty()) return false;
  http_session s;
  s.level = level_system_admin;
  s.variables[str("lang")] = system_language();
  s.variables[str("admin")] = str::t;
  // With exactly one domain it is selected at once; with none or several the variable stays unset.
  if (domains.size() == 1)
    s.variables[str("domain")] = str(domains.first_row(), 1);
  str id = new_http_session_id();
  log_admin_login(address, id);
  create_http_session(request, s, id);
  request.session = http_sessions.end();
  str target = items.page_path.empty() ? str("reg_index.htm") : items.page_path;
  request.send_redirect(target, id);
  return true;
}

bool web_restore_login(http_request& request, request_items& items) {
  if (items.session_id.length() != http_session_id_length) return false;
  str set(" ");
  // Words count from 0, and word 0 is the session id: "ID 40 user HASH" gives account "40", type
  // "user" and hash "HASH".
  str account = items.cookie_value.word(1, set);
  str type = items.cookie_value.word(2, set);
  str hash = items.cookie_value.word(3, set);
  if (type.empty()) return false;
  str shortened = short_id(items.session_id);
  if (log_enabled(log_web, 5))
    log_write(log_web, 5,
              str::format("Restoring existing session %s", &shortened),
              str::null);
  int acc = 0, dom = 0;
  str credential;
  // The order matters: restore_credential fills in the credential that remember_hash needs, and
  // the hash is not computed when it fails.
  bool accepted = restore_credential(type, account, items.host_name(), acc, dom,
                                     credential) &&
                  hash == remember_hash(account, credential, items.session_id);
  // The level follows the account, whatever the cookie's type word says.
  int level = level_logged_out;
  if (accepted && type == "administrator") level = level_system_admin;
  if (accepted && acc != 0) {
    bool admin = is_extension_account(acc)
                     ? get_extension_setting(acc, col_admin) == "true"
                     : true;
    // "domain" counts only while the account still has its administrator flag. Without the flag,
    // or with an unknown type word, the level stays logged out and no session is made.
    level = type == "domain" && admin ? level_domain_admin
            : type == "user"          ? level_user
                                      : level_logged_out;
  }
  if (level == level_logged_out) {
    if (log_enabled(log_web, 5))
      log_write(log_web, 5, str("Session could not be restored"), str::null);
    return false;
  }
  http_session s;
  s.level = level;
  if (level == level_system_admin) {
    s.variables[str("lang")] = system_language();
    s.variables[str("admin")] = str::t;
    s.page = str("reg_index.htm");
  } else {
    str a(acc, 1), d(dom, 1);
    s.variables[str("name")] = a;
    s.variables[str("domain")] = d;
    if (level == level_domain_admin) {
      s.variables[str("lang")] = domain_language(dom);
      s.page = str("dom_index.htm");
    } else {
      s.variables[str("lang")] = user_language(acc);
      s.variables[str("id")] = a;
      s.variables[str("ext")] = users.get(acc, col_id);
      s.page = str("usr_index.htm");
    }
  }
  // A new id: the cookie's id has been seen on the wire.
  str id = new_http_session_id();
  create_http_session(request, s, id);
  // The hash includes the session id, so the new id needs a newly computed cookie, made from the
  // same credential that was just checked.
  str cookie = remembered_cookie(request, id, account, level, credential);
  request.session = http_sessions.end();
  // Goes back to the path first asked for, so a bookmarked page opens after the restore; an empty
  // path leads to the start page of the level.
  request.send_redirect(items.path.empty() ? s.page : items.path, cookie);
  return true;
}

void web_panel_login(http_request& request, request_items& items) {
  str address = request.peer_text();
  str text = arg(items, "login_account");
  // "40@pbx" gives name "40" and domain "pbx". Both "40" and "40@" leave the domain empty, and the
  // request's host takes its place.
  int at = text.find(str("@"));
  str name = at < 0 ? text : text.left(at);
  str domain_text = at < 0 ? str() : text.substr(at + 1);
  if (domain_text.empty()) domain_text = items.head.host;
  int d = find_domain(domain_text);
  int acc = d != 0 ? find_account(d, name, false) : 0;
  bool refused = login_refused(address);
  if (!refused) wait_for_account(request, acc);
  // The wait releases the lock, so the row may have been deleted meanwhile. The password is read
  // after this check for the same reason.
  if (acc != 0 && !users.row_exists(acc)) acc = 0;
  str credential = acc != 0 ? get_extension_setting(acc, col_web_pass) : str();
  // A refused address, an unknown account, an empty web password and a wrong password all fall
  // through to the same 5 second wait and the same 404 page.
  if (!refused && acc != 0 && !credential.empty() &&
      arg(items, "login_password") == credential) {
    http_session s;
    s.level = level_user;
    s.variables[str("id")] = str(acc, 1);
    s.variables[str("domain")] = str(d, 1);
    s.variables[str("login_name")] = text;
    set_language(s, user_language(acc));
    str id = new_http_session_id();
    store_short_session(s, id);
    account_answer_right(acc);
    request.session = http_sessions.end();
    request.send_redirect(str("pac_user.htm"), id);
    return;
  }
  count_wrong_answer(address, refused, acc);
  if (log_enabled(log_web, 3))
    log_write(log_web, 3, str("Login attempt with wrong password"), str::null);
  // Dropped before the wait: with the lock released the session may be erased, and the iterator
  // would then point to nothing.
  request.session = http_sessions.end();
  request.slowdown(5);
  request.send_error_page(str("404 Not found"),
                          str("Username or password are not correct"));
}

namespace {

// Columns that only an administrator sets: a signed link never writes them.
const str* const admin_only_columns[] = {
    &col_admin,  &col_dial_plan, &col_mac,    &col_barge,   &col_teach,
    &col_listen, &col_picom,     &col_predir, &col_disturb,
};

// Ignores case, so a column name written in other letters is still recognised.
bool admin_only_column(const str& name) {
  for (const str* c : admin_only_columns)
    if (name.equals_nocase(*c)) return true;
  return false;
}

}  // namespace

bool web_signed_link(http_request& request, request_items& items) {
  if (!items.arguments.count(str("auth")) ||
      !items.arguments.count(str("user")))
    return false;
  // "user" is the number of a row in users, not a name; text without a number is expected to end
  // as 0 and is turned away.
  int acc = arg(items, "user").to_int();
  if (acc == 0 || !users.row_exists(acc)) return false;
  str address = request.peer_text();
  bool refused = login_refused(address);
  if (!refused) wait_for_account(request, acc);
  if (!users.row_exists(acc)) return false;
  // The expected value is the MD5 of "alias:web password", so a link ends when either changes. It
  // is built after the wait, from the values that hold then.
  str text = user_alias_name(acc);
  text += str(":");
  text += get_extension_setting(acc, col_web_pass);
  str expected = md5_hex(text);
  str given = trim(arg(items, "auth"), '?');
  // A refused address leaves before the comparison, so the failure count below is reached with
  // refused false.
  if (refused) return false;
  // The empty password is tested as well, because the hash of "alias:" alone can be worked out
  // from the alias.
  if (given != expected || get_extension_setting(acc, col_web_pass).empty()) {
    count_wrong_answer(address, refused, acc);
    if (log_enabled(log_web, 3))
      log_write(log_web, 3,
                str("Access to web denied because hash does not match"),
                str::null);
    return false;
  }
  account_answer_right(acc);
  http_session s;
  s.level = level_user;
  s.variables[str("id")] = str(acc, 1);
  set_language(s, user_language(acc));
  str id = new_http_session_id();
  // This session lives for one page: it gets no expiry here and is erased right after serve_page.
  // An added return between the two would have to erase it as well.
  http_session& stored = http_sessions[id];
  stored.level = s.level;
  stored.variables = s.variables;
  str filename("/");
  filename += items.path;
  stored.variables[str("filename")] = filename;
  stored.variables[str("host")] = items.head.host;
  stored.variables[str("scheme")] =
      str(request.secure ? "https://" : "http://");
  stored.variables[str("auth")] = expected;
  stored.variables[str("user")] = str(acc, 1);
  stored.variables[str("ext")] = users.get(acc, col_id);
  stored.arguments = items.arguments;
  request.session = http_sessions.find(id);
  request.session_id = id;
  str column = arg(items, "name");
  if (!column.empty()) {
    // A protected column skips only the write; the link is still good and its page is served.
    if (admin_only_column(column)) {
      if (log_enabled(log_web, 5))
        log_write(log_web, 5,
                  str::format("Access to web denied because column %s cannot "
                              "be set by a link",
                              &column),
                  str::null);
    } else {
      // Written before the page is served, so the page can show the new value.
      set_extension_setting(acc, column, arg(items, "value"));
    }
  }
  request.serve_page(items.page, str());
  http_sessions.erase(id);
  request.session = http_sessions.end();
  return true;
}

void web_login_page_reset(http_request& request) {
  http_session& s = request.session->second;
  s.level = level_logged_out;
  // Reading with [] makes an empty entry when there is none, so "langsel" exists after the reset
  // in either case. "wrong_password" goes through find instead, so that an absent one stays
  // absent.
  str langsel = s.variables[str("langsel")];
  auto wrong = s.variables.find(str("wrong_password"));
  bool was_wrong = wrong != s.variables.end();
  // Copied out before the clear, which invalidates the iterator.
  str wrong_value = was_wrong ? wrong->second : str();
  s.variables.clear();
  s.variables[str("langsel")] = langsel;
  if (was_wrong) s.variables[str("wrong_password")] = wrong_value;
}

namespace {

// The form's login account, with a telephone number turned into the
// extension of its domain when "login_extension" is given.
str form_account(const request_items& items) {
  str account = arg(items, "login_account");
  str ext = arg(items, "login_extension");
  if (ext.empty()) return account;
  // Keeps the digits only and puts "+1" in front: "(617) 555-0100" becomes "+16175550100", which
  // must equal an alias name exactly. Without such an alias the typed account is used unchanged.
  str digits("+1");
  for (int i = 0; i < account.length(); ++i)
    if (account[i] >= '0' && account[i] <= '9') digits += char(account[i]);
  int row = user_alias.find(col_name, digits);
  if (row == 0) return account;
  int user = user_alias.get(row, col_user).to_int();
  str domain = domain_name(user_domain(user));
  // The number only selects the domain; the extension comes from the form. Extension "40" and a
  // number of domain "pbx" give "40@pbx".
  return str::format("%s@%s", &ext, &domain);
}

// Checks the form; true when the session was raised to a logged-in level.
// A failure waits 5 s with the lock released.
bool check_login_form(http_request& request, request_items& items,
                      const str& account) {
  str pw = arg(items, "login_password");
  str type = arg(items, "login_type");
  str lang = arg(items, "lang");
  str address = request.peer_text();
  // A visit without an account is no login attempt: nothing is counted and there is no wait.
  if (account.empty()) return false;
  // For a refused address both found and admin_ok stay false, so even the right password ends in
  // the failure branch.
  bool refused = login_refused(address);
  int acc = 0, dom = 0;
  str credential, admin;
  bool found = !refused && account_credential(account, items.host_name(), false,
                                              acc, dom, credential, admin);
  if (found) {
    wait_for_account(request, acc);
    // During the wait the session can expire and the account can change, so both are looked up
    // again. The reference `s` is taken only after this point.
    request.session = http_sessions.find(request.session_id);
    if (!request.has_session()) return false;
    found = account_credential(account, items.host_name(), false, acc, dom,
                               credential, admin);
  }
  http_session& s = request.session->second;
  str pw_pass = get_setting(setting_pw_pass);
  // The setting holds the MD5 text of the password, so the typed one is hashed first; account
  // credentials below are compared as typed. An empty setting lets no administrator in.
  bool admin_ok = !refused && !pw_pass.empty() && pw_pass == md5_hex(pw);
  if ((type == "auto" || type == "system") && admin_ok &&
      account == get_setting(setting_pw_user)) {
    log_admin_login(address, request.session_id);
    s.level = level_system_admin;
    set_language(s, lang.empty() ? system_language() : lang);
    s.page = str("reg_index.htm");
    return true;
  }
  bool accepted = found && (is_extension_account(acc) || !pw.empty());
  if (accepted && !credential.empty() && credential == pw) {
    account_answer_right(acc);
    s.variables[str("name")] = str(acc, 1);
    s.variables[str("domain")] = str(dom, 1);
    s.variables[str("admin")] = admin;
    // "auto" gives the domain level to an account with the administrator flag and the user level
    // to others. "domain" without the flag enters neither branch, so the level is unchanged and
    // the result is false.
    if ((type == "auto" || type == "domain") && admin == "true") {
      s.level = level_domain_admin;
      set_language(s, lang.empty() ? domain_language(dom) : lang);
      s.page = str("dom_index.htm");
    } else if (type == "auto" || type == "user") {
      s.variables[str("id")] = str(acc, 1);
      s.variables[str("ext")] = users.get(acc, col_id);
      s.level = level_user;
      set_language(s, lang.empty() ? user_language(acc) : lang);
      s.page = str("usr_index.htm");
    }
    return s.level != level_logged_out;
  }
  s.variables[str("wrong_password")] = str::t;
  count_wrong_answer(address, refused, found ? acc : 0);
  if (log_enabled(log_web, 3))
    log_write(log_web, 3, str("Login attempt with wrong password"), str::null);
  // The iterator must not be kept across the wait, and `s` must not be used after it.
  // web_logged_out_page finds the session again by its id.
  request.session = http_sessions.end();
  request.slowdown(5);
  return false;
}

}  // namespace

void web_logged_out_page(http_request& request, request_items& items) {
  http_session& s = request.session->second;
  str allow = s.variables[str("allow")];
  for (const str& w : split_to_list(allow, ' ')) {
    // With "css png" in "allow", "style.css" ends in ".css" and is served without a login. The
    // name must be longer than the ending, so ".css" alone does not pass.
    str tail(".");
    tail += w;
    if (items.page.length() > tail.length() &&
        items.page.right(tail.length()) == tail) {
      request.serve_page(items.page, if_none_match(items.header_block));
      request.session = http_sessions.end();
      return;
    }
  }
  str account = form_account(items);
  // Only a submitted form stores the account, for the login page to show again. The password is
  // kept empty, and the error mark of an earlier try is removed.
  if (!arg(items, "login").empty()) {
    s.variables[str("login_password")] = str();
    s.variables[str("login_account")] = account;
    s.variables[str("error_password")] = str();
  }
  s.variables[str("reg_prefix")] = str("reg_");
  s.variables[str("dom_prefix")] = str("dom_");
  s.variables[str("usr_prefix")] = str("usr_");
  bool logged_in = check_login_form(request, items, account);
  // check_login_form may have waited without the lock and clears request.session when it fails, so
  // the session is fetched again by id. `s` may be stale from here on.
  request.session = http_sessions.find(request.session_id);
  if (!request.has_session()) {
    if (log_enabled(log_web, 5))
      log_write(log_web, 5, str("Session expired during waiting"), str::null);
    web_new_session(request, items);
    return;
  }
  http_session& now = request.session->second;
  if (!logged_in) {
    now.page = str("login.htm");
    // The error mark is set only when an account was given, so the first visit shows the form
    // without an error.
    if (!account.empty()) now.variables[str("error_password")] = str::t;
    request.serve_page(str("login.htm"), str());
    request.session = http_sessions.end();
    return;
  }
  // Level and page are copied because renew_session_id erases the entry that `now` refers to.
  int level = now.level;
  str page = now.page;
  // The id changes with the login, so an id known from before it does not gain the new level.
  str id = renew_session_id(request);
  str cookie = id;
  if (arg(items, "login_cookie") == "true") {
    // This must be the credential that restore_credential will look up later, pw_pass for the
    // administrator and the account's own for the rest; with another one the hash would not match
    // on return.
    str credential =
        level == level_system_admin ? get_setting(setting_pw_pass) : str();
    if (level != level_system_admin) {
      int acc = 0, dom = 0;
      str admin;
      account_credential(account, items.host_name(), false, acc, dom,
                         credential, admin);
    }
    cookie = remembered_cookie(request, id, account, level, credential);
  }
  request.session = http_sessions.end();
  request.send_redirect(page, cookie);
}

void web_login_guard_clear() { login_guard_clear(); }
