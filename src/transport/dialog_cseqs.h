// The CSeq counters of the Call-IDs that the core sends requests under, and
// what a later CANCEL or ACK of the same Call-ID needs of its INVITE: number,
// branch and destination. Everything here runs under srv_run_mutex.
//
// - A first number is drawn from the kernel's generator (secret_random32)
//   and lies in 0..32767: a peer must not guess it.
// - A request whose Call-ID has no entry gets one on the fly, as
//   dialog_cseqs_set would make it.
// - An ACK or CANCEL without a recorded INVITE keeps the number it carries.
#pragma once

#include <map>

#include "foundation/ip_port.h"
#include "foundation/str.h"

struct dialog_cseq {
  unsigned next = 0;         // number of the next new request
  bool has_invite = false;   // an INVITE was sent under this Call-ID
  unsigned invite_cseq = 0;  // its number
  str invite_branch;         // branch of its current attempt
  int invite_transport = 0;  // and where that attempt went
  ip_port invite_destination;
  str invite_socket;
  int invite_final = 0;  // final code its transaction ended with, 0: none
};

// Call-ID -> counter.
extern std::map<str, dialog_cseq> dialog_cseqs;

// When the Call-ID has no entry yet, creates one whose first number lies in
// 0..32767; otherwise nothing.
void dialog_cseqs_set(const str& call_id);
// Forgets the entry of the Call-ID (nothing when there is none).
void dialog_cseqs_erase(const str& call_id);
// The entry of the Call-ID, created when missing. The reference stays valid
// until the entry is erased.
dialog_cseq& dialog_cseqs_entry(const str& call_id);

// The CSeq number for a new request of the method under the Call-ID: an ACK
// or CANCEL reuses the number of the Call-ID's INVITE (current_number when no
// INVITE was recorded); every other request takes the next number, and an
// INVITE records it (its branch and destination are recorded when sent).
unsigned dialog_cseqs_number(const str& call_id, const str& method,
                             unsigned current_number);
