// The core's handlers of the outgoing dialog commands.
#include "bus/messages/outgoing_dialog.h"
#include "bus/outgoing_dialog_messages.h"
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "media/callport/call_port.h"
#include "media/codecs/codec_registry.h"
#include "media/handlers/bus_handlers.h"
#include "media/handlers/leg_port.h"
#include "media/handlers/outgoing_legs.h"
#include "sip/name_addr.h"
#include "sip/status_codes.h"
#include "sip/uri.h"

namespace {

// A media-only leg ends by its media time-out no sooner than this.
constexpr int min_media_only_timeout_s = 10;

void log_leg(const char* format, const str& key) {
  if (log_enabled(log_general, 5))
    log_write(log_general, 5, str::format(format, &key), str::null);
}

// "HOST:PORT:PAYLOAD" (the text after "ip:"), an IPv6 host in brackets.
// False when there is no host.
bool parse_media_destination(const str& text, ip_port& address,
                             int& payload_type) {
  str host, rest;
  if (text[0] == '[') {
    int close = text.find(str("]"));
    if (close < 0) return false;
    host = text.substr(1, close - 1);
    rest = text.substr(close + 1);
    if (rest[0] == ':') rest = rest.substr(1);
  } else {
    int colon = text.find(str(":"));
    host = colon < 0 ? text : text.left(colon);
    rest = colon < 0 ? str() : text.substr(colon + 1);
  }
  if (host.empty()) return false;
  address.address = ip_from_text(host);
  address.port = rest.field(0, ':').to_int();
  payload_type = rest.field(1, ':').to_int();
  return true;
}

// A leg that only sends RTP: to the destination's address with the codec of
// its payload type, in plain RTP through the multicast sockets, ended by
// its media time-out (or the first SetDialogState).
void start_media_only(call_port& port, const str& destination) {
  ip_port address;
  int payload_type = -1;
  if (!parse_media_destination(destination, address, payload_type)) return;
  port.set_remote_rtp(address);
  port.set_send_codec(codec_from_payload(payload_type));
  port.clear_keys();
  port.set_multicast();
  port.start_rtp();
  int seconds = get_setting(setting_timeout_conference).to_int();
  if (seconds < min_media_only_timeout_s) seconds = min_media_only_timeout_s;
  port.set_rtp_timeout(seconds);
}

}  // namespace

void soap_start_dialog(const str& content) {
  using m = start_dialog_message;
  bus_reader<m> r(content);
  str key = r.text(m::call_id);
  str trunk = r.text(m::trunk);
  str other_side = r.text(m::other_side);
  str destination = r.text(m::media_destination);
  str call_id = call_key_callid(key);
  str tag = call_key_tag(key);
  // Taking a port that exists would overwrite a live leg's dialog.
  if (call_port_find(call_id, tag) >= 0) {
    log_leg("Call already exists (call-id=%s)", key);
    return;
  }
  int index = call_port_allocate(call_id, tag);
  if (index < 0) {
    log_leg("Cannot allocate Call-ID %s", key);
    return;
  }
  call_port& port = call_ports[index];
  port.setup(key);
  prepare_outgoing_leg(port);
  port.set_trunk(trunk);
  port.set_savp(r.flag_nocase(m::secure));
  str alert_info = r.text(m::alert_info);
  if (!alert_info.empty()) port.set_alert_info(alert_info);
  port.set_diversion(r.text(m::diversion));
  port.set_picture(r.text(m::picture));
  codec_preference_parse(port, r.text(m::codec), r.flag_nocase(m::codec_lock));
  port.set_report_dtmf(r.flag_nocase(m::analyse_dtmf));
  if (!other_side.empty()) {
    int other = call_port_find_key(other_side);
    if (other >= 0) {
      port.set_single_peer(other);
      if (!trunk.empty() && !call_ports[other].trunk.empty())
        port.set_related_call_id(call_key_callid(other_side));
    }
  }
  port.auth_user = r.text(m::username);
  port.auth_password = r.text(m::password);
  port.accept_redirect = r.flag_nocase(m::accept_redirect);

  if (destination.empty()) {
    port.local_party = address_only(name_addr(r.text(m::from)));
    port.remote_party = address_only(name_addr(r.text(m::to)));
    port.identity = r.text(m::identity);
    port.hide_identity = r.flag_nocase(m::hide);
    port.privacy_style = r.text(m::privacy_style);
    port.remote_party.set_tag(str::null);
    if (port.local_party.tag().empty()) port.local_party.set_tag(tag);
    port.set_destination(uri(r.text(m::uri)).to_string(),
                         r.text(m::outbound_proxy), r.text(m::registration));
    // The INVITE leaves here: everything it carries is set above.
    port.set_dialog_state(sip_trying, str("Trying"));
    port.start_rtp();
    return;
  }
  // Any other destination leaves the port allocated with nothing started,
  // until its media time-out frees it.
  int colon = destination.find(str(":"));
  if (colon >= 0 && destination.left(colon) == "ip")
    start_media_only(port, destination.substr(colon + 1));
}

void soap_set_codecs(const str& content) {
  using m = set_codecs_message;
  bus_reader<m> r(content);
  int p = leg_port(r.text(m::call_id));
  if (p < 0) return;
  codec_preference_parse(call_ports[p], r.text(m::codec),
                         r.flag_nocase(m::codec_lock));
}

void soap_set_dialog_cid(const str& content) {
  using m = set_dialog_cid_message;
  bus_reader<m> r(content);
  int p = leg_port(r.text(m::call_id));
  if (p < 0) return;
  call_ports[p].set_dialog_cid(r.text(m::from), r.text(m::to), r.flag(m::only));
}
