/*
 * Drops namespace prefixes so that element names compare by local name.
 */
#include "bus/soap_name.h"

str soap_local_name(const str& name) {
  str local = name.field(1, ':');
  return local.empty() ? name : local;
}
