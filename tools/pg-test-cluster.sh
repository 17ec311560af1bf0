#!/bin/sh
# A throwaway PostgreSQL cluster for the register's tests and for trying the shared register.
#
#   pg-test-cluster.sh start DIR    create a cluster in DIR (removed first if left over), start it
#                                   on a free port of 127.0.0.1, create the test role and its
#                                   database, print the address postgresql://ROLE@127.0.0.1:PORT/DB
#   pg-test-cluster.sh stop DIR     stop the server and remove DIR
#   pg-test-cluster.sh halt DIR     stop the server, keep the cluster (a server gone away)
#   pg-test-cluster.sh resume DIR   start it again on the same port
#
# The server runs as an unprivileged user: as root, the `postgres` user that Debian's package
# creates; otherwise the calling user. It listens on 127.0.0.1 only (and a socket inside DIR);
# TCP connections need a password (scram-sha-256). The test role's password is random and goes
# only into DIR/pgpass (0600, for PGPASSFILE), never onto a command line. DIR/address holds the
# address. The role may create databases, so that each test can have one of its own.
set -eu

usage() { echo "usage: $0 start|stop|halt|resume DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
cmd=$1
dir=$2
case "$dir" in /*) ;; *) dir="$PWD/$dir" ;; esac

role=tintoral_test
db=tintoral_test

if [ -z "${PGBIN:-}" ]; then
    PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/pg_ctl" ]; then
    echo "pg-test-cluster: PostgreSQL's server programs are not installed (Debian: apt-get install postgresql)" >&2
    exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
        echo "pg-test-cluster: running as root but there is no 'postgres' user to run the server" >&2
        exit 1
    fi
    server_user=postgres
    as_server() { runuser -u postgres -- "$@"; }
else
    server_user=$(id -un)
    as_server() { "$@"; }
fi

data="$dir/data"
log="$dir/server.log"

server_start() {
    as_server "$PGBIN/pg_ctl" -D "$data" -l "$log" -w -t 60 -s start
}

server_stop() {
    if [ -f "$data/postmaster.pid" ]; then
        as_server "$PGBIN/pg_ctl" -D "$data" -m fast -w -t 60 -s stop || \
            as_server "$PGBIN/pg_ctl" -D "$data" -m immediate -w -t 60 -s stop || true
    fi
}

remove_cluster() {
    if [ -d "$data" ]; then server_stop; fi
    rm -rf "$dir"
}

case "$cmd" in
start)
    remove_cluster
    mkdir -p "$dir"
    if [ "$server_user" = postgres ]; then chown postgres "$dir"; fi
    chmod 0700 "$dir"
    as_server "$PGBIN/initdb" -D "$data" -U postgres -E UTF8 --locale=C.UTF-8 \
        --auth-local=peer --auth-host=scram-sha-256 --no-sync >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2; exit 1; }
    # Only the loopback address and a socket in the cluster's own folder.
    {
        echo "listen_addresses = '127.0.0.1'"
        echo "unix_socket_directories = '$dir'"
        echo "max_connections = 50"
    } | as_server tee -a "$data/postgresql.conf" >/dev/null

    # A free port: try random ones until the server starts on one (a port taken between a
    # check and the start would fail the same way, so starting is the check).
    started=""
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        port=$(( 20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000 ))
        echo "port = $port" | as_server tee -a "$data/postgresql.conf" >/dev/null
        if server_start 2>/dev/null; then started=1; break; fi
    done
    if [ -z "$started" ]; then
        echo "pg-test-cluster: the server did not start; its log:" >&2
        cat "$log" >&2 || true
        exit 1
    fi

    password=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
    # The statement goes through standard input; a failing statement must not be logged
    # with the password in it.
    as_server "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p "$port" -U postgres -d postgres <<EOF >/dev/null
SET log_min_error_statement = panic;
SET log_statement = 'none';
CREATE ROLE $role LOGIN CREATEDB PASSWORD '$password';
CREATE DATABASE $db OWNER $role;
EOF
    (umask 077; printf '127.0.0.1:%s:*:%s:%s\n' "$port" "$role" "$password" >"$dir/pgpass")
    chmod 0600 "$dir/pgpass"
    address="postgresql://$role@127.0.0.1:$port/$db"
    echo "$address" >"$dir/address"
    echo "$port" >"$dir/port"
    echo "$address"
    ;;
stop)
    remove_cluster
    ;;
halt)
    server_stop
    ;;
resume)
    [ -d "$data" ] || { echo "pg-test-cluster: no cluster in $dir" >&2; exit 1; }
    server_start
    ;;
*)
    usage
    ;;
esac
