// The TLS library's part of the start-up wiring: the change hook of the
// server certificate setting.
#pragma once

// Sets the change hook of http_cert_file (config/settings.h): the server
// certificate is loaded again from the new file. Once at start-up, from
// set_hooks, before the configuration is loaded.
void register_tls();
