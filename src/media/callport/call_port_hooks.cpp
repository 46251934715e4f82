#include "media/callport/call_port_hooks.h"

#include "media/callport/call_port.h"
#include "transport/dispatch_hooks.h"

int call_port_allocate_key(const str& key) {
  return call_port_allocate_unproven(key);
}

void call_port_fill_dispatch_hooks(dispatch_hook_table& table) {
  table.call_port_find = call_port_find_key;
  table.call_port_allocate = call_port_allocate_key;
  table.call_port_setup_incoming = call_port_setup_incoming;
  table.call_port_receive_request = call_port_receive_request;
  table.call_port_receive_response = call_port_receive_response;
  table.call_port_release_wanted = call_port_release_wanted;
  table.call_port_free = call_port_free;
  table.call_port_digest_answer = call_port_digest_answer;
}
