#include "bus/registration_messages.h"

#include "bus/queues.h"
#include "foundation/xml.h"

void soap_register_expires(const str& call_id) {
  str element("<qmx:RegisterExpires><Call-ID>");
  element += xml_escape(call_id);
  element += "</Call-ID></qmx:RegisterExpires>";
  send_to_ctrl(element);
}
