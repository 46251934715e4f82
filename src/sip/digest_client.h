// HTTP digest authentication (RFC 2617, MD5) as client: the answers that
// client transactions and call legs give to a 401 or 407, and the random
// nonces of both roles. The server's check lives with the registrar
// (registrar/digest.h).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/str.h"

// The client state that lets a call leg or a trunk authorize its later
// requests on its own after a challenge that offered qop "auth". An empty
// qop means there is no usable state.
struct digest_answer {
  str qop;
  int32_t count = 0;  // nonce count of the last answer with this nonce
  str realm;
  str nonce;
  str username;
  str password;
  str opaque;
  str header;  // "Authorization" or "Proxy-Authorization"
};

// 32 (nonce) or 8 (cnonce) lower-case hexadecimal digits from getrandom.
str make_nonce();
str make_cnonce();

// The answer header value: "Digest realm=",q(realm),",nonce=",q(nonce),
// ",response=",q(response),",username=",q(user),",uri=",q(uri), then with a
// qop ",qop=",qop,",nc=",nc,",cnonce=",q(cnonce), with an opaque
// ",opaque=",q(opaque), and last ",algorithm=MD5" (q is sip_quote). The
// response is http_digest_response of the inputs.
str digest_answer_text(const str& realm, const str& nonce, const str& user,
                       const str& password, const str& method, const str& uri,
                       const str& qop, const str& nc, const str& cnonce,
                       const str& opaque);

// Answers the first challenge whose scheme word is "Digest" (any case):
// realm (default_realm when empty), nonce, qop and opaque read from it.
// When one of the comma-separated qop tokens is exactly "auth", the answer
// uses qop auth, nc "00000001" and a new cnonce, and keep (when given)
// becomes the state of that answer with header_name. Empty when no challenge
// is a digest one.
str answer_challenge_header(const str& header_name,
                            const std::vector<str>& challenges,
                            const str& default_realm, const str& method,
                            const str& uri, const str& user,
                            const str& password, digest_answer* keep);

// The header value for a new request of the owner of the state: empty when
// its qop is empty; otherwise the count goes up by one and the answer is
// made with the stored realm, nonce, user name, password and opaque, a new
// cnonce, nc = count as eight lower-case hex digits, and the given method
// and uri.
str digest_authorization(digest_answer& state, const str& method,
                         const str& uri);
