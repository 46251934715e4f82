#include "web/ssi_commands.h"

const ssi_entry ssi_status_commands[] = {{nullptr, nullptr}};
