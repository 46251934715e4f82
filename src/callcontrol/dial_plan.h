// The dial plan of an account: where an outbound number goes.
// ctrl_run_mutex held.
#pragma once

// Whether a call that failed on the trunk with the SIP code may go on with
// the next dial-plan entries, by the trunk's failover mode.
bool trunk_failover_allowed(int trunk, int code);
