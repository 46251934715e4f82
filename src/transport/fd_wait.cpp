#include "transport/fd_wait.h"

#include <cerrno>

void fd_wait::add(int fd, short events) {
  if (fd < 0) return;
  for (pollfd& p : entries)
    if (p.fd == fd) {
      p.events |= events;
      return;
    }
  pollfd p;
  p.fd = fd;
  p.events = events;
  p.revents = 0;
  entries.push_back(p);
}

int fd_wait::wait(int timeout_ms) {
  for (pollfd& p : entries) p.revents = 0;
  int n = poll(entries.data(), nfds_t(entries.size()), timeout_ms);
  if (n < 0 && errno == EINTR) return 0;
  return n;
}

const pollfd* fd_wait::find(int fd) const {
  if (fd < 0) return nullptr;
  for (const pollfd& p : entries)
    if (p.fd == fd) return &p;
  return nullptr;
}

bool fd_wait::readable(int fd) const {
  const pollfd* p = find(fd);
  // select reports a hang-up or an error as readable: the read then says so.
  return p && (p->events & POLLIN) &&
         (p->revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

bool fd_wait::writable(int fd) const {
  const pollfd* p = find(fd);
  return p && (p->events & POLLOUT) &&
         (p->revents & (POLLOUT | POLLHUP | POLLERR | POLLNVAL));
}
