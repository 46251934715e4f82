// The TFTP server over real UDP sockets on loopback: the test's socket sends
// datagrams into the two entry points and reads the answers; the timers are
// fired by calling their callbacks.
#include "provisioning/tftp.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <string>

#include "../support/pbx_config.h"
#include "config/setting_numbers.h"
#include "foundation/files.h"
#include "foundation/run_locks.h"
#include "foundation/text_util.h"
#include "provisioning/plug_and_play.h"
#include "provisioning/pnp_web.h"

namespace {

str bytes(const std::string& b) { return str(b.data(), int(b.size())); }

// The web server's rule, as far as these cases need it.
bool test_safe_name(const str& name) {
  str t = trim(name, str::lws);
  if (t.empty() || t[0] == '/' || t[0] == '.' || t.find(str("..")) >= 0)
    return false;
  for (int i = 0; i < t.length(); ++i) {
    unsigned char c = t[i];
    if (!isalnum(c) && c != '.' && c != '_' && c != '-' && c != '/')
      return false;
  }
  return true;
}
str test_template(const str&) { return str("gen {attribute x}"); }
void test_query(const str& text, std::map<str, str>& out) {
  for (const str& pair : split_to_list(text, '&'))
    out[to_lower(pair.field(0, '='))] = pair.field(1, '=');
}

struct Tftp : pbx_config {
  udp_socket listen, phone, other;
  ip_port phone_ep, other_ep;
  pnp_web_call_table saved = pnp_web;
  void SetUp() override {
    pbx_config::SetUp();
    set_log_length(-1);
    ctrl_run_mutex.lock();
    pnp_web.safe_file_name = test_safe_name;
    pnp_web.web_file = test_template;
    pnp_web.parse_query_string = test_query;
    str lo("\x7f\x00\x00\x01", 4);
    ASSERT_TRUE(listen.open(0, lo, false));
    ASSERT_TRUE(phone.open(0, lo, false));
    ASSERT_TRUE(other.open(0, lo, false));
    phone_ep.address = other_ep.address = lo;
    phone_ep.port = phone.local_port();
    other_ep.port = other.local_port();
    ::mkdir("tftp", 0700);
  }
  void TearDown() override {
    tftp_transfers.clear();
    pnp_entries.clear();
    pnp_web = saved;
    ctrl_run_mutex.unlock();
    pbx_config::TearDown();
  }
  void file(const char* name, size_t size) {
    std::string data(size, 0);
    for (size_t i = 0; i < size; ++i) data[i] = char('a' + i % 26);
    write_file(bytes(data), str("tftp/") + str(name));
  }
  void rrq(const std::string& name, const ip_port& from) {
    tftp_receive_request(
        listen,
        bytes(std::string("\0\1", 2) + name + std::string("\0octet\0", 7)),
        from);
  }
  // The next datagram for the socket within 2 s; empty when none.
  str next(udp_socket& sock, ip_port* sender = nullptr) {
    pollfd p{sock.fd(), POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return str();
    str d;
    ip_port from;
    sock.receive(d, from);
    if (sender) *sender = from;
    return d;
  }
  bool quiet(udp_socket& sock) {
    pollfd p{sock.fd(), POLLIN, 0};
    return ::poll(&p, 1, 50) == 0;
  }
  void ack(int port, int block, const ip_port& from) {
    auto it = tftp_transfers.find(port);
    if (it == tftp_transfers.end()) return;
    std::string a("\0\4", 2);
    a += char(block >> 8);
    a += char(block & 0xFF);
    tftp_receive_transfer(it->second, bytes(a), from);
  }
  // Reads a whole file in lock step; the transfer's port in *port.
  std::string fetch(const char* name, int* port = nullptr) {
    rrq(name, phone_ep);
    std::string got;
    for (int block = 1;; ++block) {
      ip_port from;
      str d = next(phone, &from);
      if (d.length() < 4 || d[1] != 3)
        return "ERROR:" + s(cut_at_nul(d.substr(4)));
      EXPECT_EQ(d.get_u16_be(2), block & 0xFFFF);
      if (port) *port = from.port;
      got += s(d.substr(4));
      ack(from.port, block, phone_ep);
      if (d.length() - 4 < 512) break;
    }
    return got;
  }
};

TEST_F(Tftp, PlainFilesInLockStep) {
  for (size_t size : {0, 511, 512, 513, 1048576}) {
    std::string name = "f" + std::to_string(size);
    file(name.c_str(), size);
    std::string got = fetch(name.c_str());
    EXPECT_EQ(got.size(), size);
    EXPECT_EQ(s(read_file(str("tftp/") + str(name.c_str()))), got);
    EXPECT_TRUE(tftp_transfers.empty()) << size;
  }
  EXPECT_GE(count_log("TFTP: Transfer finished successfully"), 5);
}

TEST_F(Tftp, MissingNamesAndUnsafeNames) {
  file("sub/a.cfg", 10);
  EXPECT_EQ(fetch("sub/a.cfg").size(), 10u);
  for (const char* bad : {"../x", "/etc/passwd", "a/../../b", "\\x", ".hidden",
                          "c:x", "nothere"}) {
    EXPECT_EQ(fetch(bad), "ERROR:File Not Found") << bad;
  }
  // A name without NUL is the empty name.
  tftp_receive_request(listen, bytes(std::string("\0\1abc", 5)), phone_ep);
  str d = next(phone);
  EXPECT_EQ(s(d), std::string("\0\5\0\1File Not Found\0", 19));
  // Not regular files.
  ::mkdir("tftp/dir", 0700);
  ::mkfifo("tftp/fifo", 0600);
  EXPECT_EQ(fetch("dir"), "ERROR:File Not Found");
  EXPECT_EQ(fetch("fifo"), "ERROR:File Not Found");
  EXPECT_TRUE(tftp_transfers.empty());
}

TEST_F(Tftp, RepetitionsAcksAndStrangers) {
  file("r", 2000);
  rrq("r", phone_ep);
  ip_port from;
  str first = next(phone, &from);
  ASSERT_EQ(first.length(), 516);
  rrq("r", phone_ep);  // the phone's retransmission
  EXPECT_EQ(count_log("TFTP: Message repetition, dropping read request for r"),
            1);
  EXPECT_EQ(tftp_transfers.size(), 1u);
  rrq("r", other_ep);  // another port: a transfer of its own
  EXPECT_EQ(tftp_transfers.size(), 2u);
  next(other);
  // A stranger's ACK, a stale and a future one change nothing.
  ack(from.port, 1, other_ep);
  ack(from.port, 0, phone_ep);
  ack(from.port, 5, phone_ep);
  EXPECT_TRUE(quiet(phone));
  ack(from.port, 1, phone_ep);
  str second = next(phone);
  EXPECT_EQ(second.get_u16_be(2), 2);
}

TEST_F(Tftp, RetransmitsFourTimesThenGivesUp) {
  file("slow", 100);
  rrq("slow", phone_ep);
  ip_port from;
  str d = next(phone, &from);
  for (int i = 0; i < 3; ++i) {
    tftp_retransmit(from.port);
    EXPECT_EQ(s(next(phone)), s(d));
  }
  tftp_retransmit(from.port);  // the fourth send was the last
  EXPECT_TRUE(tftp_transfers.empty());
  EXPECT_EQ(
      count_log("TFTP: Retransmit timeout on " + s(ip_port_to_text(phone_ep))),
      1);
  tftp_idle_close(from.port);  // gone: nothing happens
}

TEST_F(Tftp, ErrorsFromThePhoneEndTheTransfer) {
  file("e", 100);
  for (int code : {0, 2}) {
    rrq("e", phone_ep);
    ip_port from;
    next(phone, &from);
    std::string e("\0\5\0", 3);
    e += char(code);
    e += "bye";
    e += '\0';
    tftp_receive_transfer(tftp_transfers.begin()->second, bytes(e), phone_ep);
    EXPECT_TRUE(tftp_transfers.empty());
  }
  EXPECT_EQ(count_log("TFTP: Received error 0: bye"), 1);
  EXPECT_EQ(count_log("TFTP: Received error 2: bye"), 1);
}

TEST_F(Tftp, QueryPartGoesToPlugAndPlay) {
  load_pnp_entries(
      str("<plug-and-play><file name=\"g.cfg\"><pattern>g.cfg</pattern>"
          "</file></plug-and-play>"));
  file("g.cfg?x=1", 5);  // the whole name is no plain file of it
  EXPECT_EQ(fetch("g.cfg?x=1&y=2"), "gen 1");
  EXPECT_EQ(count_log("TFTP: Request g.cfg?x=1&y=2"), 1);
}

TEST_F(Tftp, CapsPerPeer) {
  file("c", 100);
  for (int i = 0; i < tftp_transfers_per_peer + 2; ++i) {
    std::string name = "c" + std::to_string(i);
    file(name.c_str(), 100);
    rrq(name, phone_ep);
  }
  EXPECT_EQ(int(tftp_transfers.size()), tftp_transfers_per_peer);
  EXPECT_EQ(
      count_log("TFTP: Too many transfers for " + s(ip_port_to_text(phone_ep))),
      1);              // once a second at most
  rrq("c", other_ep);  // same address: refused too
  EXPECT_EQ(int(tftp_transfers.size()), tftp_transfers_per_peer);
}

TEST_F(Tftp, UploadsRefusedUnlessSwitchedOn) {
  auto wrq = [&](const std::string& name) {
    tftp_receive_request(
        listen,
        bytes(std::string("\0\2", 2) + name + std::string("\0octet\0", 7)),
        phone_ep);
  };
  wrq("up.cfg");
  EXPECT_EQ(s(next(phone)), std::string("\0\5\0\2Access violation\0", 21));
  EXPECT_TRUE(tftp_transfers.empty());
  set_setting(setting_tftp_write, str::t, false);
  wrq("../x");
  EXPECT_EQ(s(next(phone)), std::string("\0\5\0\2Access violation\0", 21));
  EXPECT_TRUE(tftp_transfers.empty());
}

TEST_F(Tftp, UploadInOrderThroughATemporaryFile) {
  set_setting(setting_tftp_write, str::t, false);
  tftp_receive_request(
      listen, bytes(std::string("\0\2up/load.cfg\0octet\0", 20)), phone_ep);
  ip_port from;
  EXPECT_EQ(s(next(phone, &from)), std::string("\0\4\0\0", 4));
  tftp_port& t = tftp_transfers.at(from.port);
  auto data = [&](int block, char fill, int n) {
    std::string d("\0\3", 2);
    d += char(block >> 8);
    d += char(block & 0xFF);
    d += std::string(n, fill);
    tftp_receive_transfer(t, bytes(d), phone_ep);
    return next(phone).get_u16_be(2);
  };
  EXPECT_EQ(data(1, 'a', 512), 1);
  EXPECT_EQ(data(2, 'b', 512), 2);
  EXPECT_EQ(data(2, 'x', 512), 2);  // a repeat: acknowledged, not stored
  EXPECT_FALSE(file_exists(str("tftp/up/load.cfg")));
  EXPECT_EQ(data(3, 'c', 10), 3);
  std::string want =
      std::string(512, 'a') + std::string(512, 'b') + "cccccccccc";
  EXPECT_EQ(s(read_file(str("tftp/up/load.cfg"))), want);
  EXPECT_EQ(data(3, 'c', 10), 3);  // the final block again: acknowledged
  EXPECT_EQ(s(list_directory(str("tftp/up"), false)), "load.cfg\r\n");
  tftp_idle_close(from.port);
  EXPECT_TRUE(tftp_transfers.empty());
}

TEST_F(Tftp, CutOffUploadLeavesNothing) {
  set_setting(setting_tftp_write, str::t, false);
  tftp_receive_request(listen, bytes(std::string("\0\2cut.cfg\0octet\0", 16)),
                       phone_ep);
  ip_port from;
  next(phone, &from);
  std::string d("\0\3\0\1", 4);
  d += std::string(512, 'z');
  tftp_receive_transfer(tftp_transfers.at(from.port), bytes(d), phone_ep);
  next(phone);
  tftp_idle_close(from.port);
  EXPECT_EQ(s(list_directory(str("tftp"), false)), "");
}

}  // namespace
