#include "transport/challenge_answer.h"

#include "foundation/constants.h"
#include "sip/digest_client.h"
#include "sip/sip_packet.h"
#include "transport/dispatch_hooks.h"

namespace {

// Port indexes that name a call leg: 0 to call_port_slots - 1.
constexpr int call_port_slots = 512;

}  // namespace

bool add_challenge_answer(sip_packet& request, const std::vector<str>& www,
                          const std::vector<str>& proxy, const str& user,
                          const str& password, int call_port_index) {
  str uri = request.request_uri.to_string();
  str default_realm = request.from.get_uri().host();
  struct kind {
    const str& name;
    const std::vector<str>& challenges;
  } kinds[] = {{c_authorization, www}, {c_proxy_authorization, proxy}};
  for (const kind& k : kinds) {
    digest_answer state;
    str value =
        answer_challenge_header(k.name, k.challenges, default_realm,
                                request.method, uri, user, password, &state);
    if (value.empty()) continue;
    if (!state.qop.empty()) {
      digest_answer* leg =
          call_port_index >= 0 && call_port_index < call_port_slots
              ? dispatch_hooks.call_port_digest_answer(call_port_index)
              : nullptr;
      if (leg) *leg = state;
      digest_answer* trunk =
          request.method == "REGISTER"
              ? dispatch_hooks.trunk_digest_answer(request.call_id)
              : nullptr;
      if (trunk) *trunk = state;
    }
    request.append_header(k.name, value);
    return true;
  }
  return false;
}
