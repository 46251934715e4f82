// Identity and privacy headers of a leg's outgoing requests.
#include "media/sipleg/sip_leg.h"

namespace {

// Adds the caller's identity to a request in one of four ways chosen by privacy_style, compared
// without regard to case. Depending on the style, the identity goes into a separate header, into
// From, or both, and hide_identity adds a privacy mark, an anonymous From, or both.
const str anonymous_name("Anonymous");
const str anonymous_uri("sip:anonymous@anonymous.invalid");
const str privacy_id("id");

// From := the address, the From's tag kept.
void present_as(sip_packet& request, const str& address) {
  // Assigning From replaces the whole header, so the tag that identifies the dialog is saved first
  // and put back.
  str tag = request.from.tag();
  request.from = address;
  request.from.set_tag(tag);
}

void make_anonymous(sip_packet& request) {
  request.from.set_display_name(anonymous_name);
  request.from.set_uri(uri(anonymous_uri));
}

}  // namespace

void sip_leg::add_identity(sip_packet& request) {
  const str& style = privacy_style;
  if (style.equals_nocase("true") || style.equals_nocase("rpi")) {
    if (identity.empty()) return;
    // Copied before present_as rewrites From, so the header carries the address From had on entry.
    name_addr party = request.from;
    party.set_tag(str());
    party.set_param(str("party"), str(incoming ? "called" : "calling"));
    party.set_param(str("screen"), str("yes"));
    if (hide_identity) party.set_param(str("privacy"), str("full"));
    request.append_header(str("Remote-Party-ID"), party.rebuild());
    present_as(request, identity);
  } else if (style.equals_nocase("nohide")) {
    if (!identity.empty())
      request.append_header(str("P-Preferred-Identity"), identity);
    if (hide_identity) request.append_header(str("Privacy"), privacy_id);
  } else if (style.equals_nocase("false")) {
    if (!identity.empty()) present_as(request, identity);
    // Runs after present_as, so the anonymous name and URI win over the identity.
    if (hide_identity) make_anonymous(request);
  } else {
    // Every other style lands here, an empty one included; just "rfc3325" selects the preferred
    // header.
    if (!identity.empty())
      request.append_header(
          str(style.equals_nocase("rfc3325") ? "P-Preferred-Identity"
                                             : "P-Asserted-Identity"),
          identity);
    if (hide_identity) {
      request.append_header(str("Privacy"), privacy_id);
      make_anonymous(request);
    }
  }
}
