// libFuzzer target: element contents into the handlers of the in-dialog
// request, password and presence messages on both halves. The input's
// first byte picks the handler, the rest is the content. One binding
// ("r1") and two extensions exist; the core sends a request only to that
// binding and only when the content names it, the application posts at
// most one command per message, and nothing crashes.
#include <cstdint>
#include <string>

#include "bus/in_dialog_messages.h"
#include "bus/queues.h"
#include "callcontrol/presence_messages.h"
#include "callcontrol/system_messages.h"
#include "config/schema.h"
#include "config/settings.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "registrar/bindings.h"
#include "registrar/publish.h"
#include "transport/dispatch_hooks.h"
#include "webadmin/sip_messages.h"

namespace {

int sent = 0;
void capture(sip_packet&) { ++sent; }

// The tables live in the run's working folder (a scratch folder).
void setup() {
  settings_assign_defaults();
  config_tables_setup();
  int d = domains.new_row(false);
  domains.set(d, col_name, str("h"), false, false);
  int a = domain_alias.new_row(false);
  domain_alias.set(a, col_domain, str(d, 1), false, false);
  domain_alias.set(a, col_name, str("h"), false, false);
  for (int i = 0; i < 2; ++i) {
    int e = extensions.new_row(false);
    int u = users.new_row(false);
    users.set(u, col_type, str("extensions"), false, false);
    users.set(u, col_domain, str(d, 1), false, false);
    users.set(u, col_id, str(e, 1), false, false);
    int ua = user_alias.new_row(false);
    users.set(u, col_alias, str(ua, 1), false, false);
    user_alias.set(ua, col_user, str(u, 1), false, false);
    user_alias.set(ua, col_domain, str(d, 1), false, false);
    user_alias.set(ua, col_name, str(i == 0 ? "201" : "202"), false, false);
    int r = registrations.new_row(false);
    registrations.set(r, col_callid, str(i == 0 ? "r1" : "r2"), false, false);
    registrations.set(r, col_fuser, str(u, 1), false, false);
    registrations.set(r, col_tuser, str(u, 1), false, false);
    registrations.set(r, col_contact, str("sip:x@10.0.0.9"), false, false);
  }
  dispatch_hooks.send_packet = capture;
}

void binding() {
  reg_in& b = reg_ins[str("r1")];
  b.call_id = "r1";
  b.from = name_addr(str("<sip:201@h>;tag=a"));
  b.to = name_addr(str("<sip:201@h>;tag=b"));
  b.route_set = {name_addr(str("<sip:201@10.0.0.9:5060>"))};
  b.transport = 1;
}

int posted() {
  int n = 0;
  srv_queue_mutex.lock();
  for (const str& t : srv_queue) {
    std::string s = fuzz_text(t);
    for (size_t at = 0; (at = s.find("<qmx:", at)) != std::string::npos; ++at)
      ++n;
  }
  srv_queue.clear();
  srv_queue_mutex.unlock();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = (setup(), true);
  (void)once;
  if (size == 0) return 0;
  str content(data + 1, int(size - 1));
  bool names_r1 = fuzz_text(content).find("r1") != std::string::npos;
  sent = 0;
  srv_run_mutex.lock();
  binding();
  switch (data[0] % 8) {
    case 0: soap_send_message(content); break;
    case 1: soap_send_refer(content); break;
    case 2: soap_send_notify(content); break;
    case 3: soap_send_password(content); break;
  }
  fuzz_check(sent <= 1, "one binding gets one request");
  fuzz_check(sent == 0 || names_r1, "only a binding the content names");
  reg_ins.clear();
  publishers.clear();
  srv_run_mutex.unlock();
  ctrl_run_mutex.lock();
  switch (data[0] % 8) {
    case 4: on_message(content); break;
    case 5: on_publish_presence(content); break;
    case 6: on_request_password(content); break;
    case 7: on_admin_email(content); break;
  }
  fuzz_check(posted() <= 1, "at most one command per message");
  ctrl_run_mutex.unlock();
  ctrl_queue_mutex.lock();
  ctrl_queue.clear();
  ctrl_queue_mutex.unlock();
  return 0;
}
