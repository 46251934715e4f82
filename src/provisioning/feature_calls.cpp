/*
 * Sets up provisioning_calls with stand-alone defaults, so each entry can be called even before
 * start-up code replaces it.
 */
#include "provisioning/feature_calls.h"

provisioning_entries default_provisioning_entries() {
  provisioning_entries e;
  e.service_flag_state = [](int) { return str(); };
  e.acd_queue_update = [](int) {};
  e.translate = [](const str&, const str& item, const str&) { return item; };
  return e;
}

provisioning_entries provisioning_calls = default_provisioning_entries();
