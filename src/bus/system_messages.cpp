#include "bus/system_messages.h"

#include "bus/queues.h"
#include "foundation/xml.h"
#include "transport/dispatch_hooks.h"

void send_reset() { send_to_srv("<qmx:Reset></qmx:Reset>"); }

void soap_admin_email(const str& type, const str& subject, const str& text) {
  str element("<qmx:AdminEmail><Type>");
  element += type;
  element += "</Type><Subject>";
  element += xml_escape(subject);
  element += "</Subject>";
  if (!text.empty()) {
    element += "<env:Body>";
    element += xml_escape(text);
    element += "</env:Body>";
  }
  element += "</qmx:AdminEmail>";
  send_to_ctrl(element);
}

void bus_fill_dispatch_hooks(dispatch_hook_table& table) {
  table.soap_admin_email = soap_admin_email;
}
