#include "bus/messages/registration.h"
#include "bus/password_messages.h"
#include "foundation/run_locks.h"
#include "registrar/bindings.h"
#include "registrar/bus_handlers.h"

void soap_set_password(const str& content) {
  assert_locked(srv_run_mutex, "soap_set_password");
  using m = set_password_message;
  bus_reader<m> r(content);
  auto it = reg_ins.find(r.text(m::id));
  if (it == reg_ins.end()) return;
  it->second.auth.password = r.text(m::password);
}
