// The call records' entries in call control's table.
#pragma once

// Sets call_records (callcontrol/record_entries.h) to the record writer,
// the destinations and the TAPI functions. Once at start-up, before the
// threads run.
void fill_record_entries();
