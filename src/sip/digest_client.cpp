#include "sip/digest_client.h"

#include "foundation/constants.h"
#include "foundation/hash.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "sip/params.h"

namespace {

constexpr int nonce_length = 32;
constexpr int cnonce_length = 8;

str random_hex(int n) {
  static const char digits[] = "0123456789abcdef";
  str bytes = secret_random_bytes(n);
  str out;
  out.grow(n);
  char* w = out.writable_data();
  for (int i = 0; i < n; ++i) w[i] = digits[bytes[i] & 0x0f];
  return out;
}

}  // namespace

str make_nonce() { return random_hex(nonce_length); }

str make_cnonce() { return random_hex(cnonce_length); }

str digest_answer_text(const str& realm, const str& nonce, const str& user,
                       const str& password, const str& method, const str& uri,
                       const str& qop, const str& nc, const str& cnonce,
                       const str& opaque) {
  str t("Digest realm=");
  t += sip_quote(realm);
  t += ",nonce=";
  t += sip_quote(nonce);
  t += ",response=";
  t += sip_quote(http_digest_response(nonce, user, realm, password, method, uri,
                                      qop, nc, cnonce));
  t += ",username=";
  t += sip_quote(user);
  t += ",uri=";
  t += sip_quote(uri);
  if (!qop.empty()) {
    t += ",qop=";
    t += qop;
    t += ",nc=";
    t += nc;
    t += ",cnonce=";
    t += sip_quote(cnonce);
  }
  if (!opaque.empty()) {
    t += ",opaque=";
    t += sip_quote(opaque);
  }
  t += ",algorithm=MD5";
  return t;
}

str answer_challenge_header(const str& header_name,
                            const std::vector<str>& challenges,
                            const str& default_realm, const str& method,
                            const str& uri, const str& user,
                            const str& password, digest_answer* keep) {
  for (const str& challenge : challenges) {
    if (!challenge.word(0, str::lws).equals_nocase(c_digest)) continue;
    str params = challenge.words_from(1, str::lws);
    str nonce = param_value(params, c_nonce, ',');
    str realm = param_value(params, c_realm, ',');
    if (realm.empty()) realm = default_realm;
    str offered = param_value(params, c_qop, ',');
    str opaque = param_value(params, c_opaque, ',');
    str qop, nc, cnonce;
    for (const str& token : split_to_list(offered, ',')) {
      if (trim(token, str::lws) != c_auth) continue;
      qop = c_auth;
      nc = "00000001";
      cnonce = make_cnonce();
      break;
    }
    if (!qop.empty() && keep) {
      assert_locked(srv_run_mutex, "answer_challenge_header");
      *keep = digest_answer{qop,  1,        realm,  nonce,
                            user, password, opaque, header_name};
    }
    return digest_answer_text(realm, nonce, user, password, method, uri, qop,
                              nc, cnonce, opaque);
  }
  return str::null;
}

str digest_authorization(digest_answer& state, const str& method,
                         const str& uri) {
  if (state.qop.empty()) return str::null;
  ++state.count;
  str nc = to_lower(uint64_to_hex(static_cast<uint32_t>(state.count), 8));
  return digest_answer_text(state.realm, state.nonce, state.username,
                            state.password, method, uri, state.qop, nc,
                            make_cnonce(), state.opaque);
}
