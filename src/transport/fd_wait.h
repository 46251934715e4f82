// fd_wait: the one way the system waits on descriptors. A select-like set
// over poll(), so descriptors above 1024 are fine: add what to watch, wait,
// then ask what is ready. Not shared between threads; no lock.
#pragma once

#include <poll.h>

#include <vector>

class fd_wait {
 public:
  // Empties the set.
  void clear() { entries.clear(); }
  // Watch fd for reading, writing or both (adding a descriptor again adds
  // to its events). Negative descriptors are ignored.
  void add_read(int fd) { add(fd, POLLIN); }
  void add_write(int fd) { add(fd, POLLOUT); }
  void add(int fd, short events);
  bool empty() const { return entries.empty(); }

  // Waits at most timeout_ms milliseconds (negative: without limit) for an
  // event on the set. Returns the number of ready descriptors, 0 on time-out,
  // -1 on an error (errno kept; EINTR is reported as 0). An empty set just
  // sleeps for the time-out.
  int wait(int timeout_ms);

  // After wait: fd may be read (data, end of stream, an error or a hang-up,
  // as select reports them), or written. False for descriptors not in the set.
  bool readable(int fd) const;
  bool writable(int fd) const;

 private:
  std::vector<pollfd> entries;
  const pollfd* find(int fd) const;
};
