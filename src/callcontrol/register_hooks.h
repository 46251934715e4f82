// Call control's part of the start-up wiring: its routes of the
// application's bus messages, the call language of the bus's prompts and
// the global number rules of the configuration below it.
#pragma once

// Sets call control's routes of ctrl_soap_routes (bus/dispatch.h: the
// registration, incoming-call, dialog-event, presence and system
// messages), audio_call_language (bus) and global_number_formatter
// (config). Once at start-up, from set_hooks, before the threads run.
void register_callcontrol();
