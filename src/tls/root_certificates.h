// The trusted root certificates of the TLS clients, from the PEM files of
// the directory "certs".
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "foundation/str.h"
#include "tls/der.h"

struct root_store {
  // Common name to the DER of the issuer name, for a CertificateRequest.
  std::map<str, str> root_ca;
  // Every root read, for the check of a server's chain.
  std::vector<x509_certificate> certificates;
};

// Fills the roots from every file whose name ends in ".cer" (any case) in
// the directory "certs" of the working directory; the certificate blocks of
// each file in order. Once at start-up, after log_up is set and before the
// configuration is loaded; replaces the store whole.
void load_root_certificates();
// The same from a given directory (tests).
void load_root_certificates_from(const str& directory);

// The store in force (never null). Takes a leaf lock for the pointer copy.
std::shared_ptr<const root_store> current_roots();
