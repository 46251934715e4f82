// Which trunk an incoming request comes from, and the digest test of a
// trunk's request. Both run on the thread that received the request under
// srv_run_mutex.
#pragma once

#include "foundation/str.h"

class sip_packet;

// The name of the trunk the request comes from, or empty. The Request-URI's
// "line" parameter naming a trunk wins; otherwise every trunk but those of
// direction "o" is tested, in name order, and the first rule that some
// trunk meets gives the last such trunk:
//   1 address and DID, 2 address and From, 3 address and user,
//   4 address with port and domain, 5 address and domain, 6 address with
//   port, 7 address, 8 domain of a trunk without trusted addresses, for a
//   request from its registrar (the registrar's host when that is an
//   address, or the source of the last 2xx to the trunk's REGISTER).
// Each outcome is logged in category 8 (level 5; none found at level 8).
str find_trunk(const sip_packet& request);

// True when the trunk of that name takes the request by its domain alone
// (rule 8): the request names no line of it and its source is none of the
// trunk's trusted addresses. Such a caller is known only by an address that
// UDP lets anybody forge; call control keeps it from outside numbers.
// False for an unknown trunk and the loopback trunk.
bool trunk_by_domain_only(const str& trunk_name, const sip_packet& request);

// The dispatch entry of a trunk's MESSAGE: the trunk's digest test with its
// user name, password and nonces; true when the request was answered (a
// challenge or a refusal) and must be dropped. An unknown trunk is not
// tested.
bool challenge_trunk_request(const str& trunk_name, sip_packet& request);
