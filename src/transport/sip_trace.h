// The trace of sent and received SIP messages to the log.
//
// Every traced message goes to category 1 at the level of setting log_sip_level
// (9), titled "Send to " or "Received from " with the transport, address and
// port, the message text as the extra block. REGISTER is traced when
// log_sip_register (4) is "true"; SUBSCRIBE, NOTIFY and PUBLISH when
// log_sip_subnot (5); OPTIONS when log_sip_options (6); every other method when
// log_sip_dialog (7); and any message whose From, To or Request-URI user
// matches a word of log_sip_watchlist (8, words separated by blanks or commas,
// wildcard patterns). A response counts as the method of its CSeq.
#pragma once

#include "foundation/ip_port.h"
#include "foundation/str.h"
#include "sip/sip_packet.h"

// True when the switches ask for a trace of this message (the log filter of
// category 1 is not consulted).
bool sip_trace_wanted(const sip_packet& m);

// Traces one message: text is what went out or came in, peer the other end,
// transport its code. Nothing happens when the log would drop it.
void sip_trace(const sip_packet& m, const str& text, bool sent, int transport,
               const ip_port& peer);

// The text that the setting ip_replacement_list (64) maps an address text
// to: a list of pairs separated by blanks, each an IPv4 address text, "/"
// and the replacement; else the text unchanged. The list is read once.
str sip_ip_address_text(const str& address);
