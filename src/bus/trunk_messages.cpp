/*
 * Turns trunk settings, commands and status reports into bus messages. The setup, delete and
 * reregister messages go to the server core, the status goes to the application. put_values fills
 * the writer both for the posted SetupTrunk and for the bare element, so the two cannot drift
 * apart.
 */
#include "bus/trunk_messages.h"

#include "bus/messages/trunk.h"

namespace {

using m = setup_trunk_message;

// Children are written in the order of this chain, which follows the fields of setup_trunk_values;
// a new setting needs a field there and a put here. No value is tested for emptiness at this
// point, so leaving out an empty child is decided by the message's definition and the writer.
void put_values(bus_writer<m>& w, const setup_trunk_values& v) {
  w.put(m::name_, v.name)
      .put(m::trunk_name, v.trunk_name)
      .put(m::display_name, v.display_name)
      .put(m::account, v.account)
      .put(m::registrar, v.registrar)
      .put(m::username, v.username)
      .put(m::password, v.password)
      .put(m::outbound_proxy, v.outbound_proxy)
      .put(m::expires, v.expires)
      .put(m::keepalive, v.keepalive)
      .put(m::request_timeout, v.request_timeout)
      .put(m::rfc_rtp, v.rfc_rtp)
      .put(m::analog_trunk, v.analog_trunk)
      .put(m::dtmf, v.dtmf)
      .put(m::use_uuid, v.use_uuid)
      .put(m::uuid, v.uuid)
      .put(m::direction, v.direction)
      .put(m::ring180, v.ring180)
      .put(m::proxy_require, v.proxy_require)
      .put(m::domains, v.domains)
      .put(m::icid_value, v.icid_value)
      .put(m::did, v.did)
      .put(m::area_code, v.area_code)
      .put(m::country_code, v.country_code)
      .put(m::stun, v.stun);
}

}  // namespace

void send_setup_trunk(const setup_trunk_values& v) {
  bus_writer<m> w;
  put_values(w, v);
  w.send_to_srv();
}

str setup_trunk_element(const setup_trunk_values& v) {
  bus_writer<m> w;
  put_values(w, v);
  return w.element();
}

void send_delete_trunk(const str& name) {
  bus_writer<delete_trunk_message> w;
  w.put(delete_trunk_message::name_, name);
  w.send_to_srv();
}

void send_reregister_trunk(const str& name) {
  bus_writer<reregister_trunk_message> w;
  w.put(reregister_trunk_message::name_, name);
  w.send_to_srv();
}

void soap_trunk_status(const str& trunk, const str& message, const str& minor) {
  using t = trunk_status_message;
  bus_writer<t> w;
  w.put(t::trunk, trunk).put(t::message, message).put(t::minor, minor);
  w.send_to_ctrl();
}
