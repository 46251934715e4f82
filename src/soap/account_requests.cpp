#include "soap/account_requests.h"

#include <map>
#include <vector>

#include "bus/envelope.h"
#include "callcontrol/extension_settings.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/table.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "records/money.h"
#include "voicemail/mwi.h"
#include "web/http_session.h"
#include "webadmin/accounts.h"

namespace {

constexpr int log_problem = 5;
constexpr int log_dial_plan = 4;
constexpr int log_parameter = 9;

void log_line(int level, const str& text, const str& extra) {
  if (log_enabled(log_soap, level)) log_write(log_soap, level, text, extra);
}

bool named(const xml_element& e, const char* name) {
  return soap_local_name(e.name()).equals_nocase(name);
}

// The decoded values of the children of those names, the later counting.
std::map<str, str> read_values(const str& content,
                               std::initializer_list<const char*> names) {
  std::map<str, str> out;
  str rest = content;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    for (const char* n : names)
      if (named(e, n)) out[str(n)] = e.content();
  }
  return out;
}

str answer(const char* name, const str& children) {
  return soap_envelope(str("<") + str(name) + str(">") + children + str("</") +
                       str(name) + str(">"));
}

str ok(bool value) { return str("<Ok>") + bool_text(value) + str("</Ok>"); }

str index_element(int n) { return str::format("<Index>%d</Index>", n); }

str number_text(int n) { return str::format("%d", n); }

void send_check_sync(int account) {
  send_event_to_registrations(account, 0, str("check-sync"), str(), str());
}

// The dial_plan parameter: empty response element either way.
void set_dial_plan(int account, const str& plan) {
  int domain = user_domain(account);
  int row = dial_plan.find2(col_name, plan, col_domain, number_text(domain));
  if (row != 0) {
    users.set(account, col_dial_plan, number_text(row), true, true);
    return;
  }
  if (log_enabled(log_soap, log_dial_plan)) {
    str name = domain_name(domain);
    log_line(log_dial_plan,
             str::format("SetExtensionParameterRequest: Dial plan %s not "
                         "found in domain %s",
                         &plan, &name),
             str::null);
  }
}

// What differs between extensions and paging accounts.
struct account_kind {
  const char* name_element;
  const str* type;
  table* own;
  const char* exists_text;
  bool log_parameters;
  const char* create_response;
  const char* delete_response;
};

const account_kind extension_kind = {"Extension",
                                     &t_extensions,
                                     &extensions,
                                     "User already exists %s",
                                     false,
                                     "qmx:CreateExtensionResponse",
                                     "qmx:DeleteExtensionResponse"};
const account_kind paging_kind = {"Name",
                                  &t_hoots,
                                  &hoots,
                                  "Paging already exists %s",
                                  true,
                                  "qmx:CreatePagingResponse",
                                  "qmx:DeletePagingResponse"};

// One parameter of a new account: a users column, else one of its own
// table; id and type would unlink the account or change its kind.
void apply_parameter(const account_kind& kind, int account, int row,
                     const str& name, const str& value) {
  bool structural = name == col_id || name == col_type;
  if (!structural && users.has_column(name)) {
    users.set(account, name, value, true, true);
  } else if (!structural && kind.own->has_column(name)) {
    if (kind.own == &extensions)
      set_extension_setting(account, name, value);
    else
      kind.own->set(row, name, value, true, true);
  } else {
    log_line(log_problem, str::format("Unknown parameter %s", &name),
             str::null);
  }
}

int create(const account_kind& kind, const str& content) {
  str account_name, domain_text;
  std::map<str, str> parameters;
  str rest = content;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    str local = soap_local_name(e.name());
    if (local.equals_nocase(kind.name_element))
      account_name = e.content();
    else if (local.equals_nocase("Domain"))
      domain_text = e.content();
    else if (!local.empty())
      parameters[to_lower(local)] = e.content();
  }
  if (kind.log_parameters)
    for (const auto& [n, value] : parameters)
      log_line(log_parameter, str::format("Other parameter %s, %s", &n, &value),
               str::null);
  if (account_name.empty() || domain_text.empty()) {
    log_line(log_problem, str("Invalid SOAP message"), content);
    return 0;
  }
  int domain = find_domain(domain_text);
  if (domain == 0) {
    log_line(log_problem, str::format("Wrong domain %s", &domain_text),
             str::null);
    return 0;
  }
  http_session session;
  session.level = level_system_admin;
  session.variable(str("domain")) = number_text(domain);
  int account = create_account(session, {account_name}, *kind.type);
  if (account == 0) {
    log_line(log_problem, str::format(kind.exists_text, &account_name),
             str::null);
    return 0;
  }
  // Stored at once: an account whose row is lost on restart is broken.
  int row = kind.own->new_row(true);
  users.set(account, col_id, number_text(row), true, true);
  for (const auto& [n, value] : parameters)
    apply_parameter(kind, account, row, n, value);
  return account;
}

bool remove(const account_kind& kind, const str& content) {
  str account_name, domain_text;
  bool has_name = false, has_domain = false;
  str rest = content;
  while (!rest.empty() && !(has_name && has_domain)) {
    xml_element e(xml_pop_element(rest), false);
    if (named(e, kind.name_element)) {
      account_name = e.content();
      has_name = true;
    } else if (named(e, "Domain")) {
      domain_text = e.content();
      has_domain = true;
    }
  }
  if (!has_name || !has_domain) {
    log_line(log_problem, str("Invalid SOAP message"), content);
    return false;
  }
  int account =
      find_account_by_address(account_name + str("@") + domain_text, false);
  if (account == 0 || users.get(account, col_type) != *kind.type) {
    log_line(log_problem, str("User does not exist"), account_name);
    return false;
  }
  delete_account(account);
  return true;
}

}  // namespace

str api_set_extension_parameter(const str& content) {
  const char* name = "qmx:SetExtensionParameterResponse";
  auto v = read_values(content, {"Extension", "Parameter", "Value"});
  int account = find_account_by_address(v[str("Extension")], false);
  if (account == 0 || !is_extension_account(account))
    return answer(name, ok(false));
  const str& parameter = v[str("Parameter")];
  const str& value = v[str("Value")];
  if (parameter == "dial_plan") {
    set_dial_plan(account, value);
    return answer(name, str());
  }
  if (parameter == "check-sync") {
    if (users.get(account, col_domain) == number_text(user_domain(account)))
      send_check_sync(account);
  } else if (parameter == "add-credit") {
    users.set(account, col_credit,
              decimal_add(users.get(account, col_credit), value), true, true);
  } else {
    set_extension_setting(account, parameter, value);
  }
  return answer(name, ok(true));
}

str api_reset_extension_parameter(const str& content) {
  const char* name = "qmx:ResetExtensionParameterResponse";
  auto v = read_values(content, {"Extension", "KeepPassword"});
  bool keep = v[str("KeepPassword")].equals_nocase("true");
  int account = find_account_by_address(v[str("Extension")], false);
  if (account == 0 || users.get(account, col_type) != t_extensions)
    return answer(name, ok(false));
  set_extension_setting(account, col_vm_indicator, str("0/0 (0/0)"));
  send_mwi(account, 0);
  send_check_sync(account);
  const str* kept[] = {&col_password, &col_web_pass, &col_mb_pin, &col_mac,
                       &col_profile};
  std::vector<str> values;
  for (const str* c : kept)
    values.push_back(get_extension_setting(account, *c));
  delete_account_messages(account);
  if (keep) {
    for (size_t i = 0; i < values.size(); ++i)
      set_extension_setting(account, *kept[i], values[i]);
    set_extension_setting(account, col_name_use, str::f);
  }
  return answer(name, ok(true));
}

str api_get_registrations(const str& content) {
  const char* name = "qmx:GetRegResponse";
  auto v = read_values(content, {"Extension", "Domain"});
  const str& extension = v[str("Extension")];
  const str& domain_text = v[str("Domain")];
  if (extension.empty() || domain_text.empty()) {
    log_line(log_problem, str("Invalid SOAP message"), content);
    return answer(name, ok(false));
  }
  int domain = find_domain(domain_text);
  if (domain == 0) {
    log_line(log_problem, str::format("Worng domain name (%s)", &domain_text),
             str::null);
    return answer(name, ok(false));
  }
  int account = find_account(domain, extension, false);
  if (account == 0) {
    log_line(log_problem, str::format("User (%s) not found", &extension),
             str::null);
    return answer(name, ok(false));
  }
  str children;
  for (int row : registrations.select(col_fuser, number_text(account),
                                      table::all, 0, false)) {
    str event = registrations.get(row, col_event);
    if (event.empty()) event = str("REGISTER");
    str item = str("<Type>") + xml_escape(event) + str("</Type>");
    int target = registrations.get(row, col_tuser).to_int();
    if (target != 0)
      item += str("<Target>") + xml_escape(user_alias_name(target)) +
              str("</Target>");
    item += str("<Contact>") + xml_escape(registrations.get(row, col_contact)) +
            str("</Contact><Device>") +
            xml_escape(registrations.get(row, col_user_agent)) +
            str("</Device>");
    children += str("<Registration>") + item + str("</Registration>");
  }
  return answer(name, children);
}

str api_create_extension(const str& content) {
  return answer(extension_kind.create_response,
                index_element(create(extension_kind, content)));
}

str api_create_paging(const str& content) {
  return answer(paging_kind.create_response,
                index_element(create(paging_kind, content)));
}

str api_delete_extension(const str& content) {
  return answer(extension_kind.delete_response,
                ok(remove(extension_kind, content)));
}

str api_delete_paging(const str& content) {
  return answer(paging_kind.delete_response, ok(remove(paging_kind, content)));
}
