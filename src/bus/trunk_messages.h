// Builders of the trunk messages between the application's trunks table
// and the server core's trunks (the core's handlers are the registrar's,
// registrar/trunk_handlers.h; the application's is on_trunk_status,
// webadmin/trunks.h). A trunk is named by the decimal text of its row
// number on both sides. Every builder only posts; any thread.
#pragma once

#include "foundation/str.h"

// The values of one SetupTrunk, in the order written.
struct setup_trunk_values {
  str name;  // row number
  str trunk_name;
  str display_name;
  str account;  // empty for a gateway
  str registrar;
  str username;
  str password;
  str outbound_proxy;
  str expires;
  str keepalive;
  str request_timeout;
  str rfc_rtp;
  str analog_trunk;
  str dtmf;
  str use_uuid;
  str uuid;
  str direction;      // left out when empty
  str ring180;        // left out when empty
  str proxy_require;  // left out when empty
  str domains;        // blank-separated
  str icid_value;
  str did;  // blank-separated
  str area_code;
  str country_code;
  str stun;  // left out when empty
};

// Posts SetupTrunk to the core with every child escaped.
void send_setup_trunk(const setup_trunk_values& v);
// The SetupTrunk element alone, as send_setup_trunk posts it (tests).
str setup_trunk_element(const setup_trunk_values& v);
// Posts DeleteTrunk or ReregisterTrunk with the Name.
void send_delete_trunk(const str& name);
void send_reregister_trunk(const str& name);
// Posts TrunkStatus to the application: the trunk's name, the status text
// ("code reason") and the minor text (left out when empty).
void soap_trunk_status(const str& trunk, const str& message, const str& minor);
