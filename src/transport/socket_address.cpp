#include "transport/socket_address.h"

#include <netinet/in.h>

#include <cstring>

namespace {

const unsigned char v4_mapped_prefix[12] = {0, 0, 0, 0, 0,    0,
                                            0, 0, 0, 0, 0xff, 0xff};

}  // namespace

socklen_t sockaddr_from_ip_port(const ip_port& address,
                                sockaddr_storage& storage) {
  memset(&storage, 0, sizeof storage);
  if (address.address.length() == 16) {
    sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(uint16_t(address.port));
    memcpy(&a->sin6_addr, address.address.data(), 16);
    return sizeof(sockaddr_in6);
  }
  sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&storage);
  a->sin_family = AF_INET;
  a->sin_port = htons(uint16_t(address.port));
  if (address.address.length() == 4)
    memcpy(&a->sin_addr, address.address.data(), 4);
  return sizeof(sockaddr_in);
}

socklen_t sockaddr6_from_ip_port(const ip_port& address,
                                 sockaddr_storage& storage) {
  if (address.address.length() == 16)
    return sockaddr_from_ip_port(address, storage);
  memset(&storage, 0, sizeof storage);
  sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(&storage);
  a->sin6_family = AF_INET6;
  a->sin6_port = htons(uint16_t(address.port));
  unsigned char* b = reinterpret_cast<unsigned char*>(&a->sin6_addr);
  memcpy(b, v4_mapped_prefix, 12);
  if (address.address.length() == 4) memcpy(b + 12, address.address.data(), 4);
  return sizeof(sockaddr_in6);
}

ip_port ip_port_from_sockaddr(const sockaddr* address, socklen_t length) {
  ip_port out;
  if (!address) return out;
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(address);
    out.address = str(&a->sin_addr, 4);
    out.port = ntohs(a->sin_port);
  } else if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    const sockaddr_in6* a = reinterpret_cast<const sockaddr_in6*>(address);
    const unsigned char* b =
        reinterpret_cast<const unsigned char*>(&a->sin6_addr);
    if (memcmp(b, v4_mapped_prefix, 12) == 0)
      out.address = str(b + 12, 4);
    else
      out.address = str(b, 16);
    out.port = ntohs(a->sin6_port);
  }
  return out;
}
