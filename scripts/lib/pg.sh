# Helpers for the private PostgreSQL 15 clusters our scripts run (never the system cluster).
# Source this file from bash; every function returns non-zero on failure.
#
# Layout of a cluster folder DIR:
#   DIR/data/          the cluster itself (owned by the `postgres` system user when we run as root)
#   DIR/data/server.log
#   DIR/superuser.pw   the superuser's generated password (mode 600, owned by the caller)
#   DIR/port           the port of the running server, written by pg_cluster_start
#
# The server listens on 127.0.0.1 only and opens no Unix socket, so nothing lands in shared
# folders. Every connection, the superuser's included, authenticates with SCRAM.

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
# Database the product schema lives in.
PG_DATABASE=${PG_DATABASE:-vemra}
# Name of the cluster's superuser; used only by scripts, for migrations.
PG_SUPERUSER=${PG_SUPERUSER:-postgres}

# pg__run CMD...: run CMD as the cluster's owner: the `postgres` system user when we are root
# (initdb and the server refuse to run as root), otherwise as ourselves.
pg__run() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# pg_cluster_init DIR: create a fresh cluster in DIR/data with a generated superuser password.
# DIR may exist but DIR/data must not. Every folder above DIR must be traversable by the
# `postgres` user when we are root (a folder made by mktemp under /tmp is fixed up here).
pg_cluster_init() {
  local dir=${1:?pg_cluster_init DIR}
  if [ -e "$dir/data" ]; then
    echo "pg_cluster_init: $dir/data already exists" >&2; return 1
  fi
  mkdir -p "$dir" || return 1
  dir=$(cd "$dir" && pwd) || return 1
  (umask 077 && head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' > "$dir/superuser.pw") || return 1
  mkdir "$dir/data" || return 1
  # initdb wants an empty folder, so the password file goes beside it for the moment.
  local pwfile="$dir/.initdb.pw"
  if [ "$(id -u)" -eq 0 ]; then
    # The server's owner must reach its data folder; the password file stays private to root.
    chmod 711 "$dir" || return 1
    if ! runuser -u postgres -- test -x "$dir"; then
      echo "pg_cluster_init: the postgres user cannot reach $dir; make its parent folders traversable" >&2
      return 1
    fi
    chown postgres: "$dir/data" || return 1
  fi
  chmod 700 "$dir/data" || return 1
  (umask 077 && cp "$dir/superuser.pw" "$pwfile") || return 1
  [ "$(id -u)" -ne 0 ] || chown postgres: "$pwfile" || return 1
  local rc=0
  pg__run "$PG_BIN/initdb" -D "$dir/data" -U "$PG_SUPERUSER" --pwfile="$pwfile" \
    --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || rc=$?
  rm -f "$pwfile"
  if [ "$rc" -ne 0 ]; then
    cat "$dir/initdb.log" >&2; return "$rc"
  fi
  # Loopback TCP only, no Unix socket; only SCRAM logins from 127.0.0.1.
  pg__run tee -a "$dir/data/postgresql.conf" >/dev/null <<'EOF' || return 1
listen_addresses = '127.0.0.1'
unix_socket_directories = ''
password_encryption = 'scram-sha-256'
EOF
  printf 'host all all 127.0.0.1/32 scram-sha-256\n' | pg__run tee "$dir/data/pg_hba.conf" >/dev/null
}

# pg_cluster_start DIR PORT [SETTING=VALUE...]: start the cluster of DIR on 127.0.0.1:PORT,
# wait until it accepts connections and make sure the product database exists. Extra
# arguments are server settings for this run (e.g. fsync=off for throw-away test clusters).
pg_cluster_start() {
  local dir=${1:?pg_cluster_start DIR PORT} port=${2:?pg_cluster_start DIR PORT}
  shift 2
  [[ $port =~ ^[0-9]+$ ]] || { echo "pg_cluster_start: bad port $port" >&2; return 1; }
  local opts="-p $port" s
  for s in "$@"; do
    [[ $s =~ ^[a-z_.]+=[A-Za-z0-9_.]+$ ]] || { echo "pg_cluster_start: bad setting $s" >&2; return 1; }
    opts+=" -c $s"
  done
  if ! pg__run "$PG_BIN/pg_ctl" -D "$dir/data" -l "$dir/data/server.log" -w -t 60 -o "$opts" start >/dev/null; then
    echo "pg_cluster_start: the server did not start; its log:" >&2
    tail -n 30 "$dir/data/server.log" >&2
    return 1
  fi
  echo "$port" > "$dir/port"
  (
    pg_superuser_env "$dir" postgres || exit 1
    exists=$(psql -X -qAt -c "select 1 from pg_database where datname = '$PG_DATABASE'") || exit 1
    [ "$exists" = 1 ] || psql -X -q -c "create database $PG_DATABASE"
  )
}

# pg_throwaway_cluster DIR: a fresh cluster in DIR started on a free port without durability,
# for tests. Another process may grab the port first, so starting is tried three times.
pg_throwaway_cluster() {
  local dir=${1:?pg_throwaway_cluster DIR} attempt
  pg_cluster_init "$dir" || return 1
  for attempt in 1 2 3; do
    pg_cluster_start "$dir" "$(pg_free_port)" fsync=off synchronous_commit=off full_page_writes=off && return 0
  done
  echo "pg_throwaway_cluster: the cluster did not start" >&2
  return 1
}

# pg_cluster_stop DIR: stop the cluster of DIR if it runs (fast shutdown); quiet when it does not.
pg_cluster_stop() {
  local dir=${1:?pg_cluster_stop DIR}
  if [ -f "$dir/data/postmaster.pid" ]; then
    pg__run "$PG_BIN/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null || return 1
  fi
  rm -f "$dir/port"
}

# pg_install_vault_key DIR KEYFILE: the key of the social account vault, copied into the data
# folder of DIR's cluster as vemra_vault.key (mode 600, the server's own), where only the vault
# procedures read it (pg_read_file). The source file stays the one to back up.
pg_install_vault_key() {
  local dir=${1:?pg_install_vault_key DIR KEYFILE} key=${2:?pg_install_vault_key DIR KEYFILE}
  pg__run sh -c 'umask 077 && cat > "$1.tmp" && mv "$1.tmp" "$1"' _ "$dir/data/vemra_vault.key" < "$key"
}

# pg_free_port: print a TCP port on 127.0.0.1 that nothing listens on at the moment. It is
# taken below the kernel's range for outgoing connections when that leaves room: a busy machine
# may otherwise hand a port found free to a client socket before the server binds it.
pg_free_port() {
  local i p low=32768 top
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
  top=$(( low > 21000 ? low : 60000 ))
  for i in $(seq 1 200); do
    p=$((20000 + RANDOM % (top - 20000)))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"; return 0
    fi
  done
  echo "pg_free_port: no free port found" >&2
  return 1
}

# pg_superuser_url DIR [DATABASE]: print the superuser's connection string for the running
# cluster of DIR (the product database unless DATABASE is given). It holds the password: pass
# it to libpq, never print it to a log. Prefer pg_superuser_env for command-line tools, since
# a program's arguments are visible to every local user.
pg_superuser_url() {
  local dir=${1:?pg_superuser_url DIR} db=${2:-$PG_DATABASE}
  [ -f "$dir/port" ] || { echo "pg_superuser_url: $dir is not running" >&2; return 1; }
  printf 'postgresql://%s:%s@127.0.0.1:%s/%s\n' "$PG_SUPERUSER" "$(cat "$dir/superuser.pw")" "$(cat "$dir/port")" "$db"
}

# pg_superuser_env DIR [DATABASE]: export PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE
# so that psql, pg_prove and scripts/db-migrate reach the running cluster of DIR as its
# superuser without a password on any command line. Call it in a subshell to keep it contained.
pg_superuser_env() {
  local dir=${1:?pg_superuser_env DIR} db=${2:-$PG_DATABASE}
  [ -f "$dir/port" ] || { echo "pg_superuser_env: $dir is not running" >&2; return 1; }
  export PGHOST=127.0.0.1 PGPORT PGUSER=$PG_SUPERUSER PGPASSWORD PGDATABASE=$db
  PGPORT=$(cat "$dir/port") && PGPASSWORD=$(cat "$dir/superuser.pw")
}
