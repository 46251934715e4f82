// libFuzzer target: the plug-and-play description reader on any text.
// Properties: no crash; a text whose root is not "plug-and-play" changes
// nothing; every lookup answers with an entry that exists.
#include <unistd.h>

#include <cstdlib>

#include "config/schema.h"
#include "config/settings.h"
#include "foundation/xml.h"
#include "fuzz_check.h"
#include "provisioning/plug_and_play.h"

namespace {
bool setup() {
  char tmpl[] = "/tmp/deravud_pnp_xml_fuzz_XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) return false;
  settings_assign_defaults();
  config_tables_setup();
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  fuzz_check(ready, "set-up");
  pnp_entries.clear();
  pnp_user_agents.clear();
  pnp_mac_ranges.clear();
  pnp_parms.clear();
  load_pnp_entries(
      str("<plug-and-play><file name=\"k\"><pattern>k</pattern></file>"
          "<http><ua>x</ua></http></plug-and-play>"));
  str text(data, int(size));
  load_pnp_entries(text);
  xml_element root(text, true);
  if (root.name() != "plug-and-play") {
    fuzz_check(pnp_entry_count() == 1 && pnp_user_agent_count() == 1,
               "another root changes nothing");
  }
  fuzz_check(pnp_entries.count(str("k")) == 1, "entries are never removed");
  str found = pnp_find_entry(text.left(64), str("tftp"));
  fuzz_check(found.empty() || pnp_entries.count(found) == 1,
             "a found entry exists");
  pnp_known_user_agent(text.left(256));
  vendor_for_mac(text.left(12));
  return 0;
}
