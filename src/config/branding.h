// Built-in branding texts: the defaults of the settings 169 to 174.
#pragma once

#include "foundation/str.h"

// For 169 to 174 the built-in text that is the default of that setting: the
// product name shown at the login, the page footer text (with a link), the
// home page address, the help pages address, the product name sent as user
// agent and the product name. The empty text for any other number.
str branding_text(int number);

// The built-in logo image: a GIF file of 1799 bytes.
str builtin_logo_gif();
