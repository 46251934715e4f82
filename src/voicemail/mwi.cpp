#include "voicemail/mwi.h"

#include "bus/in_dialog_messages.h"
#include "callcontrol/registration_queries.h"
#include "callcontrol/trunk_numbers.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "records/http_client.h"
#include "services/caller.h"

namespace {

const str event_message_summary("message-summary");
const str event_check_sync("check-sync");
const str type_message_summary("application/simple-message-summary");
const str method_post("POST");

bool web_scheme(const str& scheme) {
  return scheme == "http" || scheme == "https";
}

}  // namespace

str mwi_body(int account) {
  str indicator = get_extension_setting(account, col_vm_indicator);
  int waiting = indicator.field(0, '/').to_int();
  str body(waiting != 0 ? "Messages-Waiting: yes\r\n"
                        : "Messages-Waiting: no\r\n");
  int domain = user_domain(account);
  body += "Message-Account: sip:";
  body += domains.get(domain, col_mb_prefix);
  body += user_alias_name(account);
  body += '@';
  body += domain_name(domain);
  body += "\r\n";
  if (!indicator.empty()) {
    body += "Voice-Message: ";
    body += indicator;
    body += "\r\n";
  }
  return body;
}

void send_mwi(int account, int registration) {
  str body = mwi_body(account);
  if (registration != 0) {
    send_event_to_contact(registration, event_message_summary,
                          type_message_summary, body);
    return;
  }
  send_event_to_registrations(account, 0, event_message_summary,
                              type_message_summary, body);
  int domain = user_domain(account);
  int partner = extension_by_cfr(domain, user_alias_name(account));
  str access = get_extension_setting(account, col_mailbox_access);
  for (int i = 0;; ++i) {
    str name = access.field(i, ' ');
    if (name.empty()) break;
    int other = find_account(domain, name, false);
    if (other == 0) continue;
    send_event_to_registrations(other, 0, event_message_summary,
                                type_message_summary, body);
    if (other == partner) partner = 0;
  }
  if (partner != 0)
    send_event_to_registrations(partner, 0, event_message_summary,
                                type_message_summary, body);
}

void send_event_to_registrations(int account, int registration,
                                 const str& event, const str& type,
                                 const str& body) {
  if (registration != 0) {
    send_event_to_contact(registration, event, type, body);
    return;
  }
  std::set<int> rows = user_registrations(account, event);
  if (rows.empty() &&
      (event == event_message_summary || event == event_check_sync))
    rows = user_registrations(account, str());
  for (int row : rows) send_event_to_contact(row, event, type, body);
}

void send_event_to_contact(int registration, const str& event, const str& type,
                           const str& body) {
  str contact = registrations.get(registration, col_contact);
  str scheme = contact.field(0, ':');
  if (web_scheme(scheme)) {
    str url_scheme, address, path;
    url_split(contact, url_scheme, address, path);
    str headers;
    if (!type.empty()) {
      headers = "Content-Type: ";
      headers += type;
      headers += "\r\n";
    }
    http_client_request(str(), url_scheme, address, path, method_post, body,
                        headers, ignore_http_reply);
    return;
  }
  if (scheme == "soap" || scheme == "soaps") return;
  send_notify(registrations.get(registration, col_callid), event, type, body);
}

void ignore_http_reply(const str&, const str&, const str&, int, const str&,
                       const str&) {}

void start_cell_mwi_call(int account) {
  if (get_extension_setting(account, col_cell_mwi) != str::t) return;
  str cell = get_extension_setting(account, col_cell);
  if (cell.empty()) return;
  str to = str("<") + make_sip_uri(cell, user_domain(account)).to_string() +
           str(">");
  caller c = caller::create(account, user_name_addr(account, str()), to);
  c.start_mwi(cell, get_setting(setting_cellphone_timeout).to_int());
}
