#include "registrar/trunk.h"

std::map<str, trunk> srvtrunks;

trunk* find_srv_trunk(const str& name) {
  auto it = srvtrunks.find(name);
  return it == srvtrunks.end() ? nullptr : &it->second;
}
