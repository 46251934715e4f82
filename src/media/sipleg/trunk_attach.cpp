// Attaching a leg to a trunk, and the leg's Contact.
#include "config/setting_numbers.h"
#include "config/settings.h"
#include "foundation/ip_address.h"
#include "media/callport/call_port.h"
#include "registrar/trunk.h"
#include "transport/sip_ports.h"

namespace {
const str loopback_trunk("lo");
}

void call_port::set_trunk(const str& name) {
  trunk = name;
  if (name.empty()) {
    public_address.clear();
    icid_value.clear();
    orig_ioi.clear();
    set_contact_uri();
    request_timeout = 0;
    hangup_tone_detection = false;
    dtmf_to_rfc4733 = false;
    bool symmetric = get_setting(setting_symmetrical_rtp).equals_nocase("true");
    if (symmetric != symmetric_rtp) {
      symmetric_rtp = symmetric;
      update_rtp_destination();
    }
    return;
  }
  if (name != loopback_trunk) {
    const class trunk* known = find_srv_trunk(name);
    if (!known) return;
    request_timeout = known->request_timeout;
    public_address = known->public_address;
    icid_value = known->icid_value;
    orig_ioi = known->first_domain;
    if (known->rfc_rtp) symmetric_rtp = false;
    hangup_tone_detection = known->analog_trunk;
    dtmf_to_rfc4733 = known->dtmf;
  }
  if (public_address.address.empty()) {
    set_contact_uri();
    return;
  }
  contact_uri = uri();
  contact_uri.set_scheme(str("sip"));
  contact_uri.set_host(ip_to_text(public_address.address, 0));
  contact_uri.set_port(public_address.port);
  contact_uri.set_param(str("transport"), str("udp"));
}

void sip_leg::set_contact_uri() {
  if (!local_socket.empty()) {
    str text = sip_socket_uri(local_socket);
    if (!text.empty()) {
      contact_uri = uri(text);
      return;
    }
  }
  contact_uri = uri();
  contact_uri.set_scheme(str("sip"));
  contact_uri.set_host(str("{x-pre-adr}"));
  contact_uri.set_port(str("{x-pre-port}"));
  contact_uri.set_param(str("transport"), str("{x-pre-trans}"));
}

void sip_leg::set_contact(sip_packet& message, const str& user) {
  message.contacts.clear();
  if (message.request && message.method == str("CANCEL")) return;
  uri contact = contact_uri;
  contact.set_user(user);
  message.contacts.push_back(name_addr(contact));
}

str sip_leg::contact_user(const sip_packet& message) const {
  int at = auth_user.find(str("@"));
  if (!auth_user.empty() && (at < 0 || at + 1 >= auth_user.length()))
    return auth_user;
  return message.request ? message.from.get_uri().user()
                         : message.to.get_uri().user();
}
