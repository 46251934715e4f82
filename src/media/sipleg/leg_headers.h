// Header texts a call leg writes into its INVITEs, re-INVITEs, UPDATEs and
// answers, and small helpers shared by the leg's request and response code.
#pragma once

#include "foundation/str.h"
#include "sip/sdp.h"
#include "sip/sip_packet.h"

extern const str leg_supported;     // "100rel, replaces, norefersub"
extern const str leg_allow_events;  // "refer"
extern const str leg_allow;   // "INVITE, ACK, CANCEL, BYE, REFER, PRACK, ..."
extern const str leg_accept;  // "application/sdp"

// The setting app_user_agent followed by "/" and the version.
str leg_user_agent();

// Appends Supported, Allow-Events, Allow, Accept and User-Agent, in this
// order.
void add_leg_capabilities(sip_packet& message);

// The Call-Info value of a leg's picture: "<%s>;purpose=icon".
str picture_call_info(const str& picture);

// True when an audio or other media description holds an a=crypto line:
// the message that carries it asks for its keys to be written (the
// transport drops them off TLS).
bool sdp_has_crypto(const sdp& description);

// Forgets the cached log_sip_routing setting (tests).
void call_port_routing_log_reset_for_test();
