#include "transport/response_repetition.h"

#include <deque>
#include <utility>

#include "foundation/constants.h"
#include "foundation/log.h"
#include "sip/methods.h"
#include "sip/transport_name.h"
#include "transport/pending_packet.h"
#include "transport/transaction_timers.h"

std::map<str, std::unique_ptr<response_repetition>> response_repetitions;

namespace {

// Keys and serials of the error finals being re-sent, oldest first.
std::deque<std::pair<str, uint64_t>> error_final_order;
uint64_t next_serial = 1;

bool still_running(const std::pair<str, uint64_t>& entry) {
  auto it = response_repetitions.find(entry.first);
  return it != response_repetitions.end() && it->second->serial == entry.second;
}

// Drops the oldest error finals beyond the limit; entries that ended on
// their own or were replaced leave the front as they are met.
void trim_error_finals() {
  while (static_cast<int>(error_final_order.size()) >
         error_final_repetition_limit) {
    if (still_running(error_final_order.front()))
      response_repetitions.erase(error_final_order.front().first);
    error_final_order.pop_front();
  }
  while (!error_final_order.empty() &&
         !still_running(error_final_order.front()))
    error_final_order.pop_front();
}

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
  auto it = response_repetitions.find(key);
  if (it == response_repetitions.end()) return;
  // A refusal that is never acknowledged is common (scanners, gone
  // callers): it is logged less readily than a lost answer.
  int level = it->second->error_final ? 7 : 5;
  if (log_enabled(log_sip, level))
    log_write(log_sip, level,
              str::format("No acknowledgement for response %s", &key),
              str::null);
  response_repetitions.erase(it);
}

}  // namespace

bool response_needs_repetition(const sip_packet& response) {
  if (response.request) return false;
  if (response.code >= 200 && response.code < 700)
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
  if (!response_needs_repetition(response) ||
      destination.transport != transport_udp)
    return;
  str key =
      repetition_key(response.call_id, response.cseq, response.cseq_method);
  auto r = std::make_unique<response_repetition>();
  r->bytes = bytes;
  r->socket_key = socket_key;
  r->destination = destination;
  r->final = response.code >= 200;
  r->error_final = response.code >= 300;
  r->serial = next_serial++;
  r->interval_ms = next_response_interval_ms(0, r->final);
  r->resend_job.set(sip_thread_queue, ms_to_rtimestamp(r->interval_ms),
                    callback(on_resend, key));
  r->give_up_job.set(sip_thread_queue, ms_to_rtimestamp(timer_64t1_ms),
                     callback(on_give_up, key));
  bool error_final = r->error_final;
  uint64_t serial = r->serial;
  response_repetitions[key] = std::move(r);
  if (!error_final) return;
  error_final_order.emplace_back(key, serial);
  trim_error_finals();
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
  error_final_order.clear();
  dirty_hosts.clear();
}
