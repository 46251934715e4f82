/*
 * Turns outside requests for dial plans, trunks, credit and call transfer into table changes and
 * call control actions. Except for api_refer_call, which walks its elements itself, the operations
 * read them with read_request, let request_domain check and resolve the domain, and then work on
 * rows of that domain. Row 0 stands for "none" throughout, so a failed lookup or a failed new row
 * ends the work early.
 */
#include "soap/plan_trunk_requests.h"

#include <map>

#include "bus/envelope.h"
#include "callcontrol/call_event_records.h"
#include "callcontrol/dial_plan.h"
#include "callcontrol/transfer.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/table.h"
#include "foundation/log.h"
#include "foundation/xml.h"
#include "records/money.h"
#include "web/http_session.h"
#include "webadmin/dial_plans.h"
#include "webadmin/trunk_saves.h"

namespace {

constexpr int log_problem = 5;
constexpr int log_parameter = 9;

void log_line(int level, const str& text, const str& extra) {
  if (log_enabled(log_soap, level)) log_write(log_soap, level, text, extra);
}

// children is inserted as markup, so values in it must be escaped beforehand, as index_element and
// api_add_credit do.
str answer(const char* name, const str& children) {
  return soap_envelope(str("<") + str(name) + str(">") + children + str("</") +
                       str(name) + str(">"));
}

str ok(bool value) { return str("<Ok>") + bool_text(value) + str("</Ok>"); }

str number_text(int n) { return str::format("%d", n); }

str index_element(int n) {
  return str("<Index>") + xml_escape(number_text(n)) + str("</Index>");
}

// The request's values by lower-cased local name (the later counting);
// with entries, the children of every "Entry" go to entry instead.
struct plan_request {
  std::map<str, str> values;
  std::map<str, str> entry;
};

// Each pass takes one element off the front of the text until it is used up. Assigning by key
// makes a repeated name keep its last value, and several "Entry" elements share one map, so they
// merge into one dial plan entry.
plan_request read_request(const str& content, bool entries) {
  plan_request r;
  str rest = content;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    str local = to_lower(soap_local_name(e.name()));
    if (local.empty()) continue;
    if (entries && local == "entry") {
      str items = e.raw_content();
      while (!items.empty()) {
        xml_element item(xml_pop_element(items), false);
        str name = to_lower(soap_local_name(item.name()));
        if (!name.empty()) r.entry[name] = item.content();
      }
    } else {
      r.values[local] = e.content();
    }
  }
  return r;
}

str value(const plan_request& r, const char* name) {
  auto it = r.values.find(str(name));
  return it == r.values.end() ? str() : it->second;
}

// The domain of the request, logging the two failures; 0 when none.
int request_domain(const str& content, const str& name, const str& domain,
                   const char* wrong) {
  // The text passed as name is whatever value the operation cannot do without; api_add_credit
  // passes the amount.
  if (name.empty() || domain.empty()) {
    log_line(log_problem, str("Invalid SOAP message"), content);
    return 0;
  }
  int d = find_domain(domain);
  if (d == 0) log_line(log_problem, str::format(wrong, &domain), str::null);
  return d;
}

// The entry's trunk column: a trunk of the domain by name, "-", "+" or
// "*" as given, else empty (logged).
str entry_trunk(int domain, const str& name) {
  // A real trunk wins over the signs: one named "*" is stored by its row. The column holds the row
  // number as text, so a trunk in row 7 becomes "7".
  int t = trunks.find2(col_name, name, col_domain, number_text(domain));
  if (t != 0) return number_text(t);
  if (name == "-" || name == "+" || name == "*") return name;
  log_line(log_problem,
           str::format("Could not find the trunk %s. Dialplan will not be "
                       "setup right",
                       &name),
           str::null);
  return str();
}

// Gathers the known parameters, resolving the trunk name, then checks them, and only then creates
// the row, so a refusal leaves no empty row behind.
void add_entry(int plan, int domain, const std::map<str, str>& parameters) {
  std::map<str, str> columns;
  for (const auto& [name, v] : parameters) {
    if (!dial_plan_entry.has_column(name)) {
      log_line(log_problem, str::format("Unknown parameter %s", &name),
               str::null);
      continue;
    }
    columns[name] = name == col_trunk ? entry_trunk(domain, v) : v;
  }
  // Indexing the map adds an empty value for each of these three columns that was not sent, so the
  // check gets empty text for them.
  str refusal = dial_entry_refusal(columns[col_trunk], columns[col_pattern],
                                   columns[col_replacement]);
  if (!refusal.empty()) {
    log_line(log_problem, str("Dial plan entry refused"), refusal);
    return;
  }
  int row = dial_plan_entry.new_row(false);
  if (row == 0) return;
  dial_plan_entry.set(row, col_id, number_text(plan), true, true);
  // The test against parameters leaves out the columns that the check above added to the map, so a
  // column that was not sent is not written.
  for (const auto& [name, v] : columns)
    if (parameters.count(name) != 0)
      dial_plan_entry.set(row, name, v, true, true);
}

}  // namespace

int dial_plan_find(int domain, const str& name) {
  return dial_plan.find2(col_domain, number_text(domain), col_name, name);
}

bool dial_plan_has_pattern(int plan, const str& pattern) {
  if (plan == 0) return false;
  return dial_plan_entry.find2(col_id, number_text(plan), col_pattern,
                               pattern) != 0;
}

str api_create_dialplan(const str& content) {
  const char* response = "qmx:CreateDialplanResponse";
  plan_request r = read_request(content, true);
  for (const auto& [n, v] : r.entry)
    log_line(log_parameter, str::format("Other parameter %s, %s", &n, &v),
             str::null);
  str name = value(r, "name");
  int domain =
      request_domain(content, name, value(r, "domain"), "Wrong domain %s");
  if (domain == 0) return answer(response, index_element(0));
  int plan = dial_plan_find(domain, name);
  if (plan != 0) {
    str pattern = r.entry[col_pattern];
    // Only the pattern decides what counts as a duplicate: the same pattern with another trunk or
    // replacement is logged and not added.
    if (dial_plan_has_pattern(plan, pattern))
      log_line(log_problem,
               str::format("dialplan pattern already exists %s", &pattern),
               str::null);
    else if (!r.entry.empty())
      add_entry(plan, domain, r.entry);
    return answer(response, index_element(0));
  }
  plan = dial_plan.new_row(false);
  if (plan == 0) return answer(response, index_element(0));
  dial_plan.set(plan, col_name, name, false, false);
  dial_plan.set(plan, col_domain, number_text(domain), true, true);
  // The new plan stays and its row is answered even when its first entry is refused.
  if (!r.entry.empty()) add_entry(plan, domain, r.entry);
  return answer(response, index_element(plan));
}

str api_delete_dialplan(const str& content) {
  const char* response = "qmx:DeleteDialplanResponse";
  plan_request r = read_request(content, false);
  str name = value(r, "name");
  int domain =
      request_domain(content, name, value(r, "domain"), "Wrong domain %s");
  if (domain == 0) return answer(response, ok(false));
  str children;
  // Names need not be unique within a domain, so each matching row is deleted and answered: three
  // plans of one name give three "Ok" elements. If children is still empty afterwards, none was
  // found.
  for (int plan : dial_plan.select2(col_domain, number_text(domain), col_name,
                                    name, table::all, 0, false)) {
    delete_dial_plan(plan);
    children += ok(true);
  }
  if (children.empty()) {
    log_line(log_problem, str::format("dialplan(%s) does not exists", &name),
             str::null);
    children = ok(false);
  }
  return answer(response, children);
}

str api_create_trunk(const str& content) {
  const char* response = "qmx:CreateTrunkResponse";
  plan_request r = read_request(content, false);
  for (const auto& [n, v] : r.values)
    log_line(log_parameter, str::format("trunk parameter %s, %s", &n, &v),
             str::null);
  int domain = request_domain(content, value(r, "name"), value(r, "domain"),
                              "Worng domain name (%s)");
  if (domain == 0) return answer(response, ok(false) + index_element(0));
  // save_trunk_soap takes a web session, so a local one is filled with the system administrator's
  // level and the domain's row number as text.
  http_session session;
  session.level = level_system_admin;
  session.variable(str("domain")) = number_text(domain);
  int trunk = save_trunk_soap(session, r.values);
  if (trunk == 0)
    log_line(log_problem, str("There was a problem in creating the trunk"),
             str::null);
  return answer(response, index_element(trunk));
}

str api_delete_trunk(const str& content) {
  const char* response = "qmx:DeleteTrunkResponse";
  plan_request r = read_request(content, false);
  str name = value(r, "name");
  str domain_text = value(r, "domain");
  int domain =
      request_domain(content, name, domain_text, "Worng domain name (%s)");
  if (domain == 0) return answer(response, ok(false));
  // delete_trunk stands left of || so that it runs for every row; the other way round, the first
  // success would skip the rest. One success is enough for a true answer.
  bool any = false;
  for (int trunk : trunks.select2(col_domain, number_text(domain), col_name,
                                  name, table::all, 0, false))
    any = delete_trunk(trunk) || any;
  if (!any)
    log_line(log_problem,
             str::format("trunk(%s) does not exists in domain (%s)", &name,
                         &domain_text),
             str::null);
  return answer(response, ok(any));
}

str api_add_credit(const str& content) {
  const char* response = "qmx:AddCreditResponse";
  plan_request r = read_request(content, false);
  str extension = value(r, "extension");
  str amount = value(r, "amount");
  // The amount takes the place of the name, so an empty amount is refused as an invalid message.
  int domain = request_domain(content, amount, value(r, "domain"),
                              "Worng domain name (%s)");
  if (domain == 0) return answer(response, ok(false));
  table* t = &domains;
  int row = domain;
  if (!extension.empty()) {
    t = &users;
    row = find_account(domain, extension, false);
    if (row == 0) {
      log_line(log_problem, str::format("User (%s) not found", &extension),
               str::null);
      return answer(response, ok(false));
    }
  }
  // The sum is made on decimal text. Reading, adding and writing are separate steps, so the mutex
  // held by the caller is what keeps a change in between from being lost.
  str balance = decimal_add(t->get(row, col_credit), amount);
  t->set(row, col_credit, balance, true, true);
  return answer(response, ok(true) + str("<CreditBalance>") +
                              xml_escape(balance) + str("</CreditBalance>"));
}

// Element names are compared with case here, unlike in read_request: "user" is not taken for
// "User".
str api_refer_call(const str& content) {
  str user, destination;
  str rest = content;
  while (!rest.empty()) {
    xml_element e(xml_pop_element(rest), false);
    str local = soap_local_name(e.name());
    if (local == "User")
      user = e.content();
    else if (local == "Destination")
      destination = e.content();
  }
  str outcome("404 no account");
  int account = find_account_by_address(user, false);
  if (account != 0) {
    int call = calls.find(col_extension, number_text(account));
    outcome = str("481 no call");
    if (call != 0) {
      // A bare number is the transferring account's own domain's.
      str target = destination;
      if (!target.contains('@') && !target.empty())
        target = make_sip_uri(target, user_domain(account)).to_string();
      // No result of handle_refer is looked at, so "200 transferred" means that the transfer was
      // handed on, not that it was completed.
      handle_refer(refer_info{calls.get(call, col_id), target, str()});
      outcome = str("200 transferred");
    }
  }
  log_line(log_problem, str::format("ReferCallRequest: %s", &outcome),
           str::null);
  return answer("qmx:ReferCallResponse", str());
}
