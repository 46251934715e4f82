#include "provisioning/pnp_generate.h"

#include "callcontrol/extension_settings.h"
#include "callcontrol/registration_queries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_template.h"
#include "provisioning/pnp_web.h"

namespace {

const str c_mask("********");

// The account of an extensions row, 0 when none.
int extension_account(int row) {
  return users.find2(col_id, str(row, 1), col_type, t_extensions);
}

bool in_domain(int account, int domain) {
  return account && (domain == 0 || user_domain(account) == domain);
}

std::vector<int> known_mac(const str& mac, int domain) {
  std::map<str, int> by_alias;
  for (int row : macs.select(col_adr, mac, table::all, 0, false)) {
    int account = macs.get(row, col_user).to_int();
    if (!in_domain(account, domain)) continue;
    by_alias[user_alias_name(account)] = account;
  }
  std::vector<int> list;
  for (const auto& a : by_alias) list.push_back(a.second);
  return list;
}

int permanent_binding(const str& mac, int domain) {
  for (int row : extensions.select(col_mac, str("*"), table::all, 0, false)) {
    int account = extension_account(row);
    if (!in_domain(account, domain)) continue;
    if (log_enabled(log_tftp, 3)) {
      str uri = user_sip_uri(account, 0);
      log_write(log_tftp, 3,
                str::format("TFTP: Bound (permanent) %s to %s", &mac, &uri),
                str::null);
    }
    set_extension_setting(account, col_mac, mac);
    return account;
  }
  return 0;
}

int temporary_binding(const str& mac, int domain) {
  for (int row : extensions.select(col_mac, str("?"), table::all, 0, false)) {
    int account = extension_account(row);
    if (!in_domain(account, domain)) continue;
    if (!user_registrations(account, str()).empty()) continue;
    if (log_enabled(log_tftp, 3))
      log_write(
          log_tftp, 3,
          str::format("TFTP: Bound (temporarily) %s to %d", &mac, account),
          str::null);
    return account;
  }
  return 0;
}

str masked(str text, const std::vector<str>& secrets) {
  for (const str& secret : secrets) {
    if (secret.empty()) continue;
    str out;
    for (int at = text.find(secret); at >= 0; at = text.find(secret)) {
      out += text.left(at);
      out += c_mask;
      text = text.substr(at + secret.length());
    }
    out += text;
    text = out;
  }
  return text;
}

void keep_copy(const std::vector<int>& accounts, const str& entry,
               const str& text, const std::vector<str>& secrets) {
  if (get_setting(setting_tftp_log) != str::t) {
    if (!log_enabled(log_tftp, 8)) return;
    str shown = masked(text, secrets);
    bool cut = text.length() >= pnp_log_limit;
    log_write(
        log_tftp, 8,
        str(cut ? "Generated PnP file (first 2K):" : "Generated PnP file:"),
        cut ? shown.left(pnp_log_limit) : shown);
    return;
  }
  if (text.length() > pnp_copy_limit) {
    if (log_enabled(log_tftp, 5))
      log_write(log_tftp, 5,
                str::format("Did not write file %s because size %d is too big:",
                            &entry, text.length()),
                str::null);
    return;
  }
  for (int account : accounts) {
    str domain = domain_name(user_domain(account));
    str alias = user_alias_name(account);
    write_file(text,
               str::format("generated/%s/%s/%s", &domain, &alias, &entry));
  }
}

}  // namespace

std::vector<int> pnp_bound_accounts(const str& mac, int domain) {
  return mac.empty() ? std::vector<int>() : known_mac(mac, domain);
}

std::vector<int> pnp_bind_mac(const str& mac, int domain) {
  if (mac.empty()) return {};
  std::vector<int> list = known_mac(mac, domain);
  if (!list.empty()) return list;
  int account = permanent_binding(mac, domain);
  if (!account) account = temporary_binding(mac, domain);
  if (account) return {account};
  return {};
}

str pnp_generate(const std::vector<int>& accounts, const str& entry,
                 const std::map<str, str>& variables) {
  auto it = pnp_entries.find(entry);
  if (it == pnp_entries.end()) return str();
  str encoding = it->second.encoding;
  pnp_work work;
  str text = pnp_template(pnp_web.web_file(entry), entry, encoding, accounts,
                          variables, 1, work);
  keep_copy(accounts, entry, text, work.secrets);
  return text;
}
