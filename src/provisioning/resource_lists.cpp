// The first NOTIFYs of list subscriptions: one dialog-info part per
// buddy, an RLMI list with the published presence of each account.
#include "provisioning/resource_lists.h"

#include "callcontrol/registrar.h"
#include "callcontrol/voicemail_entries.h"
#include "config/account_lookups.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "foundation/log.h"
#include "foundation/text_util.h"
#include "foundation/wildcard.h"
#include "foundation/xml.h"
#include "provisioning/dialog_xml.h"
#include "provisioning/presence.h"

namespace {

const str event_dialog("dialog");
const str event_presence("presence");
const str boundary_line("\r\n--break");

bool matches_any(const str& alias, const std::vector<str>& patterns) {
  for (const str& p : patterns)
    if (wildcard_match(alias, p)) return true;
  return false;
}

// The current dialog elements of the account, as its NOTIFY carries them.
str current_dialogs(int account) {
  dialog_list list;
  account_dialog_records(list, account);
  str text;
  for (const dialog_record& r : list) text += dialog_record_xml(r);
  return text;
}

str dialog_part(int subscription, int account, const str& alias) {
  str uri = user_sip_uri(account, 0);
  int version = registrations.get(subscription, col_dv).to_int() + 1;
  registrations.set(subscription, col_dv, str(version, 1), false, false);
  str name = alias;
  str display = user_display_name(account);
  if (!display.empty() && display != alias) name += " (" + display + ")";
  str e = xml_escape(uri);
  str out("--break\r\nContent-Type: application/dialog-info+xml\r\n\r\n");
  out +=
      "<?xml version=\"1.0\"?>\r\n<dialog-info "
      "xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"";
  out += str(version, 1);
  out += "\" state=\"full\" entity=\"";
  out += e;
  out += "\"><dialog id=";
  out += xml_attribute_value(alias);
  out += "><state>terminated</state><local><identity display-name=";
  out += xml_attribute_value(name);
  out += ">";
  out += e;
  out += "</identity><target uri=\"";
  out += e;
  out += "\"/></local></dialog>";
  out += current_dialogs(account);
  out += "</dialog-info>\r\n";
  return out;
}

str part_head(const str& uri, const char* type) {
  str out("--break\r\nContent-Transfer-Encoding: binary\r\nContent-ID: <");
  out += uri;
  out += ">\r\nContent-Type: ";
  out += type;
  out += ";charset=\"UTF-8\"\r\n\r\n";
  return out;
}

}  // namespace

void list_resources(int domain, int subscriber, resource_map& map,
                    const str& column) {
  std::vector<str> patterns =
      split_to_list(get_extension_setting(subscriber, column), ' ');
  if (patterns.empty()) return;
  for (int account :
       users.select(col_domain, str(domain, 1), table::all, 0, false)) {
    if (account == subscriber || users.get(account, col_type) != t_extensions)
      continue;
    str alias = user_alias_name(account);
    if (matches_any(alias, patterns) && may_watch(account, subscriber))
      map[alias] = account;
  }
}

void regidx_add(int resource, int subscription, const str& event) {
  int row = regidx.new_row(false);
  if (!row) return;
  regidx.set(row, col_user, str(resource, 1), false, false);
  regidx.set(row, col_reg, str(subscription, 1), false, false);
  regidx.set(row, col_event, event, false, false);
}

void send_dialog_list(int subscriber, int subscription) {
  regidx.delete_rows(col_reg, str(subscription, 1));
  resource_map map;
  list_resources(user_domain(subscriber), subscriber, map, col_buddies);
  str body;
  for (const auto& entry : map) {
    regidx_add(entry.second, subscription, event_dialog);
    body += dialog_part(subscription, entry.second, entry.first);
  }
  if (!body.empty()) body += "--break--\r\n";
  voicemail_calls.send_event_to_registrations(
      subscriber, subscription, event_dialog,
      str("multipart/related;boundary=break;type=\"application/"
          "dialog-info+xml\""),
      body);
}

void send_presence_list(int subscriber, int subscription) {
  regidx.delete_rows(col_reg, str(subscription, 1));
  resource_map map;
  list_resources(user_domain(subscriber), subscriber, map, col_presence);
  str self = user_sip_uri(subscriber, 0);
  str body = part_head(self, "application/rlmi+xml");
  body +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><list "
      "xmlns=\"urn:ietf:params:xml:ns:rlmi\" uri=";
  body += xml_attribute_value(self);
  body += " version=\"1\" fullState=\"true\">";
  for (const auto& entry : map) {
    regidx_add(entry.second, subscription, event_presence);
    body += "<resource uri=";
    body += xml_attribute_value(user_sip_uri(entry.second, 0));
    body += "><name>";
    body += xml_escape(user_display_name(entry.second));
    body += "</name></resource>";
  }
  body += "</list>";
  for (const auto& entry : map) {
    str published = get_extension_setting(entry.second, col_pbody);
    if (published.empty()) continue;
    if (published.find(boundary_line) >= 0) {
      if (log_enabled(log_app, 5))
        log_write(log_app, 5,
                  str::format("Presence of %s left out: contains the "
                              "multipart boundary",
                              &entry.first),
                  str::null);
      continue;
    }
    body += "\r\n";
    body += part_head(user_sip_uri(entry.second, 0), "application/pidf+xml");
    body += published;
  }
  body += "\r\n--break--\r\n";
  voicemail_calls.send_event_to_registrations(
      subscriber, subscription, event_presence,
      str("multipart/related;type=\"application/rlmi+xml\"; start=\"<") + self +
          ">\"; boundary=\"break\"",
      body);
}
