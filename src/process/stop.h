// The stop of the server on SIGTERM or SIGINT: calls end with BYE and leave
// their records, then the process exits. A second signal ends the process
// at once.
#pragma once

// The longest the stop waits for the calls to end, their records to be
// written and delivered and the connections to close.
constexpr int stop_bound_ms = 5000;
// Exit code of a stop cut short: a second signal or the bound passed.
constexpr int stop_forced_exit_code = 1;

// Installs the handler of SIGTERM and SIGINT. The first signal makes the
// descriptor of stop_signal_fd readable; the second one ends the process
// at once with stop_forced_exit_code (what is written stays). Main
// thread, before the threads start; false when no pipe could be opened.
bool stop_signals_install();

// The read end of the signal pipe, for the main loop's wait; -1 before
// stop_signals_install.
int stop_signal_fd();

// Whether a stop signal came.
bool stop_requested();

// The stop: logs "Shutting down" (and to the system log), sets
// server_stopping (new calls and registrations get 503), ends every call
// (end_every_call), waits until no call row and no call port is left (the
// BYEs answered), the call records are written and the HTTP and TCP
// client has delivered what waits; gives the SQL client the rest of the
// bound (sql_flush); then sends each TCP and TLS connection
// a normal close and waits for them to go. What is left when
// stop_bound_ms passes is counted in a log line. Exits 0, or
// stop_forced_exit_code when the bound passed with a call row, a record
// or a delivery left or a connection still open (a call port that only
// waits for the answer to its BYE is logged, and lost). Caller holds
// ctrl_run_mutex (released while it waits).
[[noreturn]] void stop_server();
