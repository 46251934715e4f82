// "addacc": accounts from the ten-row extension form, the CSV upload and
// the typed account forms.
#include <vector>

#include "callcontrol/extension_settings.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/schema.h"
#include "web/http_request.h"
#include "webadmin/account_csv.h"
#include "webadmin/accounts.h"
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
    if (voicemail_calls.send_welcome_email)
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
