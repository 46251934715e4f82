// Configuration import.
#pragma once

// Applies the default configuration file (default_config_file_name), used at
// a first start when there is no domain.
void restore_default_configuration();
