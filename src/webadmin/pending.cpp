// Stand-ins until the account index and the button bindings are built: the
// list pages and buttons that read them do not exist yet.
#include "webadmin/domain_index.h"

void rebuild_domain_index(int) {}
void rebuild_domain_indexes() {}
void resolve_button_extensions(int) {}
