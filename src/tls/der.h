// DER elements (X.690) and the X.509 certificate reader of the TLS layer.
// Pure functions on byte strings; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

constexpr int der_tag_integer = 0x02;
constexpr int der_tag_bit_string = 0x03;
constexpr int der_tag_octet_string = 0x04;
constexpr int der_tag_null = 0x05;
constexpr int der_tag_oid = 0x06;
constexpr int der_tag_utf8_string = 0x0C;
constexpr int der_tag_printable_string = 0x13;
constexpr int der_tag_ia5_string = 0x16;
constexpr int der_tag_utc_time = 0x17;
constexpr int der_tag_generalized_time = 0x18;
constexpr int der_tag_sequence = 0x30;
constexpr int der_tag_set = 0x31;

// Takes the first element off the front of bytes: its tag and contents.
// False, with tag 0, contents and bytes emptied, when the bytes hold at
// most one byte ("Certificate: Cannot read certificate", category 5, level
// 4) or fewer bytes than the element claims ("Certificate: Cannot read %d
// bytes of certificate" with the claimed length).
bool der_take(str& bytes, int& tag, str& contents);
// The same without a log line, for input from peers.
bool der_take_quiet(str& bytes, int& tag, str& contents);
// The element: tag, the shortest length form, contents.
str der_encode(int tag, const str& contents);
// An INTEGER of a non-negative big-endian magnitude (leading zero bytes
// dropped, one added when the top bit is set).
str der_integer(const str& magnitude);

// What the TLS layer reads of a certificate.
struct x509_certificate {
  str der;     // the whole certificate
  str tbs;     // the to-be-signed element, header included
  str issuer;  // Name elements, header included
  str subject;
  int64_t not_before = 0;  // seconds since 1970
  int64_t not_after = 0;
  str modulus;  // RSA public key, big-endian without leading zeros
  str exponent;
  int signature_digest = 0;  // rsa_digest_sha1, rsa_digest_sha256, 0 other
  str signature;
  str common_name;                // of the subject
  std::vector<str> dns_names;     // subjectAltName dNSName
  std::vector<str> ip_addresses;  // subjectAltName iPAddress, 4 or 16 bytes
  bool has_alt_names = false;
};

// Reads a certificate. False with a short reason when it is no X.509
// certificate with an RSA public key.
bool x509_read(const str& der, x509_certificate& cert, str& reason);

// The issuer name (as a SEQUENCE element) and the common name found in it
// (PrintableString, UTF8String or IA5String) of a version 3 certificate;
// both empty when not found.
void root_certificate_names(const str& der, str& name, str& common_name);

// The certificates of a PEM text: every block between "BEGIN CERTIFICATE"
// and "END CERTIFICATE" marker lines, decoded.
std::vector<str> pem_certificates(const str& text);
