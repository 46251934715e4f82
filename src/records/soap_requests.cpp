#include "records/soap_requests.h"

#include "bus/envelope.h"
#include "foundation/xml.h"

str soap_ivr_input(const str& call_id, const str& output, const str& from,
                   const str& to, const str& source) {
  xml_element e;
  e.set_name(str("qmx:IVRInput"));
  e.add_child(xml_element(str("CallID"), call_id));
  e.add_child(xml_element(str("Output"), output));
  e.add_child(xml_element(str("From"), from));
  e.add_child(xml_element(str("To"), to));
  e.add_child(xml_element(str("IpAdr"), source));
  return soap_envelope(e.to_string(false));
}
