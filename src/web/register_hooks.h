// The web server's part of the start-up wiring: the web files, texts and
// escapes that the libraries below it use, and the values its template
// commands take from those libraries.
#pragma once

// Fills default_configuration_fallback (config), pnp_web and the
// translation of provisioning_calls (provisioning), the web texts of
// acd_hooks and the wake-up name of service_rules (features), and, in its
// own ssi_hooks and ssi_lists, the values and lists of the media, the
// registrar, the features, the phones, the records and the services. Once
// at start-up, from set_hooks, before the threads run.
void register_web();
