// The call records' part of the start-up wiring: their entries in call
// control's table.
#pragma once

// Fills call_records (fill_record_entries). Once at start-up, from
// set_hooks, before the threads run.
void register_records();
