/*
 * Builds dialog-info XML from dialog records. dialog_record_xml picks the form by the lamp: an
 * early dialog for "pickup", a confirmed one for "on", "hold" and "park", nothing for other lamps.
 * The caller joins these elements and passes them to dialog_info_document, which wraps them.
 * Values are escaped where they enter the text, so callers pass them raw; the joined dialog text
 * is the exception, as it already is XML and goes in unchanged.
 */
#include "provisioning/dialog_xml.h"

#include "foundation/constants.h"
#include "foundation/xml.h"
#include "sip/name_addr.h"

namespace {

const str state_confirmed("confirmed");
const str state_onhold("onhold");
const str word_recipient("recipient");
const str word_pickup("pickup");
const str word_hold("hold");
const str word_dummy("dummy");

void append_party(str& out, const char* element, const str& address,
                  bool no_rendering) {
  // An empty address leaves out the whole local or remote element rather than writing an empty
  // identity.
  if (address.empty()) return;
  out += "<";
  out += element;
  out += ">";
  out += dialog_party_xml(address, no_rendering);
  out += "</";
  out += element;
  out += ">";
}

// Puts from and to in as they stand, without the name_addr parsing of dialog_party_xml, so they
// must already be URI texts, as load_parties makes them. Local is the To side because the
// direction is fixed to "recipient".
str early_dialog_xml(const dialog_record& r) {
  // A repeated call differs in the id alone: id "abc-2" with call-id "abc".
  str id = r.dialog_id.empty() ? r.call_id : r.dialog_id;
  str from = xml_escape(r.from), to = xml_escape(r.to);
  str out("<dialog id=");
  out += xml_attribute_value(id);
  out += " call-id=";
  out += xml_attribute_value(r.call_id);
  out += " direction=\"recipient\"><state>early</state><local><identity>";
  out += to;
  out += "</identity><target uri=\"";
  out += to;
  out += "\"/></local><remote><identity>";
  out += from;
  out += "</identity><target uri=\"";
  out += from;
  out += "\"/></remote></dialog>\r\n";
  return out;
}

}  // namespace

// Brings its own quotes, so callers append it directly after the "=" of the attribute.
str xml_attribute_value(const str& value) {
  str out("\"");
  out += xml_escape(value);
  out += "\"";
  return out;
}

// The state word passed on never appears in the XML, where the state reads "confirmed" for all
// three lamps; it only decides whether the targets are marked as not rendering.
str dialog_record_xml(const dialog_record& r) {
  if (r.lamp == c_on)
    return dialog_element_xml(c_connected, r.dialog_id, r.call_id, r.direction,
                              r.from, r.to);
  if (r.lamp == word_hold)
    return dialog_element_xml(state_onhold, r.dialog_id, r.call_id, r.direction,
                              r.from, r.to);
  if (r.lamp == c_park)
    return dialog_element_xml(c_park, r.dialog_id, r.call_id, r.direction,
                              r.from, r.to);
  if (r.lamp == word_pickup) return early_dialog_xml(r);
  return str();
}

str dialog_element_xml(const str& call_state, const str& dialog_id,
                       const str& call_id, const str& direction,
                       const str& from, const str& to) {
  // The element always needs an id, so a fixed word is used when both ids are empty.
  str id = !dialog_id.empty() ? dialog_id
           : !call_id.empty() ? call_id
                              : word_dummy;
  str out("<dialog id=");
  out += xml_attribute_value(id);
  if (!call_id.empty()) {
    out += " call-id=";
    out += xml_attribute_value(call_id);
  }
  if (!direction.empty()) {
    out += " direction=";
    out += xml_attribute_value(direction);
  }
  out += "><state>confirmed</state>";
  bool no_rendering = call_state == state_onhold || call_state == c_park;
  // The schema's order is local, then remote, whichever side called.
  if (direction == word_recipient) {
    append_party(out, "local", to, no_rendering);
    append_party(out, "remote", from, no_rendering);
  } else {
    append_party(out, "local", from, no_rendering);
    append_party(out, "remote", to, no_rendering);
  }
  out += "</dialog>";
  return out;
}

str dialog_party_xml(const str& address, bool no_rendering) {
  // Parsing reduces a name-addr text to its URI, so a service flag's address with a display name
  // works here as well as a plain URI.
  str e = xml_escape(name_addr(address).get_uri().to_string());
  str out("<identity>");
  out += e;
  out += "</identity><target uri=\"";
  out += e;
  // The marked form needs a child element and an end tag; the plain one closes the target at once.
  out += no_rendering
             ? "\"><param pname=\"sip.rendering\" pval=\"no\"/></target>"
             : "\"/>";
  return out;
}

str dialog_info_document(int version, const str& entity,
                         const str& dialog_text) {
  str out(
      "<?xml version=\"1.0\"?>\r\n<dialog-info "
      "xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"");
  out += str(version, 1);
  // "full" means the document lists the whole state, so one without any dialog element tells the
  // watcher that its earlier dialogs are gone.
  out += "\" state=\"full\" entity=\"";
  out += xml_escape(entity);
  out += "\">";
  out += dialog_text;
  out += "</dialog-info>\r\n";
  return out;
}
