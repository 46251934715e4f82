/*
 * Stores registrar and trunk functions in the hook tables of the transport layer, so that SIP
 * dispatch reaches them through pointers.
 */
#include "registrar/registrar_hooks.h"

#include "registrar/bindings.h"
#include "registrar/publish.h"
#include "registrar/register.h"
#include "registrar/requests.h"
#include "registrar/trunk.h"
#include "registrar/trunk_cycle.h"
#include "registrar/trunk_identify.h"
#include "registrar/trunk_stun.h"
#include "transport/dispatch_hooks.h"
#include "transport/pending_packet.h"
#include "transport/sip_network.h"

// Plain assignments: an entry not named here keeps the value it had, and a second call writes the
// same pointers again.
void registrar_fill_dispatch_hooks(dispatch_hook_table& table) {
  table.registration_exists = registration_exists;
  table.authenticated_by_transport = authenticated_by_transport;
  table.receive_register = receive_register_request;
  table.remove_all_bindings = remove_all_bindings;
  table.receive_tapi_notify = receive_tapi_notify;
  table.registration_of_request = registration_of_request;
  table.remove_registration = remove_registration;
  table.trunk_digest_answer = trunk_digest_answer;
  table.find_trunk = find_trunk;
  table.challenge_with_credentials = challenge_trunk_request;
  table.trunk_register_response = trunk_register_response;
  table.handle_publish = handle_publish;
}

// These stores take no lock, so they have to be finished before a SIP thread can read the hooks.
void registrar_set_transport_hooks() {
  transaction_hooks.add_to_trusted = add_to_trusted;
  transaction_hooks.finish_trusted_address = finish_trusted_address;
  sip_port_stun_hook = trunk_stun_hook;
}
