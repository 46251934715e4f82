// The services' part of the start-up wiring: their entries in call
// control's table, what the feature services need of them and the phones'
// idle notice.
#pragma once

// Fills the services' entries (fill_service_entries: the call types,
// service_rules of features and extension_became_idle of provisioning).
// Once at start-up, from set_hooks, before the threads run.
void register_services();
