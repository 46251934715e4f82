#include "sip/content_types.h"

bool is_configuration_type(const str& type) {
  int end = 0;
  while (end < type.length() && type[end] != ';' && type[end] != ' ' &&
         type[end] != '\t' && type[end] != '\r' && type[end] != '\n')
    ++end;
  return type.left(end).equals_nocase("x-pbx-config");
}
