#include "web/ssi_commands.h"

const ssi_entry ssi_list_commands[] = {{nullptr, nullptr}};
