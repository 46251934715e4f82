// libFuzzer target: what a trunk takes from outside. The first byte picks
// the road: a REGISTER response to the trunk's last REGISTER (the rest is
// its header lines: Contact, Expires, Authentication-Info, Supported,
// Min-Expires...), a datagram for the SIP port's STUN hook (the trunk has
// a request out), or the content of a SetupTrunk. Nothing crashes; the
// trunk has at most one refresh job, and none sooner than 1 s but the
// immediate retry after a 423 that raised the asked expiry.
#include <cstdint>
#include <string>

#include "bus/queues.h"
#include "foundation/clock.h"
#include "foundation/ip_address.h"
#include "foundation/run_locks.h"
#include "fuzz_check.h"
#include "registrar/trunk.h"
#include "registrar/trunk_cycle.h"
#include "registrar/trunk_handlers.h"
#include "registrar/trunk_stun.h"
#include "sip/sip_packet.h"
#include "transport/dialog_cseqs.h"
#include "transport/dispatch_hooks.h"

namespace {

sip_packet last_sent;
void keep(sip_packet& p) { last_sent = p; }
bool no_lookup(const str&, int, str&) { return false; }
str same(const str& n) { return n; }
void no_request(const str&, int, const callback&) {}
bool no_send(const str&, const ip_port&, const str&) { return true; }
str socket_for(const ip_port&) { return str("udp:192.0.2.10:5060"); }

void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  dispatch_hooks.send_packet = keep;
  trunk_network =
      trunk_network_links{no_lookup, same, no_request, no_send, socket_for};
  set_trunk_line_key_path(str("trunk_fuzz.key"));
}

// The trunks and their indexes; the line key read once stays.
void forget_trunks() {
  srvtrunks.clear();
  trunk::index_hash.clear();
  trunk::index_callid.clear();
}

void fresh_trunk() {
  forget_trunks();
  dialog_cseqs.clear();
  soap_setup_trunk(
      str("<Name>1</Name><Account>a</Account><Registrar>r.example</Registrar>"
          "<Password>p</Password><Expires>600</Expires>"
          "<Stun>198.51.100.1</Stun>"));
}

// The job's due time against the clock read before the pieces that may
// have armed it: the server sets due = its now + the delay, so a delay of
// 1 s or more gives due - before >= 1 s however late this check runs.
void check_refresh(const trunk& t, bool immediate_allowed, rtimestamp before) {
  int armed = 0;
  rtimestamp due_at;
  timeout_lock.lock();
  for (auto& [due, e] : sip_thread_queue.entries)
    if (e.job == &t.refresh_job) {
      ++armed;
      due_at = due;
    }
  timeout_lock.unlock();
  fuzz_check(armed <= 1, "at most one refresh job");
  if (armed && !immediate_allowed)
    fuzz_check(due_at - before >= rtimestamp::from_s(1),
               "no refresh sooner than 1 s");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  set_up();
  srv_run_mutex.lock();
  fresh_trunk();
  str rest(data + 1, int(size - 1));
  trunk* t = find_srv_trunk(str("1"));
  switch (data[0] % 3) {
    case 0: {
      t->stun_job.clear();
      t->discover_proxy();  // the REGISTER goes out
      std::string head = "SIP/2.0 ";
      head.append(reinterpret_cast<const char*>(data + 1), size - 1);
      std::string text = head;
      sip_packet r;
      r.parse(str(text.c_str(), int(text.size())));
      r.call_id = last_sent.call_id;
      r.cseq_method = str("REGISTER");
      r.local_socket = str("udp:192.0.2.10:5060");
      r.source.address = ip_from_text(str("203.0.113.2"));
      r.source.port = 5060;
      r.transport = 1;
      rtimestamp before = rtimestamp::now();
      trunk_register_response(r);
      check_refresh(*t, r.code == 423, before);
      trunk_register_response(r);
      check_refresh(*t, r.code == 423, before);
      break;
    }
    case 1: {
      str d = rest;
      // Half the inputs carry the trunk's transaction id.
      if (d.length() >= 20 && (d[0] & 1)) {
        d = d.left(4) + t->stun_request.substr(4, 16) + d.substr(20);
      }
      ip_port source;
      trunk_stun_hook(d, source);
      break;
    }
    default: {
      rtimestamp before = rtimestamp::now();
      soap_setup_trunk(rest);
      for (auto& [name, k] : srvtrunks) check_refresh(k, false, before);
      break;
    }
  }
  forget_trunks();
  dialog_cseqs.clear();
  srv_run_mutex.unlock();
  // The trunk status messages for the application: no application thread
  // drains them here, so each run would add its own.
  ctrl_queue_mutex.lock();
  ctrl_queue.clear();
  ctrl_queue_mutex.unlock();
  return 0;
}
