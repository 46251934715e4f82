// HMAC (RFC 2104), the TLS 1.0 data expansion P_hash (RFC 2246 section 5)
// and the HTTP digest response (RFC 2617).
#include <cstring>

#include "foundation/hash.h"

namespace {

// Uniform raw interface over the two contexts.
struct md5_hash {
  static const int size = 16;
  md5_context ctx;
  void update(const void* p, unsigned n) { ctx.update(p, n); }
  void finish(unsigned char* out) { ctx.final_raw(out); }
};

struct sha1_hash {
  static const int size = 20;
  sha1_context ctx;
  void update(const void* p, unsigned n) { ctx.update(p, n); }
  void finish(unsigned char* out) { ctx.final_bytes(out); }
};

// Key pads of one HMAC key, kept while P_hash runs many HMACs under it.
template <class H>
struct hmac_key {
  unsigned char ipad[64];
  unsigned char opad[64];

  hmac_key(const unsigned char* key, unsigned n) {
    unsigned char k[64] = {0};
    if (n > 64) {
      H h;
      h.update(key, n);
      h.finish(k);
    } else if (n > 0) {
      std::memcpy(k, key, n);
    }
    for (int i = 0; i < 64; i++) {
      ipad[i] = k[i] ^ 0x36;
      opad[i] = k[i] ^ 0x5c;
    }
  }

  // HMAC of the two pieces a and b joined (b may be empty).
  void mac(const unsigned char* a, unsigned an, const unsigned char* b,
           unsigned bn, unsigned char* out) const {
    unsigned char inner[H::size];
    H in;
    in.update(ipad, 64);
    in.update(a, an);
    in.update(b, bn);
    in.finish(inner);
    H outer;
    outer.update(opad, 64);
    outer.update(inner, H::size);
    outer.finish(out);
  }
};

inline const unsigned char* bytes(const str& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

template <class H>
str hmac(const str& key, const str& message) {
  hmac_key<H> k(bytes(key), unsigned(key.length()));
  unsigned char out[H::size];
  k.mac(bytes(message), unsigned(message.length()), nullptr, 0, out);
  return str(out, H::size);
}

template <class H>
str p_hash(const str& secret, const str& seed, int n) {
  if (n <= 0) return str();
  hmac_key<H> k(bytes(secret), unsigned(secret.length()));
  const unsigned char* s = bytes(seed);
  unsigned sn = unsigned(seed.length());
  int blocks = (n + H::size - 1) / H::size;
  str result;
  result.grow(blocks * H::size);
  unsigned char* out = reinterpret_cast<unsigned char*>(result.writable_data());
  unsigned char a[H::size];
  k.mac(s, sn, nullptr, 0, a);  // A(1)
  for (int i = 0; i < blocks; i++) {
    k.mac(a, H::size, s, sn, out + i * H::size);
    if (i + 1 < blocks) k.mac(a, H::size, nullptr, 0, a);  // A(i+2)
  }
  return result;
}

}  // namespace

str hmac_md5(const str& key, const str& message) {
  return hmac<md5_hash>(key, message);
}

str hmac_sha1(const str& key, const str& message) {
  return hmac<sha1_hash>(key, message);
}

str p_hash_md5(const str& secret, const str& seed, int n) {
  return p_hash<md5_hash>(secret, seed, n);
}

str p_hash_sha1(const str& secret, const str& seed, int n) {
  return p_hash<sha1_hash>(secret, seed, n);
}

str http_digest_response(const str& nonce, const str& user, const str& realm,
                         const str& password, const str& method, const str& uri,
                         const str& qop, const str& nc, const str& cnonce) {
  static const char colon = ':';
  md5_context h1;
  h1.update(user);
  h1.update(&colon, 1);
  h1.update(realm);
  h1.update(&colon, 1);
  h1.update(password);
  str ha1 = h1.final_hex();

  md5_context h2;
  h2.update(method);
  h2.update(&colon, 1);
  h2.update(uri);
  str ha2 = h2.final_hex();

  md5_context r;
  r.update(ha1);
  r.update(&colon, 1);
  r.update(nonce);
  r.update(&colon, 1);
  if (!qop.empty()) {
    r.update(nc);
    r.update(&colon, 1);
    r.update(cnonce);
    r.update(&colon, 1);
    r.update(qop);
    r.update(&colon, 1);
  }
  r.update(ha2);
  return r.final_hex();
}
