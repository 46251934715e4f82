// The server's identity: its certificate and RSA private key, installed as
// one object and swapped whole, so that a handshake keeps the pair it began
// with while a new one is loaded.
#pragma once

#include <memory>
#include <vector>

#include "foundation/str.h"
#include "tls/rsa.h"

struct server_identity {
  rsa_key_record key;  // private key with its CRT parts
  str certificate;     // DER, as sent in the Certificate message
};

// The pair in force; null before the first successful load. Takes
// identity_mutex (a leaf lock) for the copy of the pointer only.
std::shared_ptr<const server_identity> current_server_identity();

// Builds a pair from PEM text: a CERTIFICATE block and a private key block,
// PKCS#1 ("RSA PRIVATE KEY") or PKCS#8 ("PRIVATE KEY") with rsaEncryption,
// up to 4096 bits; marker lines match without case once their dashes are
// trimmed, blanks and other characters outside base64 are skipped. Null
// with reason set (never a byte of key material) for a missing block, an
// encrypted or unreadable key, an unreadable certificate or a key that does
// not match the certificate's public key.
std::shared_ptr<server_identity> server_identity_from_pem(const str& pem,
                                                          str& reason);

// Installs the pair of the PEM text (the value of http_cert_file). When it
// is unusable: with allow_default, logs "Error reading certificate file:
// Loading defaults" (category 0, level 5, the reason as extra text) and
// loads default_certificate_text() with allow_default false; without, logs
// "Error reading certificate file: Final." and keeps the pair in force.
void load_server_certificate(const str& pem, bool allow_default);

// The installation's own pair: the file "server.pem" of the working
// directory; when it is missing or unusable, a new 2048-bit key and a
// self-signed certificate are generated and written there (0600, through a
// temporary file), logged as "Generated a new server key and certificate
// for %s" (0, 3). Returns the PEM text.
str default_certificate_text();
constexpr const char* server_pem_file = "server.pem";

// The certificate in force as DER, and as PEM in lines of 64 characters;
// empty when none.
str server_certificate_der();
str server_certificate_pem();

// A PEM text of a new key of bits bits and a self-signed certificate for
// host: CN host, subjectAltName host, "localhost", 127.0.0.1, ::1 and the
// raw addresses given (4 or 16 bytes), valid from a day before now to
// 3,650 days after it; the key in PKCS#1. Empty when generation fails.
str make_server_pem(int bits, const str& host,
                    const std::vector<str>& addresses);

// PEM armour: the marker lines around the base64 text in 64-character
// lines.
str pem_block(const char* label, const str& der);
