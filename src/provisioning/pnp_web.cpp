#include "provisioning/pnp_web.h"

namespace {
str no_file(const str&) { return str(); }
bool never_safe(const str&) { return false; }
void no_pairs(const str&, std::map<str, str>&) {}
str no_port(bool, const str&) { return str(); }
}  // namespace

pnp_web_call_table pnp_web = {no_file, never_safe, no_pairs, no_port};
