// The HTTP client thread: the outgoing HTTP and HTTPS requests.
#pragma once

// Body of the HTTP client thread: works through the queued requests one at a
// time. Never returns.
void run_web_client();
