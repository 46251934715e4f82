# A private MariaDB for the end-to-end scripts, with the same options as
# tests/support/mariadb.h: a scratch data folder, 127.0.0.1 on a port of the
# script's own, its own socket, statements run as root through that socket.
# Source it after setting tmp; the server is stopped by mariadb_stop (the
# caller's EXIT trap should call it).
#
# mariadb_start DIR PORT: makes the data folder once and starts the server;
# mariadb_restart: starts it again on the same data; mariadb_stop: graceful
# shutdown; mariadb_kill: SIGKILL to the process this started; mariadb_sql
# TEXT [DATABASE]: runs the text (latin1, tab-separated, no column names);
# mariadb_setup_records: the database cdrdb, its tables cdr and other and
# the user cdr@127.0.0.1 (password s3cret, native-password method) with its
# grants; fails when that login method is not there.

mariadb_dir=""
mariadb_port=""
mariadb_pid=""

mariadb_start() {
  mariadb_dir=$1 mariadb_port=$2
  mkdir -p "$mariadb_dir/tmp"
  timeout 120 mariadb-install-db --no-defaults --datadir="$mariadb_dir/data" \
    --tmpdir="$mariadb_dir/tmp" --user=root --skip-test-db --auth-root-authentication-method=normal \
    --innodb-use-native-aio=0 >"$mariadb_dir/install.log" 2>&1 || return 1
  mariadb_restart
}

# Native AIO off: its kernel slots (fs.aio-max-nr) are shared by every
# server on the machine, and test servers running at once ran out of them.
# A tmpdir per server: each server deletes every "#sql" file in its tmpdir
# as it starts, so in a shared /tmp one server's start removed another's
# bootstrap tables and that install failed.
mariadb_restart() {
  /usr/sbin/mariadbd --no-defaults --datadir="$mariadb_dir/data" \
    --tmpdir="$mariadb_dir/tmp" --user=root \
    --port="$mariadb_port" --bind-address=127.0.0.1 \
    --socket="$mariadb_dir/sock" --pid-file="$mariadb_dir/pid" \
    --innodb-use-native-aio=0 --innodb-buffer-pool-size=16M --max-connections=200 \
    >>"$mariadb_dir/server.log" 2>&1 &
  mariadb_pid=$!
  local i
  for i in $(seq 600); do
    mariadb-admin --no-defaults --socket="$mariadb_dir/sock" -uroot ping \
      >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

mariadb_wait_gone() {
  local i
  for i in $(seq 600); do kill -0 "$mariadb_pid" 2>/dev/null || return 0; sleep 0.1; done
}

mariadb_stop() {
  [ -n "$mariadb_pid" ] || return 0
  timeout 60 mariadb-admin --no-defaults --socket="$mariadb_dir/sock" -uroot \
    shutdown >/dev/null 2>&1
  mariadb_wait_gone
  mariadb_pid=""
}

mariadb_kill() {
  [ -n "$mariadb_pid" ] || return 0
  kill -9 "$mariadb_pid" 2>/dev/null
  mariadb_wait_gone
  mariadb_pid=""
}

mariadb_sql() {
  printf '%s' "$1" | timeout 60 mariadb --no-defaults \
    --default-character-set=latin1 --batch --skip-column-names \
    --socket="$mariadb_dir/sock" -uroot ${2:-} 2>&1
}

mariadb_setup_records() {
  local out
  out=$(mariadb_sql "CREATE DATABASE cdrdb;
CREATE TABLE cdrdb.cdr (n INT AUTO_INCREMENT PRIMARY KEY,
  start_date_time VARBINARY(255), extension VARBINARY(255),
  remote_call_id VARBINARY(255), duration VARBINARY(255),
  call_id VARBINARY(255), sip_from VARBINARY(255), sip_to VARBINARY(255))
  ENGINE=InnoDB;
CREATE TABLE cdrdb.other (a INT) ENGINE=InnoDB;
CREATE USER 'cdr'@'127.0.0.1' IDENTIFIED VIA mysql_native_password
  USING PASSWORD('s3cret');
GRANT INSERT ON cdrdb.cdr TO 'cdr'@'127.0.0.1';
GRANT CREATE, INSERT, SELECT, DELETE ON cdrdb.deravud_delivered
  TO 'cdr'@'127.0.0.1';")
  [ -z "$out" ] || { echo "$out"; return 1; }
  [ "$(mariadb_sql "SELECT PLUGIN_STATUS FROM information_schema.PLUGINS
    WHERE PLUGIN_NAME='mysql_native_password';")" = ACTIVE ] ||
    { echo "mysql_native_password is not active"; return 1; }
  [ "$(mariadb_sql "SELECT JSON_VALUE(priv, '\$.plugin') FROM
    mysql.global_priv WHERE user='cdr';")" = mysql_native_password ] ||
    { echo "user cdr does not log in by mysql_native_password"; return 1; }
}
