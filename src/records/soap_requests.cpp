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

str soap_acd_welcome(const str& queue,
                     const std::vector<acd_queue_call>& calls) {
  xml_element e;
  e.set_name(str("qmx:ACDWelcome"));
  e.add_child(xml_element(str("Queue"), queue));
  for (const acd_queue_call& c : calls) {
    e.add_child(xml_element(str("CallID"), c.id));
    e.add_child(xml_element(str("From"), c.from));
    e.add_child(xml_element(str("To"), c.to));
    e.add_child(xml_element(str("Duration"), str(c.waited, 1)));
    e.add_child(xml_element(str("State"), c.state));
    if (!c.extension.empty())
      e.add_child(xml_element(str("Extension"), c.extension));
    if (!c.agent.empty()) e.add_child(xml_element(str("Agent"), c.agent));
  }
  return soap_envelope(e.to_string(false));
}
