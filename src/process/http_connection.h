// The HTTP connection threads: one detached thread per connection accepted on
// a web listening port.
#pragma once

#include <atomic>

#include "web/web_ports.h"

// Seconds a connection may stay without any event before it is closed.
constexpr int http_idle_seconds = 30;

// Connection threads alive now.
extern std::atomic<int> http_connection_count;

// Starts a detached connection thread for the pending connection of the
// listening port entry. The caller holds ctrl_run_mutex; it is released
// while the new thread takes the entry (a semaphore hand-off) and held again
// on return. Returns false, starting nothing, when the thread cannot be
// created.
bool start_http_connection(const web_port& entry);
