// What a call leg remembers of the answers it sent and received, beyond the
// dialog fields of call_port: the reliable provisional responses it sends
// (RSeq), the one final response per received INVITE, the PRACKed and the
// connecting responses it received, and the open REFER subscription.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"
#include "sip/sip_packet.h"

// A reliable provisional response that the leg received and PRACKed.
struct prack_record {
  str tag;  // To tag
  unsigned cseq = 0;
  uint32_t rseq = 0;
  int code = 0;
};

struct leg_answers {
  // ---- requests received
  // The leg answered a BYE: the dispatch may free the port.
  bool bye_answered = false;
  // A REFER was accepted and its subscription is still open (the final
  // NOTIFY not sent).
  bool refer_pending = false;

  // ---- reliable provisional responses sent (RFC 3262 section 3)
  unsigned rseq_cseq = 0;     // CSeq number of the INVITE the numbers serve
  bool rseq_started = false;  // rseq_next is drawn for that INVITE
  uint32_t rseq_next = 0;     // number of the next reliable provisional
  uint32_t rseq_open = 0;     // the unacknowledged one; 0 when none
  sip_packet held;            // a newer one waiting for the PRACK; empty: none

  // ---- final responses sent
  bool final_sent = false;  // a final response went to the INVITE of ...
  unsigned final_cseq = 0;  // ... this CSeq number

  // ---- responses received
  std::vector<prack_record> pracked;  // reliable provisionals PRACKed
  bool connected = false;             // a 2xx connected the leg: ...
  str connected_tag;                  // ... its To tag
  unsigned connected_cseq = 0;        // ... and CSeq number
};
