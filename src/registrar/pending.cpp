// Stand-ins for what the registrar reaches that is not built yet: the trunks
// that keep a client digest state (without them no state is kept; the answer
// to the challenge itself is still sent), and REGISTER handling.
#include "registrar/bindings.h"
#include "registrar/digest.h"

digest_answer* trunk_digest_answer(const str&) { return nullptr; }

// Until REGISTER handling is built a request is not answered; the binding
// still goes after the first request's grace period instead of staying.
namespace {
constexpr int first_request_grace_s = 15;
}

void reg_in::receive_register(sip_packet&) {
  if (!removal.is_armed())
    set_removal(rtimestamp::from_s(first_request_grace_s));
}
