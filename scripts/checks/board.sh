#!/usr/bin/env bash
# The board's tests on PostgreSQL: starts a server of its own (Debian's
# initdb and pg_ctl, as an unprivileged user when run as root, since they
# refuse root), in a temporary folder, reachable only through a socket in that
# folder; runs the board's PostgreSQL cases against it and stops it. The
# SQLite cases run with the unit tests. BUILD names the build folder.
# BOARD_BENCH=1 runs the board's benchmarks against that server instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
[ -x "$build/test_board" ] || { echo "no $build/test_board: configure with the board's libraries installed" >&2; exit 1; }
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$pg_bin/initdb" ] || { echo "no PostgreSQL server: scripts/install-deps.sh installs it" >&2; exit 1; }

work=$(mktemp -d /tmp/ossuvane-board-pg.XXXXXX)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  id ossuvane-pg >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin ossuvane-pg
  chown ossuvane-pg "$work"
  as_owner=(runuser -u ossuvane-pg --)
fi
stop() {
  "${as_owner[@]}" "$pg_bin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT

"${as_owner[@]}" "$pg_bin/initdb" -D "$work/data" -U board --auth=trust --no-sync >"$work/initdb.log" 2>&1 \
  || { cat "$work/initdb.log"; exit 1; }
# No TCP at all: the socket in the work folder only. No fsync: a test server.
"${as_owner[@]}" "$pg_bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
  -o "-c listen_addresses='' -c unix_socket_directories='$work' -c fsync=off -c max_connections=300" start >/dev/null \
  || { cat "$work/server.log"; exit 1; }
echo "PostgreSQL $("$pg_bin/postgres" --version | grep -oE "[0-9]+[.0-9]*" | head -n 1) on a socket in $work"

# The window-played runs the end-to-end cases submit.
[ -s "$build/board-window-runs/L1-first.ossrep" ] || \
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$build/record_window_runs" "$build/board-window-runs" >/dev/null

export OSSUVANE_BOARD_POSTGRES="postgresql://board@${work//\//%2F}/postgres"
if [ "${BOARD_BENCH:-}" = 1 ]; then
  "$build/ossuvane_bench" --benchmark_filter="${BOARD_BENCH_FILTER:-BM_Board}" --benchmark_counters_tabular=true
  exit 0
fi
"$build/test_board" --gtest_filter='*PostgreSQL*' >"$work/tests.log" 2>&1 \
  || { cat "$work/tests.log"; exit 1; }
# One "ok" line a case: the test command counts them.
sed -nE 's/^\[       OK \] ([^ ]+).*/ok \1/p' "$work/tests.log"
