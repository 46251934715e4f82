// Stand-in until the configuration import is built: the default
// configuration is not applied, so a first start has no domain.
#include "config/config_import.h"

void restore_default_configuration() {}
