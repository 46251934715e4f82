// Phone files over HTTP and HTTPS, and the Basic credentials of phones.
#include <map>

#include "config/branding.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/encoding.h"
#include "foundation/host_network.h"
#include "foundation/log.h"
#include "foundation/message_text.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_generate.h"
#include "web/html_escape.h"
#include "web/http_request.h"
#include "web/web_families.h"

namespace {

// With these values the first five failures of an account wait 5 s each, the sixth 10, the seventh
// 20, the eighth 40, and from the ninth on 60, as 80 is cut to the longest wait.
constexpr int failure_wait_s = 5;
constexpr int failures_before_backoff = 5;
constexpr int longest_wait_s = 60;
constexpr int mac_digits = 12;

// Failed answers per account since its last success.
std::map<int, int> failures_of;

// The wait of a failed answer for the account, and its count.
int failure_wait(int account) {
  // Account 0 means that no account was found: nothing is counted and the wait stays at 5 s.
  int n = account ? ++failures_of[account] : 0;
  int wait = failure_wait_s;
  for (int i = failures_before_backoff; i < n && wait < longest_wait_s; ++i)
    wait *= 2;
  return wait < longest_wait_s ? wait : longest_wait_s;
}

// A MAC argument: 12 hex digits, upper-cased; anything else is empty.
str mac_argument(const std::map<str, str>& arguments) {
  auto it = arguments.find(str("mac"));
  // Separators are not accepted: "0a1b2c3d4e5f" passes, while the same address with colons has 17
  // characters and gives an empty result.
  if (it == arguments.end() || it->second.length() != mac_digits) return str();
  for (int i = 0; i < mac_digits; ++i)
    if (!is_hex_digit(it->second[i])) return str();
  return to_upper(it->second);
}

// Every account sharing a MAC with the account, in the order found; the
// account alone when it has none.
std::vector<int> accounts_sharing_mac(int account) {
  std::vector<int> list;
  // Goes one step only: from the account's addresses to the other rows with the same address, not
  // on to further addresses of the accounts found there.
  for (int row : macs.select(col_user, str(account, 1), table::all, 0, false)) {
    str adr = macs.get(row, col_adr);
    for (int other : macs.select(col_adr, adr, table::all, 0, false)) {
      int a = macs.get(other, col_user).to_int();
      bool seen = false;
      for (int x : list) seen = seen || x == a;
      // Rows without a user read as 0 and are skipped; an account sharing two addresses is listed
      // once.
      if (a && !seen) list.push_back(a);
    }
  }
  if (list.empty()) list.push_back(account);
  return list;
}

// The accounts of an authorised request.
std::vector<int> authorised_accounts(int account, int domain, bool by_prov,
                                     const std::map<str, str>& arguments) {
  str mac = mac_argument(arguments);
  if (!mac.empty()) {
    // The provisioning password belongs to the whole domain, so it may bind the MAC. A web
    // password belongs to one account: it gets the accounts of the MAC only if its own is among
    // them, otherwise those sharing a MAC with it.
    if (by_prov) return pnp_bind_mac(mac, domain);
    std::vector<int> bound = pnp_bound_accounts(mac, domain);
    for (int a : bound)
      if (a == account) return bound;
  }
  return accounts_sharing_mac(account);
}

str argument(const std::map<str, str>& arguments, const char* name) {
  auto it = arguments.find(str(name));
  return it == arguments.end() ? str() : it->second;
}

}  // namespace

bool http_request::check_basic_auth(const str& request_text,
                                    const str& credentials, int& account,
                                    int& domain,
                                    bool& by_provisioning_password) {
  by_provisioning_password = false;
  str decoded = base64_decode(credentials.word(1, str::space));
  // The first colon separates, so a password may contain colons itself: "anna:a:b" is user "anna"
  // with password "a:b".
  int colon = decoded.find(str(":"));
  str user = colon < 0 ? decoded : decoded.left(colon);
  str password = colon < 0 ? str() : decoded.substr(colon + 1);
  int at = user.find(str("@"));
  str name = at < 0 ? user : user.left(at);
  // A user name without "@" takes its domain from the Host header.
  str host = at < 0 ? message_headers(request_text)
                          .header_value(str("Host"), ':', str::lws)
                    : user.substr(at + 1);
  domain = find_domain(host);
  // account and domain are set even when the password turns out wrong, so callers may use them
  // only after a true result.
  account = domain ? find_account(domain, name, false) : 0;
  bool ok = false;
  // Credentials without a colon fail here instead of counting as an empty password.
  if (account && colon >= 0 && !password.contains(0)) {
    str prov = domains.get(domain, col_prov_pass);
    str web = get_extension_setting(account, col_web_pass);
    // An unset password is empty and must not match an empty one sent by the phone; the same holds
    // for the web password below.
    by_provisioning_password = !prov.empty() && prov == password;
    ok = by_provisioning_password || (!web.empty() && web == password);
  }
  if (ok) {
    // Success resets the count, so the next failure waits 5 s again.
    failures_of.erase(account);
    return true;
  }
  slowdown(failure_wait(account));
  return false;
}

void phone_provisioning_request(http_request& request, const str& file,
                                const str& message,
                                const std::map<str, str>& arguments) {
  str entry = pnp_find_entry(file, str(request.secure ? "https" : "http"));
  str shown = html_escape(file);
  if (entry.empty()) {
    request.send_error_page(str("404 Not Found"),
                            str::format("File %s not found", &shown));
    return;
  }
  bool use_mac = get_setting(setting_pnp_use_mac) == str::t;
  str mac = use_mac ? mac_for_ip(request.peer_ip) : str();
  str vendor = mac.empty() ? str() : vendor_for_mac(mac);
  if (!mac.empty() && vendor.empty() && log_enabled(log_tftp, 8))
    log_write(log_tftp, 8,
              str::format("Could not identify phone vendor for MAC %s", &mac),
              str::null);
  std::vector<int> accounts;
  // A phone whose address leads to a MAC of a known vendor with accounts for it skips the
  // credentials; an empty list falls through to them.
  if (!vendor.empty()) accounts = pnp_bind_mac(mac, 0);
  if (accounts.empty()) {
    str credentials = message_headers(message).header_value(
        str("Authorization"), ':', str::lws);
    // The header wins over the argument, which needs the same form, a scheme word and then the
    // base64 text, because check_basic_auth decodes the second word.
    if (credentials.empty()) credentials = argument(arguments, "authorization");
    int account = 0, domain = 0;
    bool by_prov = false;
    if (credentials.empty()) {
      // Missing credentials get a 401 that asks for them; wrong ones get the 400 below, which
      // carries no such challenge.
      request.send_unauthorized(branding_text(setting_app_product));
      return;
    }
    if (!request.check_basic_auth(message, credentials, account, domain,
                                  by_prov)) {
      request.send_error_page(
          str("400 Check Authorization"),
          str("Check the password settings on your device"));
      return;
    }
    // The lock was not released on success: the rows found still stand.
    accounts = authorised_accounts(account, domain, by_prov, arguments);
  }
  std::map<str, str> variables = arguments;
  // Set after the copy, so the request's own "ip" and "mac" arguments never reach the generator.
  // "mac" is empty unless the lookup by address found one.
  variables[str("ip")] = request.peer_ip;
  variables[str("mac")] = mac;
  str content = pnp_generate(accounts, entry, variables);
  if (content.empty()) {
    request.send_error_page(str("404 Not Found"),
                            str::format("File %s is empty", &shown));
    return;
  }
  // content is not empty here, so its first character can be read; "<" marks it as XML.
  request.send_ok(content, str(content[0] == '<' ? "text/xml" : "text/plain"),
                  true);
}
