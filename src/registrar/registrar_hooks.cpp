#include "registrar/registrar_hooks.h"

#include "registrar/bindings.h"
#include "registrar/register.h"
#include "registrar/requests.h"
#include "registrar/trunk.h"
#include "transport/dispatch_hooks.h"

void registrar_fill_dispatch_hooks(dispatch_hook_table& table) {
  table.registration_exists = registration_exists;
  table.authenticated_by_transport = authenticated_by_transport;
  table.receive_register = receive_register_request;
  table.remove_all_bindings = remove_all_bindings;
  table.receive_tapi_notify = receive_tapi_notify;
  table.registration_of_request = registration_of_request;
  table.remove_registration = remove_registration;
  table.trunk_digest_answer = trunk_digest_answer;
}
