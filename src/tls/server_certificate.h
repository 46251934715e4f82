// The server certificate and private key of the TLS layer.
#pragma once

#include "foundation/str.h"

// Takes PEM text (the value of the setting http_cert_file) and collects the
// lines of its certificate block and of its RSA private key block (PKCS#1
// markers; marker lines match without case once their dashes are trimmed).
// When both blocks are complete, installs them as the server certificate and
// key. Otherwise logs (category 0, level 5) "Error reading certificate file:
// Loading defaults" and installs the built-in pair when allow_builtin is set,
// or "Error reading certificate file: Final." and changes nothing. The key is
// never logged.
void load_server_certificate(const str& pem, bool allow_builtin);

// Copies of the installed PEM blocks (marker lines included, each line ended
// by a line feed); empty when none is installed.
str server_certificate_pem();
str server_private_key_pem();

// The built-in pair. No key ships with the program: both are empty until the
// TLS layer generates a pair per installation.
str builtin_server_certificate();
str builtin_server_private_key();
