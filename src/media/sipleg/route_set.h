// The route set of one remote tag of a call leg.
#pragma once

#include <vector>

#include "sip/name_addr.h"

struct route_set {
  bool fixed = false;  // set once a final 2xx (or the request) fixed it
  // Record-Route entries in the order of use, then the remote target.
  std::vector<name_addr> entries;
};
