// The server as the click-to-dial end-to-end test runs it: the same
// start-up, and on the application event thread, every 200 ms, a look for
// the file click-to-dial.txt in the working folder. Its one line "MODE
// ACCOUNT FIRST SECOND" (MODE "c2d" or "c2d2", ACCOUNT a users row) starts
// that click-to-dial call; the file is removed first, and the line "Test
// build: click-to-dial CALL-ID" (category 0, level 0) names the new call.
#include <fcntl.h>
#include <unistd.h>

#include "foundation/log.h"
#include "foundation/timeout.h"
#include "process/server_main.h"
#include "services/click_to_dial.h"

namespace {

const char request_file[] = "click-to-dial.txt";
constexpr int64_t look_interval_ns = 200 * 1000000LL;
timeout look_timer;

// The file's text, at most 511 bytes; empty when it is missing.
str read_request() {
  int fd = open(request_file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return str();
  char buffer[512];
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  unlink(request_file);
  return n > 0 ? str(buffer, int(n)) : str();
}

void look_for_request() {
  look_timer.set(http_thread_queue, rtimestamp(look_interval_ns),
                 callback(look_for_request));
  str line = read_request();
  if (line.empty()) return;
  const str blanks(" \t\r\n");
  str mode = line.word(0, blanks);
  int account = line.word(1, blanks).to_int();
  str first = line.word(2, blanks), second = line.word(3, blanks);
  str id = mode == str("c2d2")
               ? start_click_to_dial2(account, first, second, str())
               : start_click_to_dial(account, first, second, str());
  if (log_enabled(log_general, 0))
    log_write(log_general, 0, str::format("Test build: click-to-dial %s", &id),
              str::null);
}

}  // namespace

int main(int argc, char** argv) {
  look_timer.set(http_thread_queue, rtimestamp(look_interval_ns),
                 callback(look_for_request));
  return server_main(argc, argv);
}
