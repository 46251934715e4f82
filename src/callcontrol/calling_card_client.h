// The calling-card server's replies: the parsed reply and the completion
// function of the login, credit and charge-record requests. ctrl_run_mutex
// held (application event thread) unless said otherwise.
#pragma once

#include "foundation/str.h"

// What a calling-card reply says. kind: 1 "CallingCardLogin", 2
// "CallingCardCredit", 0 anything else (the last element of the Body
// decides).
struct calling_card_reply_values {
  int kind = 0;
  str call_id, found, credit, pin, from, duration, destination;
};
constexpr int card_reply_other = 0;
constexpr int card_reply_login = 1;
constexpr int card_reply_credit = 2;

// Parses a reply body: a root of the local name "Envelope" whose child
// "Body" (local names; both, and the field names, without regard to case)
// holds the reply elements, named exactly. Fields of every login and credit
// element count, the last of a name winning. Pure; any thread.
calling_card_reply_values calling_card_reply_parse(const str& body);

// The body with the content of every element of the local name "PIN"
// replaced by "****" (for the log). Pure; any thread.
str calling_card_mask_pins(const str& body);

// Whether a From given by the server may replace the calling leg's: an
// address with a sip, sips or tel URI, without CR, LF or NUL. Pure.
bool calling_card_from_usable(const str& from);

// Completion of the three requests (the HTTP client's signature): acts on
// the call named by the tag only while it is an "extcall" call in
// "wait_server".
void calling_card_reply(const str& tag, const str& address, const str& path,
                        int status, const str& body, const str& content_type);
