// The media library's part of the start-up wiring: the call ports' entries
// in the SIP dispatch table and the core's bus routes of the messages that
// act on call ports.
#pragma once

// Fills the call ports' entries of dispatch_hooks (transport) and their
// routes of srv_soap_routes (bus). Once at start-up, from set_hooks, before
// the threads run.
void register_media();
