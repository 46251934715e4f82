#include "web/ssi_commands.h"

const ssi_entry ssi_session_commands[] = {{nullptr, nullptr}};
