// A TLS client on the system's own client session, for the end-to-end
// tests and the load bench.
//   tlsprobe [--local-port P] [--roots DIR] [--name NAME] HOST PORT
//     pipes standard input to the server and the server's data to standard
//     output; ends when input ends (after a second for the last answers),
//     when the server closes or the session fails (exit code 2).
//   tlsprobe --handshakes N --parallel M [--roots DIR] HOST PORT
//     N full handshakes from M threads; prints "handshakes N seconds S rate
//     R" and the number that failed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tls/root_certificates.h"
#include "tls/tls_session.h"

namespace {

int connect_to(const char* host, int port, int local_port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  if (inet_pton(AF_INET, host, &a.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (local_port > 0) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in l{};
    l.sin_family = AF_INET;
    l.sin_port = htons(uint16_t(local_port));
    if (bind(fd, (sockaddr*)&l, sizeof l) != 0) {
      close(fd);
      return -1;
    }
  }
  if (connect(fd, (sockaddr*)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const str& bytes) {
  const char* p = bytes.data();
  int left = bytes.length();
  while (left > 0) {
    ssize_t n = write(fd, p, size_t(left));
    if (n <= 0) return false;
    p += n;
    left -= int(n);
  }
  return true;
}

int pipe_mode(const char* host, int port, int local_port, const char* name) {
  int fd = connect_to(host, port, local_port);
  if (fd < 0) {
    std::perror("connect");
    return 1;
  }
  tls_session s(true);
  if (name) s.set_peer_name(str(name));
  bool input_open = true, started = false;
  auto input_end = std::chrono::steady_clock::now();
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {0, short(input_open ? POLLIN : 0), 0}};
    if (!input_open &&
        std::chrono::steady_clock::now() - input_end > std::chrono::seconds(1))
      break;
    if (poll(p, 2, 100) < 0) break;
    char buf[65536];
    if (input_open && (p[1].revents & (POLLIN | POLLHUP))) {
      ssize_t n = read(0, buf, sizeof buf);
      if (n <= 0) {
        input_open = false;
        input_end = std::chrono::steady_clock::now();
        if (!started) s.write(str::null);
      } else {
        s.write(str(buf, int(n)));
      }
      started = true;
    }
    if (p[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      s.process(str(buf, int(n)));
      str in = s.take_input();
      if (!in.empty()) {
        fwrite(in.data(), 1, size_t(in.length()), stdout);
        fflush(stdout);
      }
    }
    if (!send_all(fd, s.take_output())) break;
    if (s.is_closed()) break;
  }
  if (s.is_established() && !s.is_closed()) {
    s.close_notify();
    send_all(fd, s.take_output());
  }
  close(fd);
  return s.is_closed() && !s.is_established() ? 2 : 0;
}

bool one_handshake(const char* host, int port) {
  int fd = connect_to(host, port, 0);
  if (fd < 0) return false;
  tls_session s(true);
  s.write(str("OPTIONS"));  // held: never sent, the handshake is measured
  bool ok = send_all(fd, s.take_output());
  while (ok && !s.is_established() && !s.is_closed()) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buf[16384];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.process(str(buf, int(n)));
    str out = s.take_output();
    if (s.is_established()) break;  // the held data is not sent
    ok = send_all(fd, out);
  }
  close(fd);
  return s.is_established();
}

int load_mode(const char* host, int port, int count, int parallel) {
  std::atomic<int> next{0}, failed{0};
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < parallel; t++)
    threads.emplace_back([&] {
      while (next++ < count)
        if (!one_handshake(host, port)) failed++;
    });
  for (auto& t : threads) t.join();
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  std::printf("handshakes %d seconds %.3f rate %.1f failed %d\n", count,
              seconds, count / seconds, int(failed));
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int local_port = 0, count = 0, parallel = 1;
  const char* roots = "certs";
  const char* name = nullptr;
  int i = 1;
  for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    std::string o = argv[i];
    if (o == "--local-port")
      local_port = std::atoi(argv[i + 1]);
    else if (o == "--roots")
      roots = argv[i + 1];
    else if (o == "--name")
      name = argv[i + 1];
    else if (o == "--handshakes")
      count = std::atoi(argv[i + 1]);
    else if (o == "--parallel")
      parallel = std::atoi(argv[i + 1]);
  }
  if (argc - i != 2) {
    std::fprintf(stderr, "usage: tlsprobe [options] HOST PORT\n");
    return 1;
  }
  load_root_certificates_from(str(roots));
  if (count > 0)
    return load_mode(argv[i], std::atoi(argv[i + 1]), count, parallel);
  return pipe_mode(argv[i], std::atoi(argv[i + 1]), local_port, name);
}
