#include "bus/system_messages.h"

#include "bus/messages/system.h"
#include "transport/dispatch_hooks.h"

void send_reset() {
  bus_writer<reset_message> w;
  w.send_to_srv();
}

void soap_admin_email(const str& type, const str& subject, const str& text) {
  using m = admin_email_message;
  bus_writer<m> w;
  w.put(m::type, type).put(m::subject, subject).put(m::text, text);
  w.send_to_ctrl();
}

void bus_fill_dispatch_hooks(dispatch_hook_table& table) {
  table.soap_admin_email = soap_admin_email;
}
