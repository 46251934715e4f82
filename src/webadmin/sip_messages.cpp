#include "webadmin/sip_messages.h"

#include "bus/dispatch.h"
#include "bus/messages/in_dialog.h"
#include "callcontrol/instant_messages.h"
#include "config/name_lookups.h"
#include "config/schema.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/log.h"
#include "provisioning/button_codes.h"
#include "sip/content_types.h"
#include "webadmin/default_domain.h"

namespace {

const str type_buttons("application/x-buttons");
const str strip_set(" \t\r\n");

// The first field up to the separator (runs count as one), without blanks,
// tabs and line ends at either end.
str first_field(const str& text, char separator) {
  return trim(text.field(0, separator), strip_set);
}

bool usable_address(const str& address) {
  return address.left(7).equals_nocase("http://") ||
         address.left(8).equals_nocase("https://");
}

void configuration_message(const str& body) {
  if (get_setting(setting_message_management) != "true") {
    if (log_enabled(log_web, 2))
      log_write(log_web, 2, str("Permission denied for configuration message"),
                str::null);
    return;
  }
  str address = first_field(body, ' ');
  if (!usable_address(address)) {
    if (log_enabled(log_web, 2))
      log_write(log_web, 2,
                str("Configuration message without a usable address ignored"),
                str::null);
    return;
  }
  if (log_enabled(log_web, 2))
    log_write(
        log_web, 2,
        str::format("Received configuration message for PBX: %s", &address),
        str::null);
  create_default_domain(address);
}

// An instant message goes on only from a registration of the sending
// account, so that nobody writes in another extension's name.
void instant_message(const str& from, const str& to, const str& type,
                     const str& body, const str& subject, const str& id) {
  int from_account = 0, from_domain = 0, to_account = 0, to_domain = 0;
  if (!find_account_by_uri(from, from_account, from_domain)) return;
  if (!find_account_by_uri(to, to_account, to_domain)) return;
  int row = id.empty() ? 0 : registrations.find(col_callid, id);
  if (row == 0 || registrations.get(row, col_fuser) != str(from_account, 1)) {
    if (log_enabled(log_app, 5))
      log_write(log_app, 5,
                str::format("Instant message from %s dropped: not sent from a "
                            "registration of that account",
                            &from),
                str::null);
    return;
  }
  send_instant_message(from_account, to_account, body, type, subject);
}

}  // namespace

void on_message(const str& content) {
  using m = message_message;
  bus_reader<m> r(content);
  str type = r.text(m::type);
  if (is_configuration_type(type)) {
    configuration_message(r.text(m::body));
    return;
  }
  str from = r.text(m::from);
  str to = r.text(m::to);
  str id = r.text(m::id);
  if (first_field(type, ';') == type_buttons) {
    int row = id.empty() ? 0 : registrations.find(col_callid, id);
    if (row != 0) handle_button_code(row, from, to);
    return;
  }
  instant_message(from, to, type, r.text(m::body), r.text(m::subject), id);
}

void set_message_handler() {
  set_ctrl_soap_handler(message_message::name, on_message);
}
