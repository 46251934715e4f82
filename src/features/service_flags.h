// Service flags: night service switched by call or by a weekly clock.
#pragma once

// The clock pass over the service flags. Returns the seconds (1 to 15) until
// the next multiple of 15 seconds of the wall clock, after which the caller
// (the keep-alive timer) runs it again. Caller holds ctrl_run_mutex.
int service_flag_clock_refresh();
