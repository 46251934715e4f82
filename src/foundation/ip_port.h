// Transport address: a raw IP address (empty, 4 or 16 bytes) and a port.
// A plain value without a lock: whoever shares one between threads guards it
// with the lock of its owner.
#pragma once

#include "foundation/str.h"

struct ip_port {
  str address;  // raw address in network order; empty for none
  int port;     // host order

  ip_port() : port(0) {}
  ip_port(const ip_port& other) : address(other.address), port(other.port) {}
  ip_port& operator=(const ip_port& other) {
    address = other.address;
    port = other.port;
    return *this;
  }
  ~ip_port() {}

  // Equal ports and byte-for-byte equal addresses (two empty ones are equal).
  bool operator==(const ip_port& other) const {
    return port == other.port && address == other.address;
  }
  bool operator!=(const ip_port& other) const { return !(*this == other); }

  // Empties the address and sets the port to 0.
  void clear() {
    address.clear();
    port = 0;
  }
  // True when the address is empty or the port is 0.
  bool is_empty() const { return address.empty() || port == 0; }
};

// "[addr]:port" for a 16-byte address, else "addr:port" ("0.0.0.0:port" for
// an empty address).
str ip_port_to_text(const ip_port& ep);
