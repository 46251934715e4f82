// Trunk number styles and trunk addressing: a global number in the dialling
// style of a trunk (trunks.glob), the caller address a trunk is to present,
// the header values and request URI of an outbound trunk call, and SIP URIs
// from dialled texts. Pure functions of their arguments and the tables; they
// run on the application event thread with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"
#include "sip/name_addr.h"
#include "sip/uri.h"

// The number in the style of the trunk (trunks row): "nanpa", "nanpa2",
// "row", "plus", "noplus", or by the country code of the trunk's domain for
// any other text. An empty number or one without "+" is returned unchanged.
str normalise_number(int trunk, const str& number);

// An address header value (display name, URI, parameters) as the trunk is
// to present it for a call of the domain: a user=phone URI restyled; an
// account's address rewritten with the number that remote_party,
// trunk_caller_number (with the emergency flag), the trunk's prefix or the
// default word of remote_party gives, as a user=phone URI at the registrar.
// Unchanged when the trunk's tel is "false" or the user is no account.
str trunk_presented_address(int domain, int trunk, bool emergency,
                            const str& address);

// The header values of an outbound call on a trunk.
struct trunk_request {
  str from;
  str to;
  str identity;        // the registered identity, else the account's address
  str request_uri;     // the To value's URI
  str outbound_proxy;  // a "sip" URI text; empty when the trunk has none
};

// The From, To, identity, request URI and outbound proxy of a call by the
// account (users row) on the trunk (trunks row).
trunk_request trunk_request_uri(int trunk, int account, const name_addr& from,
                                const name_addr& to);

// A text with a non-empty part after "@" as a URI ("sip" when it names no
// sip, sips or tel scheme); any other text as the user part of a sip URI at
// the name of the domain (domains row).
uri make_sip_uri(const str& text, int domain);
