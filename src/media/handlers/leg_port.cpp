#include "media/handlers/leg_port.h"

#include "media/callport/call_port.h"

int leg_port(const str& key) {
  return call_port_find(call_key_callid(key), call_key_tag(key));
}
