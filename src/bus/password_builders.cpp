#include "bus/password_messages.h"
#include "bus/queues.h"
#include "foundation/xml.h"

void send_set_password(const str& id, const str& password) {
  str e("<qmx:SetPassword><ID>");
  e += xml_escape(id);
  e += "</ID><Password>";
  e += xml_escape(password);
  e += "</Password></qmx:SetPassword>";
  send_to_srv(e);
}
