// Loading the server's certificate and key from PEM text.
#include "tls/server_certificate.h"

#include "foundation/encoding.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/mutex.h"
#include "tls/der.h"

namespace {

// Guards the pointer only; a leaf lock.
mutex identity_mutex{"tls_identity"};
// The object is const and is replaced, not edited, so a reader may use its copy of the pointer
// without the lock.
std::shared_ptr<const server_identity> installed;

const str oid_rsa_encryption("\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9);

struct pem_blocks {
  str certificate;  // base64 of the first certificate block
  str key;          // base64 of the key block
  bool pkcs8 = false;
  // Set by an "ENCRYPTED PRIVATE KEY" marker or by a header line inside a key block.
  bool encrypted = false;
};

// A small state machine over the lines. The text may hold the certificate and the key in either
// order, and lines outside a wanted block are ignored.
pem_blocks collect_blocks(const str& pem) {
  pem_blocks b;
  enum { none, in_certificate, in_key } state = none;
  bool have_certificate = false, have_key = false;
  str text = pem;
  while (!text.empty()) {
    str line = trim(text.pop_line(), str::lws);
    if (line.empty()) continue;
    // Turns "-----BEGIN CERTIFICATE-----" into "BEGIN CERTIFICATE". The untrimmed line is what
    // gets appended to a block.
    str marker = trim(line, '-');
    bool begin = marker.left(6).equals_nocase("BEGIN ");
    bool end = marker.left(4).equals_nocase("END ");
    str label = begin ? marker.substr(6) : end ? marker.substr(4) : str::null;
    bool key_label = label.equals_nocase("RSA PRIVATE KEY") ||
                     label.equals_nocase("PRIVATE KEY");
    if (begin && label.equals_nocase("ENCRYPTED PRIVATE KEY")) {
      b.encrypted = true;
    } else if (begin && label.equals_nocase("CERTIFICATE") &&
               !have_certificate) {
      // have_certificate is set only at the END line, and later certificate blocks are then
      // skipped. In a file with a chain the server's own certificate must therefore come first.
      state = in_certificate;
    } else if (begin && key_label && !have_key) {
      state = in_key;
      b.pkcs8 = label.equals_nocase("PRIVATE KEY");
    } else if (end && state == in_certificate) {
      have_certificate = true;
      state = none;
    } else if (end && state == in_key) {
      have_key = true;
      state = none;
    } else if (state == in_certificate) {
      b.certificate += line;
    } else if (state == in_key) {
      // Base64 has no colon, so a colon marks a header; joined to the key text it would spoil the
      // decoding.
      if (line.contains(':')) {
        if (line.find(str("ENCRYPTED")) >= 0) b.encrypted = true;
        continue;  // an RFC 1421 header line
      }
      b.key += line;
    }
  }
  // A block without its END line may be cut short, so what was gathered is dropped and the caller
  // reports the block as missing.
  if (!have_certificate) b.certificate.clear();
  if (!have_key) b.key.clear();
  return b;
}

str hex_of(const str& s) { return hex_encode(s, 0); }

// e, p, q and n of a PKCS#1 RSAPrivateKey.
bool read_pkcs1(str der, str& n, str& e, str& p, str& q) {
  int tag;
  str body, version, d;
  if (!der_take_quiet(der, tag, body) || tag != der_tag_sequence) return false;
  // The order is that of the PKCS#1 structure. d is read only to step over it, and the fields
  // after q are left unread, because rsa_key_from_primes derives those values again.
  str* fields[] = {&version, &n, &e, &d, &p, &q};
  for (str* f : fields)
    if (!der_take_quiet(body, tag, *f) || tag != der_tag_integer) return false;
  return true;
}

bool read_private_key(const str& der, bool pkcs8, str& n, str& e, str& p,
                      str& q) {
  // PKCS#8 wraps the same PKCS#1 structure: after a version and an algorithm comes an octet string
  // whose contents go to read_pkcs1.
  if (!pkcs8) return read_pkcs1(der, n, e, p, q);
  str rest = der, body, version, algorithm, oid, key;
  int tag;
  if (!der_take_quiet(rest, tag, body) || tag != der_tag_sequence) return false;
  if (!der_take_quiet(body, tag, version) || tag != der_tag_integer)
    return false;
  if (!der_take_quiet(body, tag, algorithm) || tag != der_tag_sequence)
    return false;
  if (!der_take_quiet(algorithm, tag, oid) || oid != oid_rsa_encryption)
    return false;
  if (!der_take_quiet(body, tag, key) || tag != der_tag_octet_string)
    return false;
  return read_pkcs1(key, n, e, p, q);
}

// DER puts a zero byte before a positive integer whose top bit is set, so a 2048-bit modulus
// arrives as 257 bytes and leaves as 256. The last byte stays even when it is zero, and an empty
// text passes through unchanged.
str strip_zeros(const str& s) {
  int i = 0;
  while (i < s.length() - 1 && s[i] == 0) i++;
  return s.substr(i);
}

void install(std::shared_ptr<const server_identity> id) {
  identity_mutex.lock();
  installed.swap(id);
  identity_mutex.unlock();
  // The old pair (id) is released here, outside the lock.
}

}  // namespace

std::shared_ptr<const server_identity> current_server_identity() {
  identity_mutex.lock();
  // The copy holds a reference, so the pair stays alive for this caller after install has swapped
  // in another.
  std::shared_ptr<const server_identity> copy = installed;
  identity_mutex.unlock();
  return copy;
}

std::shared_ptr<server_identity> server_identity_from_pem(const str& pem,
                                                          str& reason) {
  pem_blocks b = collect_blocks(pem);
  // Tested first, since an "ENCRYPTED PRIVATE KEY" block leaves b.key empty and would otherwise be
  // reported as a missing key.
  if (b.encrypted) {
    reason = "the private key is encrypted";
    return nullptr;
  }
  if (b.certificate.empty()) {
    reason = "no certificate block";
    return nullptr;
  }
  if (b.key.empty()) {
    reason = "no private key block";
    return nullptr;
  }
  str n, e, p, q;
  if (!read_private_key(base64_decode(b.key), b.pkcs8, n, e, p, q)) {
    reason = "unreadable private key";
    return nullptr;
  }
  n = strip_zeros(n);
  // 512 bytes are 4096 bits. The leading zero must be gone by now, or a full 4096-bit modulus
  // would count 513 bytes and be refused.
  if (n.length() > 512) {
    reason = "private key longer than 4096 bits";
    return nullptr;
  }
  x509_certificate cert;
  str why;
  str der = base64_decode(b.certificate);
  if (!x509_read(der, cert, why)) {
    reason = str("unreadable certificate: ") + why;
    return nullptr;
  }
  auto id = std::make_shared<server_identity>();
  // The key is rebuilt from e, p and q, and its product must equal the modulus stated in the file.
  // This catches a damaged prime or modulus before the pair is used.
  if (rsa_key_from_primes(hex_of(e), hex_of(p), hex_of(q), id->key) != 1 ||
      bigint_to_byte_str(id->key.n) != n) {
    reason = "unreadable private key";
    return nullptr;
  }
  // Both sides are compared without leading zeros. A mismatched pair would load, but clients would
  // refuse its signatures.
  if (cert.modulus != n || cert.exponent != strip_zeros(e)) {
    reason = "the private key does not match the certificate";
    return nullptr;
  }
  id->certificate = der;
  return id;
}

void load_server_certificate(const str& pem, bool allow_default) {
  str reason;
  std::shared_ptr<server_identity> id = server_identity_from_pem(pem, reason);
  if (id) {
    install(id);
    return;
  }
  if (allow_default) {
    if (log_enabled(log_general, 5))
      log_write(log_general, 5,
                str("Error reading certificate file: Loading defaults"),
                reason);
    // The second call passes false, so the recursion goes one level deep even when the default
    // text is unusable too.
    load_server_certificate(default_certificate_text(), false);
  } else if (log_enabled(log_general, 5)) {
    log_write(log_general, 5, str("Error reading certificate file: Final."),
              reason);
  }
}

str server_certificate_der() {
  // The local pointer keeps the pair alive while its certificate is copied out.
  std::shared_ptr<const server_identity> id = current_server_identity();
  return id ? id->certificate : str::null;
}

str server_certificate_pem() {
  str der = server_certificate_der();
  return der.empty() ? str::null : pem_block("CERTIFICATE", der);
}

str pem_block(const char* label, const str& der) {
  str text = base64_encode(der, 1 << 28);
  str out = str::format("-----BEGIN %S-----\n", label);
  // The last line may be shorter: 100 characters give lines of 64 and 36. An empty text gives the
  // two marker lines alone.
  for (int pos = 0; pos < text.length(); pos += 64) {
    out += text.substr(pos, 64);
    out += '\n';
  }
  out += str::format("-----END %S-----\n", label);
  return out;
}
