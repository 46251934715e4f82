// Test helper: a private MariaDB server in a scratch folder, on a port of
// the test's own (127.0.0.1 only, its own socket), with the statements of
// the mariadb client run as root through that socket. Start it, stop it
// gracefully or by SIGKILL, and start it again on the same data.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shell.h"

struct mariadb_server {
  std::string base;  // the scratch folder
  int port = 0;
  bool up = false;

  mariadb_server() = default;
  mariadb_server(const mariadb_server&) = delete;
  mariadb_server& operator=(const mariadb_server&) = delete;
  ~mariadb_server() { stop(); }

  // Native AIO reserves kernel AIO slots per server (fs.aio-max-nr is
  // shared by the machine); several test servers at once ran out of them
  // and failed to start.
  static constexpr const char* native_aio_off = "--innodb-use-native-aio=0";
  // A folder of temporary files per server: each server deletes every
  // "#sql" file in its tmpdir as it starts, so with a shared /tmp one
  // server's start removed another's bootstrap tables and its install
  // failed ("Unknown table 'mysql.tmp_user_sys'").
  std::string tmpdir_option() const { return "--tmpdir=" + base + "/tmp"; }
  static int run(const std::string& cmd) { return std::system(cmd.c_str()); }
  std::string socket() const { return base + "/sock"; }
  // What the install and the server wrote, for failure messages.
  std::string server_log() const {
    return "install.log:\n" + read_file(base + "/install.log") +
           "server.log:\n" + read_file(base + "/server.log");
  }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Makes the data folder under folder (once) and starts the server on the
  // port; with grants off every login is accepted. Waits until it answers.
  bool start(const std::string& folder, int server_port, bool grants = true) {
    base = folder;
    port = server_port;
    std::string setup = "mkdir -p " + base + "/tmp" +
                        " && timeout 120 mariadb-install-db --no-defaults "
                        "--datadir=" +
                        base + "/data " + tmpdir_option() +
                        " --user=root --skip-test-db "
                        "--auth-root-authentication-method=normal " +
                        native_aio_off + " > " + base + "/install.log 2>&1";
    if (run(setup) != 0) return false;
    skip_grants = !grants;
    return restart();
  }
  // Starts the server again on the same data; waits until it answers.
  bool restart() {
    std::string start =
        "/usr/sbin/mariadbd --no-defaults --datadir=" + base + "/data " +
        tmpdir_option() + " --user=root --port=" + std::to_string(port) +
        " --bind-address=127.0.0.1 --socket=" + socket() +
        " --pid-file=" + base + "/pid " +
        (skip_grants ? "--skip-grant-tables " : "") + native_aio_off +
        " --innodb-buffer-pool-size=16M --max-connections=200 >> " + base +
        "/server.log 2>&1 & echo $! > " + base + "/shell.pid";
    if (run(start) != 0) return false;
    up = true;
    return wait_ready();
  }
  bool wait_ready() {
    std::string ping = "mariadb-admin --no-defaults --socket=" + socket() +
                       " -uroot ping >/dev/null 2>&1";
    for (int i = 0; i < 600; ++i) {
      if (run(ping) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The server process (the one this helper started).
  pid_t pid() const {
    return static_cast<pid_t>(
        std::atoi(read_file(base + "/shell.pid").c_str()));
  }
  // Waits until the server process has gone.
  void wait_gone() {
    pid_t p = pid();
    for (int i = 0; i < 600 && p > 0 && ::kill(p, 0) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // mariadb-admin shutdown, then waits until the process has ended.
  void stop() {
    if (!up) return;
    run("timeout 60 mariadb-admin --no-defaults --socket=" + socket() +
        " -uroot shutdown >/dev/null 2>&1");
    wait_gone();
    up = false;
  }
  // SIGKILL to the server process; waits until it has ended.
  void kill_hard() {
    if (!up) return;
    pid_t p = pid();
    if (p > 0) ::kill(p, SIGKILL);
    wait_gone();
    up = false;
  }

  // Runs the SQL text as root through the socket (latin1, tab-separated,
  // no column names) in the database (none when empty); what it wrote,
  // errors included.
  std::string sql(const std::string& text, const std::string& database = "") {
    std::string in = base + "/in.sql", out = base + "/out.txt";
    {
      std::ofstream f(in, std::ios::binary);
      f << text;
    }
    run("timeout 60 mariadb --no-defaults --default-character-set=latin1 "
        "--batch --skip-column-names --socket=" +
        socket() + " -uroot " + database + " < " + in + " > " + out + " 2>&1");
    return read_file(out);
  }

  // The records set-up: database cdrdb, the table cdr (the template fields
  // as VARBINARY(255), InnoDB, an ordering column n), the table other and
  // the user cdr@127.0.0.1 with the password s3cret by the native-password
  // method, INSERT on cdr and CREATE, INSERT, SELECT, DELETE on the
  // delivery table. An empty text when the method is there and the user
  // has it; otherwise what is wrong.
  std::string setup_records(bool delivery_grants = true) {
    std::string out = sql(
        "CREATE DATABASE cdrdb;\n"
        "CREATE TABLE cdrdb.cdr (n INT AUTO_INCREMENT PRIMARY KEY, "
        "start_date_time VARBINARY(255), extension VARBINARY(255), "
        "remote_call_id VARBINARY(255), duration VARBINARY(255), call_id "
        "VARBINARY(255), sip_from VARBINARY(255), sip_to VARBINARY(255)) "
        "ENGINE=InnoDB;\n"
        "CREATE TABLE cdrdb.other (a INT) ENGINE=InnoDB;\n"
        "CREATE USER 'cdr'@'127.0.0.1' IDENTIFIED VIA mysql_native_password "
        "USING PASSWORD('s3cret');\n"
        "GRANT INSERT ON cdrdb.cdr TO 'cdr'@'127.0.0.1';\n" +
        std::string(delivery_grants
                        ? "GRANT CREATE, INSERT, SELECT, DELETE ON "
                          "cdrdb.deravud_delivered TO 'cdr'@'127.0.0.1';\n"
                        : ""));
    if (!out.empty()) return out;
    std::string status =
        sql("SELECT PLUGIN_STATUS FROM information_schema.PLUGINS WHERE "
            "PLUGIN_NAME='mysql_native_password';");
    if (status != "ACTIVE\n")
      return "mysql_native_password is not active: " + status;
    std::string plugin =
        sql("SELECT JSON_VALUE(priv, '$.plugin') FROM mysql.global_priv WHERE "
            "user='cdr';");
    if (plugin != "mysql_native_password\n")
      return "user cdr does not log in by mysql_native_password: " + plugin;
    return "";
  }

 private:
  bool skip_grants = false;
};
