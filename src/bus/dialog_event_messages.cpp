#include "bus/dialog_event_messages.h"

#include "bus/queues.h"
#include "foundation/xml.h"

void soap_tapi(const str& call_id, const str& body) {
  str e("<qmx:TAPI><Call-ID>");
  e += xml_escape(call_id);
  e += "</Call-ID><State>";
  e += xml_escape(body);
  e += "</State></qmx:TAPI>";
  send_to_ctrl(e);
}
