// Plug and play: the phone descriptions of the plug-and-play file.
#pragma once

#include "foundation/str.h"

// Reads the plug-and-play description (the content of the web file named by
// the setting pnp_description) into the entries by user agent. Once at
// start-up, after the codec registry.
void load_pnp_entries(const str& text);

// True when the text contains one of the plug-and-play user-agent patterns.
bool pnp_known_user_agent(const str& user_agent);
