// The HTTP connection threads: one detached thread per connection accepted on
// a web listening port.
#pragma once

#include <atomic>

#include "foundation/clock.h"
#include "transport/tcp_connection.h"
#include "web/web_ports.h"

// Seconds a connection may stay without any event before it is closed.
constexpr int http_idle_seconds = 30;
// Seconds an HTTPS connection may take to establish its TLS session from
// the accept ("TLS: handshake with %s not completed in %d s", category 0,
// level 5). A failed session closes the connection once its alert has been
// sent; an established one sends close_notify before the close.
constexpr int https_handshake_seconds = 10;

// Connection threads alive now.
extern std::atomic<int> http_connection_count;
// Readable once a connection thread has ended since it was last drained
// (an eventfd, opened with the program): the main loop waits on it while
// the connection cap keeps it from accepting. Drain with
// http_connection_ends_drain. Any thread.
int http_connection_ends_fd();
void http_connection_ends_drain();

// Starts a detached connection thread for a connection accepted on the
// listening port entry and entered into the table of web connections
// (process/web_connections.h) as slot; its first byte is read once
// serve_after has come. The thread leaves the slot when it ends, or ends
// at once when the slot was closed for room. The caller holds
// ctrl_run_mutex; it is released while the new thread takes its start (a
// semaphore hand-off) and held again on return. Returns false, starting
// nothing, when the thread cannot be created (the caller leaves the slot).
bool start_http_connection(const web_port& entry,
                           const tcp_connection& connection, int slot,
                           rtimestamp serve_after);
