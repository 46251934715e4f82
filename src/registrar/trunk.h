// The SIP trunks of the server core, kept in srvtrunks under their names
// (the application uses the decimal row number of its trunks table). Here
// are the trunk fields a call leg reads when it is attached to a trunk; the
// registration cycle adds the rest.
//
// Everything here runs under srv_run_mutex.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/ip_port.h"
#include "foundation/str.h"

struct digest_answer;

class trunk {
 public:
  str name;              // key in srvtrunks
  str trunk_name;        // label in log lines
  str icid_value;        // P-Charging-Vector icid-value of calls over the trunk
  str first_domain;      // first word of the trunk's domain list
  bool ring180 = false;  // answer provisional states with a plain 180
  bool rfc_rtp = false;  // no symmetric RTP on calls over the trunk
  bool analog_trunk = false;    // detect hang-up tones on calls over it
  bool dtmf = false;            // turn in-band digits into RFC 4733 events
  int32_t request_timeout = 0;  // ms handed to each request; 0 default
  ip_port public_address;       // the system's address as STUN saw it
};

// Trunks by name.
extern std::map<str, trunk> srvtrunks;

// The trunk of that name; null when there is none.
trunk* find_srv_trunk(const str& name);

// The client digest state of the trunk whose REGISTERs use the Call-ID,
// which a client transaction's answer to a challenge fills; null when there
// is none.
digest_answer* trunk_digest_answer(const str& call_id);
