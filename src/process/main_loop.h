// The main loop of the main thread: the HTTP and HTTPS accepts, the SNMP
// (and other system service) sockets and the TFTP sockets.
#pragma once

// Holds ctrl_run_mutex except while it waits. Schedules the keep-alive timer
// 10 s ahead, starts the load sampling, opens the listening ports (a port
// that cannot be opened ends the process with exit code 1 while check_ports
// is set), then waits with poll on the service sockets, the TFTP listening
// and transfer sockets and the web listening ports. A readable web port
// has every waiting connection taken in, each entered into the table of
// web connections (process/web_connections.h: per-address share and pace,
// room made by closing the one that waited longest for a head) and given
// a connection thread of its own. A stop signal (the pipe of
// stop_signal_fd) ends the wait and the process through stop_server.
// Never returns.
[[noreturn]] void main_loop();

// One pass of the loop after the set-up: waits at most max_wait_ms, then
// serves what became ready. Caller holds ctrl_run_mutex. For tests.
void main_loop_pass(int max_wait_ms);
