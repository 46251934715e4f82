// Per domain, its account names in byte order, and the binding of the
// domain's phone buttons to the accounts they name.
#pragma once

// Rebuilds the domain's entry of the account index.
void rebuild_domain_index(int domain);
// Rebuilds every entry and every domain's button targets.
void rebuild_domain_indexes();
// Sets users of the buttons of the domain's button profiles to the account
// each button's parameter names ("0" when none).
void resolve_button_extensions(int domain);
