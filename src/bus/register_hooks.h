// The bus's part of the start-up wiring: its entries in the SIP dispatch
// table of the transport below it.
#pragma once

// Fills dispatch_hooks (transport/dispatch_hooks.h) with the bus's
// entries and the application's backlog (ctrl_queue_size). Once at
// start-up, from set_hooks, before the threads run.
void register_bus();
