// Automatic recording of answered calls. ctrl_run_mutex held.
#pragma once

#include "foundation/str.h"

// Starts the recording of the call (calls row) for the account when the
// account's column or, failing that, the domain's column asks for it;
// direction is "i" or "o", other_party the user part of the far end. Sets
// the row's rec when a recording starts; nothing when rec is already set.
void start_call_recording(int row, int account, const str& direction,
                          const str& account_column, const str& domain_column,
                          const str& other_party);

// The file name of a recording from the pattern: "$" and a letter (either
// case) becomes "$" ($$), "recordings" ($r), the direction ($i), the
// account's alias ($u), the other party ($n), the account's domain name
// ($m), the local date YYYYMMDD ($d) and time HHMMSS ($t) of one instant in
// the zone, the code or "%cmc%" without one ($c), the Call-ID ($l); any
// other letter, and a "$" at the end, vanish. Values from the call keep
// letters, digits, "+", "-", "_", "@" and "." (not leading); other bytes
// become "_".
str recording_file_name(const str& pattern, int account, const str& direction,
                        const str& other_party, const str& zone_name,
                        const str& cmc, const str& call_id);
