// A DNS server for the resolver tests: dnsmasq on 127.0.0.1:53 inside the
// test program's private network, with a test resolv.conf mounted over
// /etc/resolv.conf, and the SIP work-queue thread plus a loop serving the
// resolver's sockets. Queries dnsmasq saw are read from its log.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/shell.h"
#include "../support/temp_dir.h"
#include "foundation/host_network.h"
#include "foundation/run_locks.h"
#include "foundation/timeout.h"
#include "net_fixture.h"
#include "sip_fixture.h"
#include "transport/dns_resolver.h"
#include "transport/fd_wait.h"
#include "transport/sip_network.h"

extern char** environ;

struct dns_server_fixture {
  temp_dir dir;
  pid_t pid = -1;

  bool start() {
    dir.write("resolv.conf", "nameserver 127.0.0.1\nsearch example.test\n");
    if (mount(dir.file("resolv.conf").c_str(), "/etc/resolv.conf", nullptr,
              MS_BIND, nullptr) != 0)
      return false;
    std::vector<std::string> args = {
        "dnsmasq",
        "--no-daemon",
        "--conf-file=/dev/null",
        "--no-resolv",
        "--no-hosts",
        "--bind-interfaces",
        "--listen-address=127.0.0.1",
        "--local=/example.test/",
        "--local-ttl=60",
        "--pid-file=",
        "--host-record=sip1.example.test,127.0.0.1,::1",
        "--host-record=sip2.example.test,127.0.0.1",
        "--srv-host=_sip._udp.example.test,sip1.example.test,5070,10,60",
        "--srv-host=_sip._udp.example.test,sip2.example.test,5072,20,0",
        "--naptr-record=example.test,10,50,s,SIP+D2U,,_sip._udp.example.test",
        "--cname=alias1.example.test,sip1.example.test",
        "--cname=alias2.example.test,alias1.example.test",
        "--host-record=ttl2.example.test,127.0.0.3,2",
        "--host-record=dual.example.test,127.0.0.5,::5",
        "--log-queries",
        "--log-facility=" + dir.file("queries.log"),
    };
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid, "dnsmasq", nullptr, nullptr, argv.data(), environ) !=
        0)
      return false;
    // Ready once dig gets an answer (the fixture checked with a real client).
    for (int i = 0; i < 50; ++i) {
      if (shell_line("dig +short +time=1 +tries=1 @127.0.0.1 "
                     "sip1.example.test A 2>/dev/null") == "127.0.0.1")
        return true;
      usleep(100000);
    }
    return false;
  }

  void stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    umount("/etc/resolv.conf");
  }

  // Queries dnsmasq logged for the name and type ("A", "AAAA", "SRV", ...).
  int queries(const std::string& name, const std::string& type) {
    std::ifstream in(dir.file("queries.log"));
    std::string line, want = "query[" + type + "] " + name + " from";
    int n = 0;
    while (std::getline(in, line))
      if (line.find(want) != std::string::npos) ++n;
    return n;
  }
};

// The resolver is served by the SIP threads.
inline void start_dns_threads() { start_sip_threads(); }
