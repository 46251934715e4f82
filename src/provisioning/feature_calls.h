// What provisioning needs of the libraries beside and above it (the
// service flags and queues of features, the web's dictionary), set at
// start-up (register_web, register_process). The defaults: no flag set, no
// queue update, the item itself as its translation. Every member is set (never
// null); called with ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

struct provisioning_entries {
  // The state text of a service-flag account ("true", "false", empty).
  str (*service_flag_state)(int account);
  // Reports a changed queue state; may refresh the queue's dialog state.
  void (*acd_queue_update)(int queue);
  // The dictionary entry of the item in the section for the language.
  str (*translate)(const str& section, const str& item, const str& language);
};

extern provisioning_entries provisioning_calls;
provisioning_entries default_provisioning_entries();
