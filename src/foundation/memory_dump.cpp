// Memory dump files under "dump/": the allocator statistics line and the
// data of every live string block, one file per block.
//
// The statistics files are written with write_file before the lock is
// taken. The block walk holds every lock of the allocator, so everything
// under it uses the C library only: names are built with snprintf into stack
// buffers, never with str.
#include "foundation/memory_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "foundation/files.h"
#include "foundation/str_statistics.h"
#include "foundation/str_storage.h"

namespace {

std::atomic<int> quickinfo_counter{1};

bool write_all(int fd, const char* p, int n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= int(w);
  }
  return true;
}

// Writes n bytes to a temporary file next to path and renames it into
// place; owner-only mode. Allocates nothing.
bool replace_file(const char* path, const char* bytes, int n) {
  char temporary[256];
  if (snprintf(temporary, sizeof temporary, "%s.tmp", path) >=
      int(sizeof temporary))
    return false;
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes, n);
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temporary, path) == 0;
  if (!ok) unlink(temporary);
  return ok;
}

// One block file for a string block; free and object blocks have no owner.
void dump_block(str_block* b, void*) {
  if (!b->owner) return;
  int lo = 0, hi = 0;
  int count = b->owner->count_references_nolock(&lo, &hi);
  char name[128];
  snprintf(name, sizeof name, "dump/s%p-%02d-%03d-%03d.bin",
           static_cast<void*>(b), count, lo, hi);
  replace_file(name, b->data(), b->capacity);
}

}  // namespace

void dump_memory() {
  // Built before the lock: the line is made of strings.
  str line = allocator_statistics();
  write_file(line, "dump/info.txt");  // also creates "dump"

  lock_all_blocks();
  for_each_block(dump_block, nullptr);
  unlock_all_blocks();
}

void dump_quickinfo() {
  str line = allocator_statistics();
  int number = quickinfo_counter.fetch_add(1);
  write_file(line, str::format("dump/quickinfo_%d.txt", number));
}
