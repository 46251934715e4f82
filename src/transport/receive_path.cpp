#include "transport/receive_path.h"

#include "foundation/ip_address.h"
#include "foundation/log.h"
#include "foundation/message_text.h"
#include "sip/methods.h"
#include "sip/sip_packet.h"
#include "sip/status_codes.h"
#include "transport/access_list.h"
#include "transport/destinations.h"
#include "transport/dispatch.h"
#include "transport/dispatch_hooks.h"
#include "transport/drop_log.h"
#include "transport/pending_packet.h"
#include "transport/received_packets.h"
#include "transport/response_repetition.h"
#include "transport/sip_trace.h"
#include "transport/via.h"

std::atomic<int> sip_receive{0};

namespace {

const str sip_version("SIP/2.0");

// Whether the request line of a request ends in the version "SIP/2.0"
// (without case). The last word counts, so a Request-URI with blanks in it
// (RFC 4475 "lwsruri") is a bad request, not a bad version.
bool request_version_supported(const str& text) {
  str line = trim(text.substr(blank_prefix_length(text)).line(0), str::lws);
  int last = line.length();
  while (last > 0 && line[last - 1] != ' ') --last;
  return line.substr(last).equals_nocase(sip_version);
}

// The message and the parser's reason come from outside: both escaped and
// cut, and each source gets a bounded number of such lines.
void log_drop(const char* what, const ip_port& source, const str& why,
              const str& text) {
  if (!log_enabled(log_sip, 5)) return;
  drop_log_verdict verdict = drop_log_check(source.address);
  if (verdict == drop_log_silent) return;
  str from = ip_port_to_text(source);
  if (verdict == drop_log_announce) {
    log_write(log_sip, 5,
              str::format("Dropping more messages from %s: not logged for "
                          "up to %d s",
                          &from, drop_log_window_s),
              str::null);
    return;
  }
  str reason = log_escape(why, log_outside_text_bytes);
  log_write(log_sip, 5,
            str::format("Dropping %S from %s: %s", what, &from, &reason),
            log_escape(text, log_outside_text_bytes));
}

}  // namespace

receive_outcome sip_receive_message(const str& text, int transport,
                                    const ip_port& source,
                                    const str& local_socket, bool loopback) {
  if (blank_prefix_length(text) == text.length()) return receive_ignored;
  if (!loopback && !access_list::check(source)) {
    if (log_enabled(log_general, 8)) {
      str address = ip_to_text(source.address, 0);
      log_write(log_general, 8,
                str::format("Rejecting blacklisted IP address %s", &address),
                str::null);
    }
    return receive_refused;
  }
  sip_packet m;
  str error;
  sip_parse_result parsed = m.parse(text, &error);
  if (parsed == sip_parse_drop) {
    log_drop("unreadable SIP message", source, error, text);
    return receive_dropped;
  }
  m.source = source;
  m.transport = transport;
  m.local_socket = local_socket;
  m.from_loopback = loopback;
  // The source answers: it is no longer marked unreachable.
  sip_destination from;
  from.transport = transport;
  from.address = source;
  dirty_hosts_clear(from);
  if (parsed == sip_parse_bad) {
    if (!m.request) {
      log_drop("malformed SIP response", source, error, text);
      return receive_dropped;
    }
    log_drop("malformed SIP request", source, error, text);
    if (m.method == m_ack) return receive_dropped;
    via_stamp(m);
    if (request_version_supported(text))
      answer_request(m, sip_bad_request, c_bad_request);
    else
      answer_request(m, sip_version_not_supported,
                     sip_reason(sip_version_not_supported));
    return receive_answered;
  }
  ++sip_receive;
  sip_trace(m, text, false, transport, source);
  if (!m.request) {
    if (message_repetition(m)) return receive_response;
    travel_backward(m);
    return receive_response;
  }
  const received_packet* earlier = received_packets_check(m);
  if (earlier) {
    if (!earlier->response.empty())
      dispatch_hooks.socket_send(earlier->local_socket, earlier->destination,
                                 earlier->response);
    return receive_repeated;
  }
  if (m.method == m_ack) response_repetition_ack(m);
  via_stamp(m);
  if (refused_for_overload(m) || refused_while_stopping(m))
    return receive_overloaded;
  travel_forward(m);
  return receive_request;
}
