// The server side's re-sends of responses that the peer acknowledges: a
// 2xx to an INVITE until its ACK (RFC 3261 13.3.1.4), an error final (300
// to 699) to an INVITE until its ACK (RFC 3261 17.2.1, timer G, T1 doubling
// up to T2) and a reliable provisional response ("Require: 100rel") until
// its PRACK (RFC 3262 section 3). Everything here runs under srv_run_mutex.
//
// - Only over UDP: a stream carries the response reliably to the peer.
// - All give up after 64*T1 (32 s, timer H for the error finals) without
//   ACK or PRACK.
// - At most error_final_repetition_limit error finals are re-sent at once;
//   beyond that the oldest stops, so a flood of requests that never
//   acknowledge their refusals holds bounded memory.
// - One entry per Call-ID, CSeq number and CSeq method: a 2xx replaces the
//   reliable provisional response of its INVITE; a PRACK stops only a
//   provisional one, an ACK stops either.
#pragma once

#include <map>
#include <memory>

#include "foundation/str.h"
#include "foundation/timeout.h"
#include "sip/sip_packet.h"
#include "transport/destinations.h"

struct response_repetition {
  str bytes;  // as first sent
  str socket_key;
  sip_destination destination;
  bool final = false;        // a final, else a reliable provisional response
  bool error_final = false;  // 300 to 699
  uint64_t serial = 0;       // order of the start, for the error finals' limit
  int64_t interval_ms = 0;
  timeout resend_job;
  timeout give_up_job;
};

// "Call-ID CSeq-number CSeq-method" -> re-sent response.
extern std::map<str, std::unique_ptr<response_repetition>> response_repetitions;

constexpr int error_final_repetition_limit = 4096;

// True for a final response (200 to 699) to an INVITE and for a 101..199
// response with a Require value "100rel".
bool response_needs_repetition(const sip_packet& response);

// Called by the sender after it put the response's bytes on the wire to the
// destination: starts the re-sends when the response needs them and the
// destination is UDP (a 2xx also ends the re-sends of its provisional
// response); otherwise nothing.
void response_repetition_start(const sip_packet& response,
                               const str& socket_key,
                               const sip_destination& destination,
                               const str& bytes);

// Stops the re-sends of the reliable provisional response of the Call-ID,
// CSeq number and method (the PRACK's RAck). A 2xx keeps going.
void stop_message_repetition(const str& call_id, unsigned cseq,
                             const str& method);

// An ACK arrived: stops the re-sends of the response to the INVITE with the
// same Call-ID and CSeq number. True when one was running.
bool response_repetition_ack(const sip_packet& ack);

// Clears the maps of the transaction layer (pending_packets,
// response_repetitions, dirty_hosts): every re-send and time-out stops.
void transaction_layer_reset();
