// "remote_call.htm" and "pac_remote_call.htm": a page or a program starts a
// call between an extension and a number, from a logged-in session or with
// the extension's web password.
#include "web/click_to_dial.h"

#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/encoding.h"
#include "foundation/log.h"
#include "services/click_to_dial.h"
#include "web/http_request.h"
#include "web/login_guard.h"
#include "web/request_origin.h"
#include "web/web_families.h"

namespace {

str argument(const request_items& items, const char* name) {
  auto it = items.arguments.find(str(name));
  return it == items.arguments.end() ? str() : it->second;
}

// The number to call for the account, cleaned; the shown source, by
// default the account's own number.
void numbers(const request_items& items, int account, str& dest, str& src) {
  dest = clean_phone_number(user_domain(account), argument(items, "dest"));
  src = argument(items, "src");
  if (src.empty()) src = user_alias_name(account);
}

void answer_page(http_request& request, const request_items& items) {
  request.serve_page(items.page, str());
  request.session = http_sessions.end();
}

// The session's own account; false (nothing started) when there is none,
// the destination cleans to nothing or the request comes from a page of
// another site.
bool session_call(http_request& request, const request_items& items) {
  if (!request.has_session()) return false;
  int account = request.session->second.variable_int(str("id"));
  if (account == 0) return false;
  str refused;
  if (!request_from_own_origin(items.head, request.secure, refused)) {
    if (log_enabled(log_web, 3))
      log_write(
          log_web, 3,
          str::format("Click-to-dial from another site refused: %s", &refused),
          str::null);
    return false;
  }
  str dest, src;
  numbers(items, account, dest, src);
  if (dest.empty()) return false;
  start_click_to_dial2(account, src, dest, str());
  answer_page(request, items);
  return true;
}

// The credential path. A wrong credential counts as a failed login of the
// address; while the address is refused nothing is tried.
bool credential_call(http_request& request, const request_items& items) {
  str user = argument(items, "user");
  int account = find_account_by_address(user, false);
  if (!is_extension_account(account)) account = 0;
  str header =
      items.header_block.header_line(str("Authorization"), ':', str::lws);
  str value =
      items.header_block.header_value(str("Authorization"), ':', str::lws);
  str credential = click_to_dial_credential(
      !header.empty(), value, argument(items, "auth"), user, domains.size());
  if (credential.empty()) return false;
  str address = request.peer_text();
  if (login_refused(address)) return false;
  // An extension without a web password has no credential to prove.
  str password = account ? get_extension_setting(account, col_web_pass) : str();
  str expected = str::format("%s:%s", &user, &password);
  if (password.empty() || credential != expected) {
    login_failed(address);
    return false;
  }
  str dest, src;
  numbers(items, account, dest, src);
  if (dest.empty()) return false;
  if (argument(items, "connect") == str::t)
    start_click_to_dial2(account, src, dest, str());
  else
    start_click_to_dial(account, src, dest, str());
  answer_page(request, items);
  return true;
}

}  // namespace

str click_to_dial_credential(bool has_header, const str& header_value,
                             const str& auth, const str& user,
                             int domain_count) {
  if (!has_header) return auth;
  str decoded = base64_decode(header_value.word(1, str(" \t")));
  int colon = decoded.find(str(":"));
  str name = colon < 0 ? decoded : decoded.left(colon);
  int at = name.find(str("@"));
  bool bare = at < 0 || at + 1 >= name.length();
  int user_at = user.find(str("@"));
  str user_name = user_at < 0 ? user : user.left(user_at);
  if (bare && domain_count == 1 && name == user_name) {
    str password = colon < 0 ? str() : decoded.substr(colon + 1);
    return str::format("%s:%s", &user, &password);
  }
  return decoded;
}

void click_to_dial_request(http_request& request, request_items& items) {
  if (session_call(request, items) || credential_call(request, items)) return;
  str user = argument(items, "user");
  int at = user.find(str("@"));
  request.send_unauthorized(at < 0 ? str() : user.substr(at + 1));
  request.session = http_sessions.end();
}
