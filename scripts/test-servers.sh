#!/usr/bin/env bash
# Throwaway servers for the MySQL and SSH tests, on 127.0.0.1 and random free
# ports: a MariaDB in its own data folder, and OpenSSH servers with a throwaway
# host key and a test user that exists only for the run. Sourced by
# test-services.sh: dl_servers_start exports where they are (DL_TEST_MYSQL_*,
# DL_TEST_SSH_*), dl_servers_stop removes everything again.
#
# Used alone: bash scripts/test-servers.sh COMMAND... runs COMMAND with the
# servers up.

PATH="$PATH:/usr/sbin:/sbin"

dl_free_port() {
  python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

dl_random() { head -c 64 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c "$1"; }

# Waits until something accepts on 127.0.0.1:$1 (or $2 seconds pass).
dl_wait_port() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

dl_servers_dir=""
dl_mariadb_pid=""
dl_sshd_pids=()
dl_ssh_user_created=""

dl_start_mariadb() {
  local dir="$dl_servers_dir/mariadb" port user_opt=()
  # Its own temporary folder: every MariaDB that starts removes the "#sql"
  # files in its temporary folder, and the tests start private servers of
  # their own while this one is working.
  mkdir -p "$dir/tmp"
  port=$(dl_free_port)
  [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
  if ! mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" "${user_opt[@]}" \
       --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
       >"$dir/install.log" 2>&1; then
    echo "test-servers: mariadb-install-db failed:" >&2; tail -n 20 "$dir/install.log" >&2
    return 1
  fi
  mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" "${user_opt[@]}" --socket="$dir/mysqld.sock" \
    --port="$port" --bind-address=127.0.0.1 --skip-name-resolve --pid-file="$dir/mysqld.pid" \
    --log-error="$dir/error.log" --skip-log-bin --innodb-buffer-pool-size=32M \
    --max-connections=200 >/dev/null 2>&1 &
  dl_mariadb_pid=$!
  local i
  for ((i = 0; i < 300; i++)); do
    mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1 && break
    kill -0 "$dl_mariadb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; then
    echo "test-servers: MariaDB did not start:" >&2; tail -n 20 "$dir/error.log" >&2
    return 1
  fi
  local admin_pw user_pw
  admin_pw=$(dl_random 24)
  user_pw=$(dl_random 24)
  mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot <<SQL || return 1
CREATE USER 'dladmin'@'127.0.0.1' IDENTIFIED BY '$admin_pw';
GRANT ALL ON *.* TO 'dladmin'@'127.0.0.1' WITH GRANT OPTION;
CREATE DATABASE dltest CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'dltest'@'127.0.0.1' IDENTIFIED BY '$user_pw';
GRANT ALL ON \`dltest\`.* TO 'dltest'@'127.0.0.1';
SQL
  export DL_TEST_MYSQL_HOST=127.0.0.1 DL_TEST_MYSQL_PORT="$port" \
         DL_TEST_MYSQL_USER=dltest DL_TEST_MYSQL_PASSWORD="$user_pw" DL_TEST_MYSQL_DATABASE=dltest \
         DL_TEST_MYSQL_ADMIN_USER=dladmin DL_TEST_MYSQL_ADMIN_PASSWORD="$admin_pw"
}

# One sshd: $1 name, $2 port, further lines of configuration on stdin.
dl_start_sshd() {
  local dir="$dl_servers_dir/sshd" name=$1 port=$2
  {
    cat <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/host_ed25519
PidFile $dir/$name.pid
AllowUsers $DL_TEST_SSH_USER
PermitRootLogin no
UsePAM no
StrictModes no
AuthorizedKeysFile none
KbdInteractiveAuthentication no
X11Forwarding no
AllowAgentForwarding no
AllowStreamLocalForwarding no
GatewayPorts no
PermitTunnel no
PermitTTY no
ForceCommand /bin/false
MaxStartups 100:30:200
LoginGraceTime 30
LogLevel DEBUG1
CONF
    cat
  } >"$dir/$name.conf"
  sshd -t -f "$dir/$name.conf" || return 1
  "$(command -v sshd)" -D -f "$dir/$name.conf" -E "$dir/$name.log" &
  dl_sshd_pids+=($!)
  dl_wait_port "$port" 15 || { echo "test-servers: sshd $name did not start" >&2; cat "$dir/$name.log" >&2; return 1; }
}

dl_start_sshds() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "test-servers: not root, so no SSH server with a password login can run; the SSH tests will be SKIPPED" >&2
    return 0
  fi
  local dir="$dl_servers_dir/sshd"
  mkdir -p "$dir" /run/sshd
  chmod 755 /run/sshd
  ssh-keygen -q -t ed25519 -N '' -C dltest-host -f "$dir/host_ed25519" || return 1
  # The test user exists only for this run and can do nothing but forward to
  # the test MariaDB; its password holds the characters that break careless quoting.
  local user pw
  user="dlt$(dl_random 8)"
  pw="p:w 'q\"\\b $(dl_random 10)"
  useradd -M -d /nonexistent -s /usr/sbin/nologin "$user" || return 1
  dl_ssh_user_created=$user
  printf '%s:%s\n' "$user" "$pw" | chpasswd || return 1
  export DL_TEST_SSH_HOST=127.0.0.1 DL_TEST_SSH_USER="$user" DL_TEST_SSH_PASSWORD="$pw" \
         DL_TEST_SSH_HOST_KEY="$dir/host_ed25519.pub"
  local p1 p2 p3 p4 p5 p6
  p1=$(dl_free_port); p2=$(dl_free_port); p3=$(dl_free_port); p4=$(dl_free_port); p5=$(dl_free_port); p6=$(dl_free_port)
  dl_start_sshd main "$p1" <<CONF || return 1
PasswordAuthentication yes
PubkeyAuthentication no
AllowTcpForwarding local
PermitOpen 127.0.0.1:$DL_TEST_MYSQL_PORT
CONF
  dl_start_sshd pubkey "$p2" <<CONF || return 1
PasswordAuthentication no
PubkeyAuthentication yes
AllowTcpForwarding local
PermitOpen 127.0.0.1:$DL_TEST_MYSQL_PORT
CONF
  dl_start_sshd noforward "$p3" <<CONF || return 1
PasswordAuthentication yes
PubkeyAuthentication no
AllowTcpForwarding no
CONF
  # Closes a connection as soon as it has had no channel open for a second, as
  # a server may do with a tunnel that forwards nothing.
  dl_start_sshd idleclose "$p4" <<CONF || return 1
PasswordAuthentication yes
PubkeyAuthentication no
AllowTcpForwarding local
PermitOpen 127.0.0.1:$DL_TEST_MYSQL_PORT
UnusedConnectionTimeout 1
CONF
  # Hangs up instead of answering the first refused password, as a server does
  # that allows one try only: the login fails without the usual refusal.
  dl_start_sshd onetry "$p5" <<CONF || return 1
PasswordAuthentication yes
PubkeyAuthentication no
AllowTcpForwarding no
MaxAuthTries 1
CONF
  # Forwards to any port of this machine's loopback, where the tests' stand-in
  # servers listen.
  dl_start_sshd anyport "$p6" <<CONF || return 1
PasswordAuthentication yes
PubkeyAuthentication no
AllowTcpForwarding local
PermitOpen 127.0.0.1:*
CONF
  export DL_TEST_SSH_PORT="$p1" DL_TEST_SSH_PUBKEY_ONLY_PORT="$p2" DL_TEST_SSH_NO_FORWARD_PORT="$p3" \
         DL_TEST_SSH_IDLE_CLOSE_PORT="$p4" DL_TEST_SSH_ONE_TRY_PORT="$p5" DL_TEST_SSH_ANY_PORT_PORT="$p6" \
         DL_TEST_SSH_LOG="$dir/main.log"
}

dl_servers_stop() {
  local pid
  # A server that is gone before its stop took every later test down with it:
  # say so, with the end of its log, which holds a crash's stack.
  if [ -n "$dl_mariadb_pid" ] && ! kill -0 "$dl_mariadb_pid" 2>/dev/null; then
    echo "test-servers: the test MariaDB ended during the run; the end of its log:" >&2
    tail -n 80 "$dl_servers_dir/mariadb/error.log" >&2
  fi
  for pid in "${dl_sshd_pids[@]}" $dl_mariadb_pid; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${dl_sshd_pids[@]}" $dl_mariadb_pid; do
    wait "$pid" 2>/dev/null
  done
  dl_sshd_pids=(); dl_mariadb_pid=""
  if [ -n "$dl_ssh_user_created" ]; then
    userdel "$dl_ssh_user_created" 2>/dev/null || true
    dl_ssh_user_created=""
  fi
  [ -n "$dl_servers_dir" ] && rm -rf "$dl_servers_dir"
  dl_servers_dir=""
}

dl_servers_start() {
  dl_servers_dir=$(mktemp -d /tmp/dlservers.XXXXXX)
  if ! command -v mariadbd >/dev/null || ! command -v sshd >/dev/null; then
    echo "test-servers: mariadb-server or openssh-server is missing (scripts/install-deps.sh test installs them)" >&2
    return 1
  fi
  dl_start_mariadb || { echo "test-servers: the test MariaDB did not start" >&2; return 1; }
  dl_start_sshds || { echo "test-servers: the test sshd did not start" >&2; return 1; }
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  trap dl_servers_stop EXIT
  trap 'exit 130' INT TERM
  dl_servers_start || exit 1
  "$@"
fi
