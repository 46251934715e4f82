// The trusted root certificates of the TLS clients.
#pragma once

// Fills the trusted roots from every file ending in ".cer" in the directory
// "certs" of the working directory. Once at start-up, after log_up is set and
// before the configuration is loaded.
void load_root_certificates();
