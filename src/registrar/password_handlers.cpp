#include "bus/message_reader.h"
#include "bus/password_messages.h"
#include "foundation/run_locks.h"
#include "registrar/bindings.h"
#include "registrar/bus_handlers.h"

void soap_set_password(const str& content) {
  assert_locked(srv_run_mutex, "soap_set_password");
  soap_reader r(content);
  auto it = reg_ins.find(r.text("ID"));
  if (it == reg_ins.end()) return;
  it->second.auth.password = r.text("Password");
}
