#include "transport/response_repetition.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/methods.h"
#include "transport/pending_packet.h"
#include "transport/transaction_timers.h"

std::map<str, std::unique_ptr<response_repetition>> response_repetitions;

namespace {

str repetition_key(const str& call_id, unsigned cseq, const str& method) {
  return call_id + " " + str(cseq, 0) + " " + method;
}

void on_resend(const str& key) {
  auto it = response_repetitions.find(key);
  if (it == response_repetitions.end()) return;
  response_repetition& r = *it->second;
  transaction_hooks.send(r.socket_key, r.destination, r.bytes);
  r.interval_ms = next_response_interval_ms(r.interval_ms, r.final);
  r.resend_job.set(sip_thread_queue, ms_to_rtimestamp(r.interval_ms),
                   callback(on_resend, key));
}

void on_give_up(const str& key) {
  if (log_enabled(1, 5))
    log_write(1, 5, str::format("No acknowledgement for response %s", &key),
              str::null);
  response_repetitions.erase(key);
}

}  // namespace

bool response_needs_repetition(const sip_packet& response) {
  if (response.request) return false;
  if (response.code >= 200 && response.code < 300)
    return response.cseq_method == m_invite;
  if (response.code <= 100 || response.code >= 200) return false;
  for (const str& v : response.get_header_values(c_require, str::null, true))
    if (v.equals_nocase(c_100rel)) return true;
  return false;
}

void response_repetition_start(const sip_packet& response,
                               const str& socket_key,
                               const sip_destination& destination,
                               const str& bytes) {
  if (!response_needs_repetition(response) || destination.transport != 1)
    return;
  str key =
      repetition_key(response.call_id, response.cseq, response.cseq_method);
  auto r = std::make_unique<response_repetition>();
  r->bytes = bytes;
  r->socket_key = socket_key;
  r->destination = destination;
  r->final = response.code >= 200;
  r->interval_ms = next_response_interval_ms(0, r->final);
  r->resend_job.set(sip_thread_queue, ms_to_rtimestamp(r->interval_ms),
                    callback(on_resend, key));
  r->give_up_job.set(sip_thread_queue, ms_to_rtimestamp(timer_64t1_ms),
                     callback(on_give_up, key));
  response_repetitions[key] = std::move(r);
}

void stop_message_repetition(const str& call_id, unsigned cseq,
                             const str& method) {
  auto it = response_repetitions.find(repetition_key(call_id, cseq, method));
  if (it != response_repetitions.end() && !it->second->final)
    response_repetitions.erase(it);
}

bool response_repetition_ack(const sip_packet& ack) {
  return response_repetitions.erase(
             repetition_key(ack.call_id, ack.cseq, m_invite)) > 0;
}

void transaction_layer_reset() {
  pending_packets.clear();
  response_repetitions.clear();
  dirty_hosts.clear();
}
