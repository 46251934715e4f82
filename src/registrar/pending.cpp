// Stand-ins for what the registrar reaches that is not built yet: the trunks
// that keep a client digest state (without them no state is kept; the answer
// to the challenge itself is still sent), and REGISTER handling.
#include "foundation/constants.h"
#include "registrar/bindings.h"
#include "registrar/digest.h"
#include "transport/dispatch.h"

digest_answer* trunk_digest_answer(const str&) { return nullptr; }

// Until REGISTER handling is built a request is answered 501 "Not
// Implemented", as dispatch answers what nobody handles, and its binding is
// removed at once.
void reg_in::receive_register(sip_packet& request) {
  answer_request(request, 501, c_not_supported);
  set_removal(rtimestamp(0));
}
