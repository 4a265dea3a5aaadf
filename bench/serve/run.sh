#!/usr/bin/env bash
# Load run of `orbelin --serve` (release build) against the offline stand-in,
# next to nginx serving the same bytes as static files, in the same run:
#   - requests per second and p50/p99 latency of /api/missions and of a
#     241-sample trajectory at 64 connections (wrk, 2 threads);
#   - a DSN snapshot fanned out to 1,000 WebSocket clients: how long after the
#     first client had it the last one had it, for three snapshots;
#   - the server's resident memory before and with the 1,000 clients.
# Usage: bench/serve/run.sh [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
orbelin=$build/app/orbelin
standin=$build/tools/standin/orbelin-standin
fanout=$build/bench/orbelin-socket-fanout
duration=${SERVE_BENCH_SECONDS:-10}
for tool in "$orbelin" "$standin" "$fanout"; do
  [ -x "$tool" ] || { echo "missing $tool: cmake --build --preset release --target orbelin orbelin-standin orbelin-socket-fanout" >&2; exit 1; }
done
for program in wrk nginx curl; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/debian-packages.txt)" >&2; exit 1; }
done

# shellcheck source=bench/serve/common.sh
source "$root/bench/serve/common.sh"

"$standin" >"$work/standin.log" 2>/dev/null &
pids+=($!)
env_line=$(wait_for_line "$work/standin.log" 'ORBELIN_HORIZONS_URL=.*' 10)
# shellcheck disable=SC2086
env $env_line NO_COLOR=1 SPDLOG_LEVEL=warn,zenvara_app=info "$orbelin" --serve 127.0.0.1:0 >"$work/serve.log" 2>&1 &
server_pid=$!
pids+=($server_pid)
# The log names the stand-in's addresses first; the server's own comes with "Serving".
origin=$(wait_for_line "$work/serve.log" 'Serving Orbelin on http://127\.0\.0\.1:[0-9]+' 20)
origin=${origin#Serving Orbelin on }
port=${origin##*:}

# Wait for the first trajectory refresh, then pick a series of 241 samples.
mkdir -p "$work/www"
series=""
for ((i = 0; i < 600; i++)); do
  curl -sf "$origin/api/missions" -o "$work/www/missions.json"
  for id in $(grep -o '"id": *"[^"]*"' "$work/www/missions.json" | sed 's/.*"\([^"]*\)"$/\1/'); do
    curl -sf "$origin/api/missions/$id/trajectory" -o "$work/www/trajectory.json" || continue
    count=$(grep -o '"mission_id"' "$work/www/trajectory.json" | wc -l || true)
    if [ "$count" -eq 241 ]; then series=$id; break 2; fi
  done
  sleep 0.5
done
[ -n "$series" ] || { echo "no series of 241 samples after the first refresh" >&2; exit 1; }
chmod 644 "$work/www/"*
echo "orbelin --serve on $origin; trajectory series: $series ($(stat -c %s "$work/www/trajectory.json") bytes), catalogue $(stat -c %s "$work/www/missions.json") bytes"

nginx_port=$((port + 1))
cat >"$work/nginx.conf" <<EOF
worker_processes auto;
daemon on;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  default_type application/json;
  server {
    listen 127.0.0.1:$nginx_port;
    location = /api/missions { alias $work/www/missions.json; }
    location = /api/missions/$series/trajectory { alias $work/www/trajectory.json; }
  }
}
EOF
mkdir -p "$work/client_body_temp" "$work/proxy_temp" "$work/fastcgi_temp" "$work/uwsgi_temp" "$work/scgi_temp"
nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log"
cmp <(curl -sf "http://127.0.0.1:$nginx_port/api/missions") "$work/www/missions.json"

declare -A rps p50 p99
load() {  # name url
  local out
  out=$(wrk -t2 -c64 -d"${duration}s" --latency "$2")
  rps[$1]=$(awk '/^Requests\/sec/ {print $2}' <<<"$out")
  p50[$1]=$(awk '$1 == "50%" {print $2}' <<<"$out")
  p99[$1]=$(awk '$1 == "99%" {print $2}' <<<"$out")
  local errors
  errors=$(grep -E 'Non-2xx|Socket errors' <<<"$out" || true)
  printf '%-22s %10s req/s  p50 %8s  p99 %8s  %s\n' "$1" "${rps[$1]}" "${p50[$1]}" "${p99[$1]}" "$errors"
}
echo "== 64 connections, ${duration} s each (wrk -t2), server and load on the same 2 cores"
load orbelin-missions "$origin/api/missions"
load nginx-missions "http://127.0.0.1:$nginx_port/api/missions"
load orbelin-trajectory "$origin/api/missions/$series/trajectory"
load nginx-trajectory "http://127.0.0.1:$nginx_port/api/missions/$series/trajectory"
awk -v a="${rps[orbelin-missions]}" -v b="${rps[nginx-missions]}" -v c="${rps[orbelin-trajectory]}" \
  -v d="${rps[nginx-trajectory]}" 'BEGIN {
    printf "orbelin / nginx throughput: missions %.2f, trajectory %.2f\n", a / b, c / d }'

echo "== 1,000 DSN WebSocket clients (one snapshot per DSN poll, every 15 s)"
"$fanout" --port "$port" --clients 1000 --snapshots 3 --pid "$server_pid" || true
grep -E "Dropped|Refused|WARN|ERROR" "$work/serve.log" | grep -v "DSN poll failed" | tail -5 || true

started=$(date +%s%N)
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
echo "SIGTERM with 1,000 clients gone: exit status $status after $(( ($(date +%s%N) - started) / 1000000 )) ms"
