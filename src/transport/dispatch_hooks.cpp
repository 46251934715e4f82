#include "transport/dispatch_hooks.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/sip_packet.h"
#include "sip/status_codes.h"
#include "transport/dispatch.h"
#include "transport/send_packet.h"
#include "transport/sip_ports.h"

namespace neutral_dispatch {

void send_packet(sip_packet&) {
  if (log_enabled(log_sip, 3))
    log_write(log_sip, 3, str("No transport to send a message: dropped"),
              str::null);
}
bool socket_send(const str&, const ip_port&, const str&) { return false; }
int call_port_find(const str&) { return -1; }
int call_port_allocate(const str&) { return -1; }
void call_port_setup_incoming(int, const sip_packet&, const str&, const str&) {}
void call_port_receive_request(int, sip_packet&) {}
void call_port_receive_response(int, sip_packet&) {}
bool call_port_release_wanted(int, const sip_packet&) { return false; }
void call_port_free(int) {}
digest_answer* call_port_digest_answer(int) { return nullptr; }
bool registration_exists(const str&) { return false; }
bool authenticated_by_transport(const sip_packet&) { return false; }
void receive_register(sip_packet& request, const str&) {
  answer_request(request, sip_not_implemented, c_not_supported);
}
void remove_all_bindings(sip_packet& request) {
  answer_request(request, sip_not_implemented, c_not_supported);
}
bool receive_tapi_notify(sip_packet&) { return false; }
void handle_publish(sip_packet& request) {
  answer_request(request, sip_not_implemented, c_not_supported);
}
str find_trunk(const sip_packet&) { return str::null; }
bool challenge_with_credentials(const str&, sip_packet&) { return false; }
str registration_of_request(const sip_packet&) { return str::null; }
void remove_registration(const str&) {}
bool trunk_register_response(sip_packet&) { return false; }
digest_answer* trunk_digest_answer(const str&) { return nullptr; }
bool soap_message(const str&, const str&, const str&, const str&, const str&,
                  const str&) {
  return false;
}
void soap_admin_email(const str&, const str&, const str&) {}
bool handle_pnp(sip_packet&, const str&, const ip_port&) { return false; }
int cpu_load_percent() { return 0; }
int application_backlog() { return 0; }

}  // namespace neutral_dispatch

dispatch_hook_table default_dispatch_hooks() {
  dispatch_hook_table h;
  h.send_packet = send_packet;
  h.socket_send = sip_socket_send;
  return h;
}

dispatch_hook_table dispatch_hooks = default_dispatch_hooks();
