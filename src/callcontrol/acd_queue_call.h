// One call of an agent queue as the queue's status and its routing server
// see it.
#pragma once

#include "foundation/str.h"

struct acd_queue_call {
  str id;    // the call's Call-ID
  str from;  // its From and To header texts
  str to;
  str state;       // ivr_state: "init", "waiting", "next", "ringing", ...
  str extension;   // alias@domain of the account in extension, else empty
  int waited = 0;  // whole seconds since the call entered the queue
  str agent;       // primary alias of the agent who answered, else empty
};
