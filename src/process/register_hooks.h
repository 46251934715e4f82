// The process's part of the start-up wiring: its statistics, graphs and
// reload, and the bridges between libraries of one row, which cannot reach
// each other.
#pragma once

// Fills, with the process's own functions: on_configuration_restored
// (config), the processor load of dispatch_hooks (transport), the call and
// registration samples (callcontrol), the graphs of web_hooks and the
// usage maxima of ssi_hooks (web), the midnight job and registration
// statistics of webadmin_process_calls (webadmin). Bridges: the flag state
// and queue update of provisioning_calls from features, the auto-answer
// tone of service_rules from provisioning, the queue-status post and
// welcome body of acd_hooks from records. Once at start-up, from
// set_hooks, before the threads run.
void register_process();
