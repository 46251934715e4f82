/*
 * Builds the SOAP answers to CSTA commands as finished strings: each public function makes a small
 * body fragment, escaping what the caller supplied, and passes it to envelope, which adds the
 * declaration, the namespaces and the line end.
 */
#include "soap/csta_texts.h"

#include "foundation/xml.h"

namespace {

const char* const csta_namespace =
    "http://www.ecma-international.org/standards/ecma-323/csta/ed4";

// The body is inserted as markup, so values inside it must be escaped before they get here;
// escaping it here would destroy the tags.
str envelope(const str& body) {
  return str::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:csta=\"%S\"><SOAP-ENV:Body>%s</SOAP-ENV:Body>"
      "</SOAP-ENV:Envelope>\r\n",
      csta_namespace, &body);
}

}  // namespace

str csta_make_call_response(const str& call_id, const str& device_id) {
  // The escaped texts need names because str::format takes the address of each str.
  str id = xml_escape(call_id), device = xml_escape(device_id);
  return envelope(str::format(
      "<csta:MakeCallResponse><csta:callingDevice><csta:callID>%s"
      "</csta:callID><csta:deviceID>%s</csta:deviceID></csta:callingDevice>"
      "</csta:MakeCallResponse>",
      &id, &device));
}

str csta_clear_call_response() {
  return envelope(str("<csta:ClearCallResponse></csta:ClearCallResponse>"));
}

str csta_pickup_response() {
  return envelope(
      str("<csta:DirectedPickupCallResponse>"
          "</csta:DirectedPickupCallResponse>"));
}

str csta_error_response(const str& error) {
  str value = xml_escape(error);
  return envelope(str::format(
      "<SOAP-ENV:Fault><SOAP-ENV:faultcode>Client</SOAP-ENV:faultcode>"
      "<SOAP-ENV:faultstring>CSTA Error</SOAP-ENV:faultstring>"
      "<SOAP-ENV:detail><csta:CSTAErrorCode xmlns:csta=\"%S\">"
      "<csta:operation>%s</csta:operation></csta:CSTAErrorCode>"
      "</SOAP-ENV:detail></SOAP-ENV:Fault>",
      csta_namespace, &value));
}
