// The registrar's part of the start-up wiring: its entries in the SIP
// dispatch table, the transaction hooks and the core's bus routes below it.
#pragma once

// Fills dispatch_hooks, transaction_hooks and sip_port_stun_hook
// (transport) and the registrar's routes of srv_soap_routes (bus). Once at
// start-up, from set_hooks, before the threads run.
void register_registrar();
