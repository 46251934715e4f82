#include "config/branding.h"

str branding_text(int number) {
  switch (number) {
    case 169: return str("deravud");
    case 170: return str("<a href=\"/\">deravud</a> IP PBX");
    case 171: return str("/");
    case 172: return str("/help/");
    case 173: return str("deravud");
    case 174: return str("deravud");
    default: return str();
  }
}
