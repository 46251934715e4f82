// Stand-ins until request handling is built: a connection is accepted and
// read, but no request is answered.
#include <unistd.h>

#include "web/http_request.h"

http_request::http_request(tcp_listener& listener)
    : connection(listener.accept()) {}

void http_request::receive(const str&) {}

bool http_request::reject_large_request() { return true; }

str http_request::next_file_chunk() { return str(); }

void http_request::close_file() {
  if (file_fd >= 0) close(file_fd);
  file_fd = -1;
}
