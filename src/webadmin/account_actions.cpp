// "addacc": accounts from the ten-row extension form, the CSV upload and
// the typed account forms; "addreg" and the small per-account commands.
#include <vector>

#include "callcontrol/call_ending.h"
#include "callcontrol/call_statistics.h"
#include "callcontrol/extension_settings.h"
#include "callcontrol/instant_messages.h"
#include "callcontrol/registrar.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "provisioning/web_waits.h"
#include "web/http_request.h"
#include "webadmin/account_csv.h"
#include "webadmin/accounts.h"
#include "webadmin/call_release.h"
#include "webadmin/domain_actions.h"

namespace {

std::vector<str> split_names(const str& text) {
  std::vector<str> names;
  for (int i = 0;; ++i) {
    str name = text.word(i, str("/"));
    if (name.empty()) break;
    names.push_back(name);
  }
  return names;
}

void ten_row_form(http_session& session, const form_fields& fields) {
  str plan = form_field(fields, "dialplan");
  str pnp = form_field(fields, "pnp");
  str mac = pnp == "temp" ? str("?") : pnp == "perm" ? str("*") : str();
  for (int j = 1; j <= 10; ++j) {
    auto field = [&fields, j](const char* prefix) {
      return form_field(fields, (str(prefix) + str(j, 1)).c_str());
    };
    str text = field("account");
    if (text.empty()) continue;
    int u = create_account(session, split_names(text), t_extensions);
    if (u == 0) continue;
    int x = extensions.new_row(true);
    users.set(u, col_epid, generate_epid(), false, false);
    users.set(u, col_id, str(x, 1), false, false);
    users.set(u, col_dial_plan, plan, true, true);
    set_extension_setting(u, col_first_name, field("first_name"));
    set_extension_setting(u, col_display_name, field("last_name"));
    set_extension_setting(u, col_password, field("pass_sip"));
    set_extension_setting(u, col_web_pass, field("pass_web"));
    set_extension_setting(u, col_mb_pin, field("pin"));
    set_extension_setting(u, col_email_address, field("email"));
    set_extension_setting(u, col_mac, mac);
    extensions.save_row(x, true);
    voicemail_calls.send_welcome_email(u);
  }
}

void typed_accounts(http_session& session, const form_fields& fields,
                    const str& type) {
  if (!account_table_type(type)) return;
  str words = form_field(fields, "account");
  for (int i = 0;; ++i) {
    str word = words.word(i, str::lws);
    if (word.empty()) break;
    int u = create_account(session, split_names(word), type);
    if (u == 0) continue;
    int row = config_table_by_name(type).new_row(true);
    users.set(u, col_id, str(row, 1), true, true);
  }
}

}  // namespace

void action_addacc(form_context& c) {
  if (!may_create_accounts(c.request)) return;
  if (refused_without_domain(c.session, "New account")) return;
  // Creating, never renaming the account the session has open.
  auto it = c.session.variables.find(str("id"));
  bool had_id = it != c.session.variables.end();
  str id = had_id ? it->second : str();
  c.session.variables.erase(str("id"));
  str type = form_field(c.fields, "type");
  if (type == t_extensions) ten_row_form(c.session, c.fields);
  if (type.empty()) {
    str csv = form_field(c.fields, "csv");
    if (!csv.empty()) import_accounts_csv(csv, c.session);
  } else {
    typed_accounts(c.session, c.fields, type);
  }
  c.session.variables.erase(str("id"));
  if (had_id) c.session.variable(str("id")) = id;
}

void add_registration(http_session& session, const str& contact,
                      const str& event) {
  if (contact.empty()) return;
  int d = session.variable_int(str("domain"));
  if (d <= 0 || !domains.row_exists(d)) {
    if (log_enabled(log_web, 1))
      log_write(log_web, 1,
                str::format("Add Registration: Domain %d does not exist", d),
                str::null);
    return;
  }
  int a = session.variable_int(str("id"));
  if (a <= 0 || !users.row_exists(a) ||
      users.get(a, col_domain).to_int() != d) {
    if (log_enabled(log_web, 1))
      log_write(
          log_web, 1,
          str::format("Add Registration: User %d is not in domain %d", a, d),
          str::null);
    return;
  }
  str name = user_alias_name(a);
  int r = registrations.new_row(false);
  if (r == 0) return;
  registrations.set(r, col_domain, str(d, 1), false, false);
  registrations.set(r, col_from, name, false, false);
  registrations.set(r, col_to, name, false, false);
  registrations.set(r, col_fuser, str(a, 1), false, false);
  registrations.set(r, col_tuser, str(a, 1), false, false);
  registrations.set(r, col_contact, contact, false, false);
  registrations.set(r, col_event, to_lower(event), true, true);
  registration_usage_sample(time_ms_now(), registrations.size(),
                            registrations.count(col_event, str()));
}

void action_addreg(form_context& c) {
  if (!c.request.is_admin()) return;
  str contact = form_field(c.fields, "contact");
  str scheme = to_lower(contact.field(0, ':'));
  bool web = scheme == c_http || scheme == c_https;
  add_registration(c.session, contact, web ? str("dialog") : str());
}

void action_clearreg(form_context& c) {
  if (account_in_session_domain(c))
    remove_user_registrations(c.session.variable_int(str("id")));
}

void action_welcome(form_context& c) {
  if (account_in_session_domain(c))
    voicemail_calls.send_welcome_email(c.session.variable_int(str("id")));
}

void action_sendim(form_context& c) {
  int from = c.session.variable_int(str("id"));
  int domain = account_in_session_domain(c) ? user_domain(from) : 0;
  str names = form_field(c.fields, "im_dest");
  str text = form_field(c.fields, "im_msg");
  int total = 0;
  for (int i = 0; domain != 0; ++i) {
    str name = names.word(i, str::lws);
    if (name.empty()) break;
    int to = find_account(domain, name, false);
    if (to == 0) continue;
    total += send_instant_message(from, to, text, str("text/plain"),
                                  str("IM") + random_alnum(8));
    deliver_instant_message(to, text);
  }
  c.session.variable(str("im_delivered")) = str(total, 1);
}

void action_send_cdr(form_context& c) {
  if (!c.request.is_admin()) return;
  int d = c.domain.to_int();
  if (d == 0 || !domains.row_exists(d)) return;
  str addresses = domains.get(d, col_email_cdr);
  if (!addresses.empty()) voicemail_calls.send_cdr_email(d, 0, addresses);
}

void action_sq(form_context& c) {
  int a = c.session.variable_int(str("id"));
  if (!is_extension_account(a)) return;
  str queues = get_extension_setting(a, col_showacd);
  for (int i = 0;; ++i) {
    str word = queues.word(i, str::lws);
    if (word.empty()) return;
    if (word != c.value) continue;
    int queue = find_account(user_domain(a), c.value, false);
    if (queue != 0) c.session.variable(str("queue")) = str(queue, 1);
    return;
  }
}

namespace {

// The account takes part in the call: as the extension or the original
// extension of the row or of a leg that references it.
bool party_of_call(int account, int row) {
  str a(account, 1);
  if (calls.get(row, col_extension) == a || calls.get(row, col_oext) == a)
    return true;
  str key = calls.get(row, col_id);
  if (key.empty()) return false;
  for (int leg : calls.select(col_reference, key, table::all, 0, false))
    if (calls.get(leg, col_extension) == a) return true;
  return false;
}

}  // namespace

void action_delete_call(form_context& c) {
  int row = c.value.to_int();
  if (row == 0 || !calls.row_exists(row)) return;
  if (c.request.is_system_admin()) {
    release_call_from_account(row);
    return;
  }
  if (calls.get(row, col_domain).to_int() != c.domain.to_int()) return;
  if (c.session.level == level_user &&
      !party_of_call(c.session.variable_int(str("id")), row))
    return;
  call_set_stat_state(row, str());
  hangup_call_tree(row);
}
