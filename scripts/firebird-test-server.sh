#!/usr/bin/env bash
# Starts (start), restarts (restart) or stops (stop) a Firebird server of the tests' own, on 127.0.0.1
# and a free port, with a SYSDBA password it makes up. `start` prints the
# variables the tests read (VELT_TEST_FB_SERVER, VELT_TEST_FB_PASSWORD) as shell
# assignments; `stop` ends the server and removes its folder.
set -euo pipefail
dir=${VELT_TEST_FB_DIR:-${TMPDIR:-/tmp}/velt-fbserver-$$}
build=${VELT_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build}

free_port() {
  python3 - <<'PY' 2>/dev/null || echo 30500
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

case "${1:-}" in
start)
  rm -rf "$dir"; mkdir -p "$dir/lock" "$dir/data"
  cp -r "$build/bin/firebird/." "$dir/"
  port=$(free_port)
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  cp /var/lib/firebird/3.0/system/security3.fdb "$dir/security3.fdb"
  cat > "$dir/firebird.conf" <<CONF
ServerMode = Super
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $dir/security3.fdb
CONF
  # The administrator is created in the server's own security database through
  # the embedded engine, before the server opens it.
  FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock isql-fb -q -user SYSDBA "$dir/security3.fdb" >/dev/null <<SQL
CREATE OR ALTER USER SYSDBA PASSWORD '$password' USING PLUGIN Srp;
COMMIT;
SQL
  FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock nohup /usr/sbin/firebird >"$dir/server.log" 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  echo "VELT_TEST_FB_DIR=$dir"
  echo "VELT_TEST_FB_SERVER=127.0.0.1/$port"
  echo "VELT_TEST_FB_PASSWORD=$password"
  ;;
restart)
  # Same folder, port and password: what a plant sees when its server restarts.
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$(cat "$dir/pid")" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$(cat "$dir/pid")" 2>/dev/null || true
  fi
  port=$(sed -n 's/^RemoteServicePort = //p' "$dir/firebird.conf")
  FIREBIRD=$dir FIREBIRD_LOCK=$dir/lock nohup /usr/sbin/firebird >>"$dir/server.log" 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 1 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  ;;
stop)
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$(cat "$dir/pid")" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$(cat "$dir/pid")" 2>/dev/null || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|restart|stop" >&2; exit 2 ;;
esac
