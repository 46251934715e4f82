// Stand-ins for what the registrar reaches that is not built yet: the call
// legs and the trunks that keep a client digest state. Without them no state
// is kept; the answer to the challenge itself is still sent.
#include "registrar/digest.h"

digest_answer* call_port_digest_answer(int) { return nullptr; }
digest_answer* trunk_digest_answer(const str&) { return nullptr; }
