#include "callcontrol/registrar.h"

#include "callcontrol/phone_entries.h"
#include "callcontrol/registration_messages.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/unknown_account.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "foundation/run_locks.h"
#include "foundation/wildcard.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

int registrar_min_expires = 0;
int registrar_max_expires = 0;

namespace {

// The default of registration_usage_sample: no sample.
void no_registration_sample(time_ms, int, int) {}

}  // namespace

void (*registration_usage_sample)(time_ms, int, int) = no_registration_sample;

namespace {

constexpr int date_margin_s = 15;

const str reason_ok("Ok");
const str reason_bad_event("Bad Event");
const str reason_not_found("Not Found");
const str reason_forbidden("Forbidden");
const str reason_not_possible("Registration Not Possible");
const str reason_too_many("Too many registrations");
const str package_message_summary("message-summary");
const str package_dialog("dialog");
const str package_tapi("x-tapi");
const str package_presence("presence");
const str package_winfo("presence.winfo");
const str tag_eventlist("eventlist");
const str tag_buttons("buttons");
const str star("*");
const str c_true("true");
const str c_empty("");

str number_text(int n) { return str(n, 1); }

// The text before the first ";".
str before_semicolon(const str& text) {
  int semi = text.find(str(";"));
  return semi < 0 ? text : text.left(semi);
}

bool known_package(const str& p) {
  return p.empty() || p == package_message_summary || p == package_dialog ||
         p == package_tapi || p == package_presence || p == package_winfo;
}

void answer(const register_request_info& info, int code, const str& reason,
            int expires) {
  send_register_response(info.call_id, info.cseq, code, reason, expires);
}

int clamp(int value) {
  if (value < registrar_min_expires) return registrar_min_expires;
  if (value > registrar_max_expires) return registrar_max_expires;
  return value;
}

str date_after(int seconds) {
  rtimestamp date = rtimestamp::now();
  date += rtimestamp::from_s(seconds);
  return date.to_hex();
}

// The registrations row of this binding, first match wins.
int find_binding_row(const register_request_info& info, int to_account,
                     const str& event_key, const str& contact_uri) {
  str to_text = number_text(to_account);
  if (!info.instance.empty()) {
    int row =
        registrations.find2(col_instance, info.instance, col_event, event_key);
    if (row && registrations.get(row, col_tuser) == to_text) return row;
  }
  int row = registrations.find2(col_callid, info.call_id, col_event, event_key);
  if (row) return row;
  return registrations.find3(col_tuser, to_text, col_contact, contact_uri,
                             col_event, event_key);
}

int registration_limit(int account, int domain) {
  str own = get_extension_setting(account, col_max_regs);
  if (own.is_number()) return own.to_int();
  str of_domain = domains.get(domain, col_max_regs);
  if (of_domain.is_number()) return of_domain.to_int();
  return get_setting(setting_max_regs).to_int();
}

void load_limits() {
  registrar_min_expires = get_setting(setting_min_expires).to_int();
  if (registrar_min_expires < 1) registrar_min_expires = 1;
  registrar_max_expires = get_setting(setting_max_expires).to_int();
  if (registrar_max_expires < registrar_min_expires)
    registrar_max_expires = registrar_min_expires;
}

// The buttons tag among the joined Proxy-Require and Supported items
// (trimmed, without case; an item with parameters does not count).
bool announces_buttons(const register_request_info& info) {
  str list = info.proxy_require;
  if (!list.empty() && !info.supported.empty()) list += ",";
  list += info.supported;
  for (int i = 0;; ++i) {
    str item = list.field(i, ',');
    if (item.empty()) return false;
    if (trim(item, str::lws).equals_nocase(tag_buttons)) return true;
  }
}

void first_notify(const register_request_info& info, const str& event_key,
                  int row, int from_account, int to_account) {
  if (event_key == package_message_summary) {
    voicemail_calls.send_mwi(to_account, row);
  } else if (event_key == package_dialog) {
    if (option_list_contains(info.supported, tag_eventlist))
      phone_notices.send_dialog_list(from_account, row);
    else
      phone_notices.notify_dialog_state(to_account, row);
  } else if (event_key == package_presence) {
    if (option_list_contains(info.supported, tag_eventlist))
      phone_notices.send_presence_list(from_account, row);
    else
      phone_notices.notify_presence(to_account, row);
  } else if (event_key.empty() && announces_buttons(info)) {
    registrations.set(row, col_buttons, c_true, false, false);
    phone_notices.send_phone_buttons(row);
  }
}

}  // namespace

void register_policy(const register_policy_info& info) {
  int to_account = 0, to_domain = 0;
  int from_account = 0, from_domain = 0;
  find_account_by_uri(info.to, to_account, to_domain);
  str trusted, realm, username, password;
  bool sender_is_extension = false;
  if (to_account) {
    find_account_by_uri(info.from, from_account, from_domain);
    if (from_account && from_domain == to_domain &&
        users.get(from_account, col_type) == t_extensions) {
      int ext = users.get(from_account, col_id).to_int();
      uri from_uri = name_addr(info.from).get_uri();
      trusted = extensions.get(ext, col_auth_adr);
      realm = from_uri.host();
      username = from_uri.user();
      password = extensions.get(ext, col_password);
      sender_is_extension = true;
    }
  }
  if (!sender_is_extension) {
    // Only an extension of the target's domain registers or subscribes: any
    // other sender, or a target that is no account, meets the challenge of
    // an extension with a password nobody knows.
    uri from_uri = name_addr(info.from).get_uri();
    realm = from_uri.host();
    username = from_uri.user();
    password = unknown_account_password();
  }
  send_set_register_policy(true, info.call_id, trusted, realm, username,
                           password, str());
}

namespace {

// The accounts a REGISTER or SUBSCRIBE names: From registers (or watches)
// To.
struct register_parties {
  int from_account = 0, from_domain = 0;
  int to_account = 0, to_domain = 0;
};

// Finds the sender and the target and checks that the sender may bind the
// target; false when the request was refused (and answered).
bool find_register_parties(const register_request_info& info,
                           const str& package, register_parties& r) {
  name_addr from_address(info.from);
  find_account_by_sip_uri(from_address.get_uri(), r.from_account,
                          r.from_domain);
  if (!r.from_account) {
    answer(info, sip_not_found, reason_not_found, 0);
    str host = from_address.get_uri().host();
    if (domains.size() == 1 && !find_domain_exact(host) &&
        log_enabled(log_register, 5))
      log_write(log_register, 5,
                str::format("You have only one domain and the domain %s cannot "
                            "be found, consider using \"localhost\" as the "
                            "domain name",
                            &host),
                str::null);
    return false;
  }
  // A To user of the park code followed by an account names that account.
  uri to_uri = name_addr(info.to).get_uri();
  find_account_by_sip_uri(to_uri, r.to_account, r.to_domain);
  if (!r.to_account && r.to_domain) {
    str park = domains.get(r.to_domain, col_code_park);
    str user = to_uri.user();
    if (!park.empty() && user.left(park.length()) == park)
      r.to_account =
          find_account(r.to_domain, user.substr(park.length()), false);
  }
  if (!r.to_account || !r.to_domain) {
    answer(info, sip_not_found, reason_not_found, 0);
    return false;
  }
  if (r.from_domain != r.to_domain) {
    answer(info, sip_forbidden, reason_forbidden, 0);
    return false;
  }
  if (users.get(r.from_account, col_type) != t_extensions) {
    answer(info, sip_not_found, reason_not_possible, 0);
    return false;
  }
  // Only the account itself registers; watching another account's events
  // of any package needs the watch permission.
  if (package.empty() && r.from_account != r.to_account) {
    answer(info, sip_forbidden, reason_forbidden, 0);
    return false;
  }
  if (!package.empty() && !may_watch(r.to_account, r.from_account)) {
    answer(info, sip_forbidden, reason_forbidden, 0);
    return false;
  }
  return true;
}

// Contact "*": with expiry 0 every binding of the account and event goes.
void clear_bindings(const register_request_info& info, int to_account,
                    const str& event_key, const str& name_addr_text) {
  if (info.expires.to_int() == 0) {
    if (event_key.empty())
      registration_notice(to_account,
                          str("Account ") + name_addr_text +
                              " requested clearing of registration database");
    for (int row :
         registrations.select2(col_tuser, number_text(to_account), col_event,
                               event_key, table::all, 0, false))
      delete_registration(row);
  } else if (log_enabled(log_register, 3)) {
    log_write(log_register, 3,
              str("Registration: Cannot remove all registrations after a "
                  "duration"),
              str::null);
  }
  answer(info, sip_ok, reason_ok, 0);
}

// A new registrations row within the account's limit; 0 when refused (and
// answered).
int new_binding_row(const register_request_info& info,
                    const register_parties& r, const str& event_key,
                    const str& name_addr_text, const str& contact_uri,
                    int requested) {
  if (event_key.empty()) {
    int held = registrations.count2(col_tuser, number_text(r.to_account),
                                    col_event, c_empty);
    if (held >= registration_limit(r.to_account, r.to_domain)) {
      answer(info, sip_forbidden, reason_too_many, requested);
      return 0;
    }
    registration_notice(
        r.to_account,
        str::format("Account %s is registering a new contact (%s)",
                    &name_addr_text, &contact_uri));
  }
  int row = registrations.new_row(false);
  if (!row) {
    answer(info, sip_forbidden, reason_too_many, requested);
    return 0;
  }
  registration_usage_sample(time_ms_now(), registrations.size(),
                            registrations.count(col_event, c_empty) + 1);
  return row;
}

void write_binding_row(int row, const register_request_info& info,
                       const register_parties& r, const str& event_key,
                       const str& contact_uri, int granted) {
  registrations.set(row, col_domain, number_text(r.from_domain), false, false);
  registrations.set(row, col_from, info.from, false, false);
  registrations.set(row, col_to, info.to, false, false);
  registrations.set(row, col_fuser, number_text(r.from_account), false, false);
  registrations.set(row, col_tuser, number_text(r.to_account), false, false);
  registrations.set(row, col_event, event_key, false, false);
  registrations.set(row, col_callid, info.call_id, false, false);
  registrations.set(row, col_instance, info.instance, false, false);
  registrations.set(row, col_contact, contact_uri, false, false);
  registrations.set(row, col_www, info.www, false, false);
  registrations.set(row, col_user_agent, info.user_agent, false, false);
  registrations.set(row, col_adr, info.transport, false, false);
  registrations.set(row, col_date, date_after(granted + date_margin_s), false,
                    false);
}

}  // namespace

void register_account(const register_request_info& info) {
  str package = to_lower(trim(before_semicolon(info.event), str::lws));
  if (!known_package(package)) {
    answer(info, sip_bad_event, reason_bad_event, 0);
    return;
  }
  register_parties r;
  if (!find_register_parties(info, package, r)) return;
  if (!info.expires.is_number() && log_enabled(log_register, 3))
    log_write(
        log_register, 3,
        str::format("Registration: Cannot handle expiration %s", &info.expires),
        str::null);
  str event_key = to_lower(info.event);
  str contact_uri = name_addr(info.contact).get_uri().to_string();
  str name_addr_text = user_name_addr(r.to_account, str());
  if (info.contact == star) {
    clear_bindings(info, r.to_account, event_key, name_addr_text);
    return;
  }
  int row = find_binding_row(info, r.to_account, event_key, contact_uri);
  int requested = info.expires.to_int();
  if (requested == 0) {
    // Unregistration.
    if (row) {
      if (event_key.empty())
        registration_notice(r.to_account, str("Account ") + name_addr_text +
                                              " is removing a registration");
      delete_registration(row);
    }
    answer(info, sip_ok, reason_ok, 0);
    return;
  }
  // A SUBSCRIBE of a new dialog (another Call-ID) that takes over the row
  // of the same contact is a new subscription: it gets its NOTIFY too.
  bool created = row && !event_key.empty() &&
                 registrations.get(row, col_callid) != info.call_id;
  if (!row) {
    row = new_binding_row(info, r, event_key, name_addr_text, contact_uri,
                          requested);
    if (!row) return;
    created = true;
  }
  assert_locked(ctrl_run_mutex, "register_account");
  load_limits();
  int granted = clamp(requested);
  write_binding_row(row, info, r, event_key, contact_uri, granted);
  answer(info, sip_ok, reason_ok, granted);
  // A new binding or subscription gets the first notification of its
  // package.
  if (created) first_notify(info, event_key, row, r.from_account, r.to_account);
}

void set_min_expires(const str& call_id, unsigned, const str& expires) {
  assert_locked(ctrl_run_mutex, "set_min_expires");
  int seconds = clamp(expires.to_int());
  int row = registrations.find(col_callid, call_id);
  if (!row) return;
  registrations.set(row, col_date,
                    date_after(seconds > 0 ? seconds + date_margin_s : seconds),
                    false, false);
}

void registration_expired(const str& call_id) {
  int row = registrations.find(col_callid, call_id);
  if (!row) return;
  if (registrations.get(row, col_event).empty()) {
    int account = registrations.get(row, col_tuser).to_int();
    str contact = registrations.get(row, col_contact);
    registration_notice(account, str("Registration for account ") +
                                     user_name_addr(account, str()) +
                                     " expired, removing contact " + contact);
  }
  delete_registration(row);
}

void registration_notice(int account, const str& text) {
  str how = get_extension_setting(account, col_log_register);
  if (how.is_number()) {
    int level = how.to_int();
    if (log_enabled(log_register, level))
      log_write(log_register, level, text, str::null);
    return;
  }
  bool admin = how == "email_admin" || how == "email_both";
  bool user = how == "email_user" || how == "email_both";
  if (admin) {
    str who = user_at_domain(account);
    voicemail_calls.send_system_email(
        setting_email_regstatus,
        str::format("Registration status changed for %s", &who), text);
  }
  if (user) voicemail_calls.send_extension_status_email(account);
}

bool may_watch(int p, int q) {
  str list = users.get(p, col_dialog_subscribe);
  if (list.empty() || p == q) return true;
  str name = user_alias_name(q);
  for (int i = 0;; ++i) {
    str pattern = list.field(i, ' ');
    if (pattern.empty()) return false;
    if (wildcard_match(name, pattern)) return true;
  }
}

bool option_list_contains(const str& list, const str& tag) {
  for (int i = 0;; ++i) {
    str item = list.field(i, ',');
    if (item.empty()) return false;
    if (trim(before_semicolon(item), str::lws).equals_nocase(tag)) return true;
  }
}
