#include "web/ssi_commands.h"

const ssi_entry ssi_menu_commands[] = {{nullptr, nullptr}};
