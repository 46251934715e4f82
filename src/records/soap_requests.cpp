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

str soap_calling_card_login(const str& call_id, const str& unique_id,
                            const str& account, const str& from,
                            const str& to) {
  xml_element e;
  e.set_name(str("qmx:CallingCardLogin"));
  e.add_child(xml_element(str("CallID"), call_id));
  e.add_child(xml_element(str("UniqueID"), unique_id));
  e.add_child(xml_element(str("Account"), account));
  e.add_child(xml_element(str("From"), from));
  e.add_child(xml_element(str("To"), to));
  return soap_envelope(e.to_string(false));
}

str soap_calling_card_credit(const str& call_id, const str& unique_id,
                             const str& account, const str& destination,
                             const str& from, const str& to,
                             const str& parameter1, const str& parameter2,
                             const str& parameter3) {
  xml_element e;
  e.set_name(str("qmx:CallingCardCredit"));
  e.add_child(xml_element(str("CallID"), call_id));
  e.add_child(xml_element(str("UniqueID"), unique_id));
  e.add_child(xml_element(str("Account"), account));
  e.add_child(xml_element(str("From"), from));
  e.add_child(xml_element(str("To"), to));
  e.add_child(xml_element(str("Destination"), destination));
  if (!parameter1.empty())
    e.add_child(xml_element(str("Parameter1"), parameter1));
  if (!parameter2.empty())
    e.add_child(xml_element(str("Parameter2"), parameter2));
  if (!parameter3.empty())
    e.add_child(xml_element(str("Parameter3"), parameter3));
  return soap_envelope(e.to_string(false));
}

str soap_calling_card_cdr(const str& call_id, const str& unique_id,
                          const str& destination, const str& from,
                          const str& to, const str& duration) {
  xml_element e;
  e.set_name(str("qmx:CallingCardCDR"));
  e.add_child(xml_element(str("CallID"), call_id));
  e.add_child(xml_element(str("UniqueID"), unique_id));
  e.add_child(xml_element(str("From"), from));
  e.add_child(xml_element(str("To"), to));
  e.add_child(xml_element(str("Destination"), destination));
  // A number of seconds: escaping leaves it as it stands.
  if (!duration.empty()) e.add_child(xml_element(str("Duration"), duration));
  return soap_envelope(e.to_string(false));
}
