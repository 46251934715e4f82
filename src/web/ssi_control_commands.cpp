#include "web/ssi_commands.h"

const ssi_entry ssi_control_commands[] = {{nullptr, nullptr}};
