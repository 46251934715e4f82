// Stand-ins for what the registrar reaches that is not built yet: the trunks
// that keep a client digest state (without them no state is kept; the answer
// to the challenge itself is still sent).
#include "registrar/trunk.h"

digest_answer* trunk_digest_answer(const str&) { return nullptr; }
