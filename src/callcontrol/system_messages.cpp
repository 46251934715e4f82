#include "callcontrol/system_messages.h"

#include "bus/dispatch.h"
#include "bus/messages/system.h"
#include "callcontrol/voicemail_entries.h"
#include "config/settings.h"

namespace {

// The index setting_index gives a key that names no setting.
constexpr int no_setting = 200;

}  // namespace

void on_admin_email(const str& content) {
  using m = admin_email_message;
  bus_reader<m> r(content);
  str subject = r.text(m::subject);
  if (subject.empty()) return;
  // An empty key would find a keyless setting.
  str type = r.text(m::type);
  if (type.empty()) return;
  int index = setting_index(type);
  if (index == no_setting) return;
  voicemail_calls.send_system_email(index, subject, r.text(m::text));
}

void on_dns_response(const str& content) {
  using m = dns_response_message;
  bus_reader<m> r(content);
  r.text(m::result);
}

void set_system_message_handlers() {
  set_ctrl_soap_handler(admin_email_message::name, on_admin_email);
  set_ctrl_soap_handler(dns_response_message::name, on_dns_response);
}
