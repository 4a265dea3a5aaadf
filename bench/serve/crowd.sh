#!/usr/bin/env bash
# Orbelin for a crowd, in one run on this machine: `orbelin --serve` against
# the offline stand-in behind nginx with packaging/nginx/orbelin.conf and its
# pub/sub module, beside nginx serving the same bytes as a static file:
#   - /api/missions through nginx's cache against nginx's static file (wrk,
#     64 connections), on kept connections and on a new connection for each
#     request, in rounds taking turns, the static server configured as the
#     public one is (the same log, keep-alive, file settings, no gzip);
#   - the requests that reach the origin per minute with 1 and with 1,000
#     viewers (each one asking for /, /api/missions and /api/status in turn);
#   - 5,000 WebSocket subscribers of /ws/dsn on the pub/sub module: how long
#     after the POST to the publisher the last one had the snapshot;
#   - the origin's resident memory with 10 and with 5,000 subscribers.
# Usage: bench/serve/crowd.sh [build dir, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/release}
orbelin=${CROWD_BENCH_ORBELIN:-$build/app/orbelin}  # or orbelin-serve-fixture, which serves alike
standin=$build/tools/standin/orbelin-standin
duration=${CROWD_BENCH_SECONDS:-15}
rounds=${CROWD_BENCH_ROUNDS:-5}  # the cache and the static file take turns, ${duration} s each in all
subscribers=${CROWD_BENCH_SUBSCRIBERS:-5000}
for tool in "$orbelin" "$standin"; do
  [ -x "$tool" ] || { echo "missing $tool: cmake --build --preset release --target orbelin orbelin-standin" >&2; exit 1; }
done
for program in wrk nginx curl python3; do
  command -v "$program" >/dev/null || { echo "missing $program (scripts/debian-packages.txt)" >&2; exit 1; }
done
module=
for candidate in /usr/lib/nginx/modules/ngx_nchan_module.so /usr/share/nginx/modules/ngx_nchan_module.so; do
  if [ -f "$candidate" ]; then module=$candidate; break; fi
done
[ -n "$module" ] || { echo "missing libnginx-mod-nchan (scripts/debian-packages.txt)" >&2; exit 1; }

# shellcheck source=bench/serve/common.sh
source "$root/bench/serve/common.sh"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

public_port=$(free_port)
publish_port=$(free_port)
static_port=$(free_port)
origin_port=$(free_port)
sed -e "s|127.0.0.1:8080|127.0.0.1:$origin_port|" -e "s|listen 8088;|listen 127.0.0.1:$public_port;|" \
    -e "s|127.0.0.1:8089|127.0.0.1:$publish_port|" -e "s|/var/cache/nginx/orbelin|$work/cache|" \
    "$root/packaging/nginx/orbelin.conf" >"$work/orbelin.conf"
# How the public server sends files (its cache's files), for the static one too.
file_settings=$(grep -E '^\s*(sendfile|tcp_nopush|open_file_cache[a-z_]*)\s' "$work/orbelin.conf" || true)
cat >"$work/nginx.conf" <<CONF
load_module $module;
worker_processes auto;
worker_rlimit_nofile 32768;
daemon on;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 16384; }
http {
  # One line per request that went to the origin: counted below.
  log_format origin '\$upstream_addr';
  map \$upstream_addr \$to_origin { '' 0; default 1; }
  access_log $work/origin-requests.log origin if=\$to_origin;
  log_subrequest on;  # the cache's background refreshes are subrequests
  keepalive_requests 1000000;
  default_type application/json;
  client_body_temp_path $work/client_body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  include $work/orbelin.conf;
  # The same bytes as a static file, served as the public server serves its
  # cache: the log above (which writes no line for either), keep-alive as
  # above, the same file settings, no gzip in either.
  server {
    listen 127.0.0.1:$static_port;
$file_settings
    location = /api/missions { alias $work/www/missions.json; }
  }
}
CONF
mkdir -p "$work/www"
# nginx first, so that the origin's first snapshot already has a publisher.
nginx -p "$work" -c "$work/nginx.conf" -e "$work/nginx-error.log"
"$standin" >"$work/standin.log" 2>/dev/null &
pids+=($!)
env_line=$(wait_for_line "$work/standin.log" 'ORBELIN_HORIZONS_URL=.*' 10)
# shellcheck disable=SC2086
env $env_line NO_COLOR=1 SPDLOG_LEVEL=warn,zenvara_app=info "$orbelin" --serve "127.0.0.1:$origin_port" \
  --publish "http://127.0.0.1:$publish_port/pub" --public-origin "http://127.0.0.1:$public_port" >"$work/serve.log" 2>&1 &
server_pid=$!
pids+=($server_pid)
origin=$(wait_for_line "$work/serve.log" 'Serving Orbelin on http://127\.0\.0\.1:[0-9]+' 20)
origin=${origin#Serving Orbelin on }

mkdir -p "$work/www"
curl -sf "$origin/api/missions" -o "$work/www/missions.json"
chmod 644 "$work/www/missions.json"
for ((i = 0; i < 50; i++)); do curl -sf "http://127.0.0.1:$public_port/api/missions" -o /dev/null && break; sleep 0.1; done
cmp <(curl -sf "http://127.0.0.1:$public_port/api/missions") "$work/www/missions.json"
echo "origin $origin behind nginx on http://127.0.0.1:$public_port/; catalogue $(stat -c %s "$work/www/missions.json") bytes"

# The CPU time nginx's processes have used, in clock ticks.
nginx_ticks() {
  local pid ticks=0
  for pid in $(pgrep -P "$(cat "$work/nginx.pid")"); do
    ticks=$((ticks + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$ticks"
}
load() {  # url seconds [wrk options]: requests/s, p50, p99, errors, requests and nginx's CPU ticks, on one line
  local out before after
  before=$(nginx_ticks)
  out=$(wrk -t2 -c64 -d"${2}s" --latency "${@:3}" "$1")
  after=$(nginx_ticks)
  printf '%10s req/s  p50 %8s  p99 %8s  %s%s requests %s ticks' "$(awk '/^Requests\/sec/ {print $2}' <<<"$out")" \
    "$(awk '$1 == "50%" {print $2}' <<<"$out")" "$(awk '$1 == "99%" {print $2}' <<<"$out")" \
    "$(grep -E 'Non-2xx|Socket errors' <<<"$out" | tr '\n' ' ' || true)" \
    "$(awk '/requests in/ {print $1}' <<<"$out")" "$((after - before))"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# The machine's other work comes and goes: the two take turns, in short
# rounds, each round's order the other way round; each round's ratio and the
# median of them, and nginx's own CPU time per answer, which that other work
# moves least.
half=$(awk -v d="$duration" -v r="$rounds" 'BEGIN { s = d / r; print (s < 2 ? 2 : int(s + 0.5)) }')
compare() {  # title [wrk options]
  local round side url line n t ratios=() order
  local -A requests=([cache]=0 [static]=0) ticks=([cache]=0 [static]=0) rps=()
  echo "== /api/missions, $1: 64 connections (wrk -t2), $rounds rounds of ${half} s each way, all on the same cores"
  for ((round = 1; round <= rounds; round++)); do
    order=(cache static)
    ((round % 2)) || order=(static cache)
    for side in "${order[@]}"; do
      if [ "$side" = cache ]; then url="http://127.0.0.1:$public_port/api/missions"; else url="http://127.0.0.1:$static_port/api/missions"; fi
      line=$(load "$url" "$half" "${@:2}")
      rps[$side]=$(awk '{print $1}' <<<"$line")
      read -r n t < <(awk '{ print $(NF - 3), $(NF - 1) }' <<<"$line")
      requests[$side]=$((requests[$side] + n))
      ticks[$side]=$((ticks[$side] + t))
      printf 'round %d %-7s %s\n' "$round" "$side" "${line% * requests * ticks}"
    done
    ratios+=("$(awk -v a="${rps[cache]}" -v b="${rps[static]}" 'BEGIN { printf "%.3f", a / b }')")
  done
  printf 'through the cache / static file, by round: %s; median %s\n' "${ratios[*]}" \
    "$(printf '%s\n' "${ratios[@]}" | median)"
  awk -v hz="$(getconf CLK_TCK)" -v cr="${requests[cache]}" -v ct="${ticks[cache]}" -v sr="${requests[static]}" \
    -v st="${ticks[static]}" 'BEGIN { c = ct * 1e6 / hz / cr; s = st * 1e6 / hz / sr
      printf "nginx CPU per request: %.2f us through the cache, %.2f us from the file (%.2fx)\n", c, s, c / s }'
}
# Viewers who keep their connection and ask again at once: the harshest case
# for the cache, whose per-answer work (the key, the shared index, reading
# the stored header) then weighs most.
compare "kept connections"
# Viewers arriving: each request on a new connection, as a crowd of
# different people opening the page makes them.
compare "a new connection for each request" -H "Connection: close"

cat >"$work/viewer.lua" <<'LUA'
local paths = { "/", "/api/missions", "/api/status" }
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i])
end
LUA
echo "== requests reaching the origin, viewers asking for /, /api/missions and /api/status in turn, ${duration} s each"
for viewers in 1 1000; do
  : >"$work/origin-requests.log"
  kill -USR1 "$(cat "$work/nginx.pid")"  # reopen the log
  sleep 0.5
  out=$(wrk -t"$((viewers < 2 ? 1 : 2))" -c"$viewers" -d"${duration}s" -s "$work/viewer.lua" \
    "http://127.0.0.1:$public_port")
  sleep 0.5
  count=$(wc -l <"$work/origin-requests.log")
  printf '%5d viewers: %9s req/s served, %5d origin requests = %6.1f per minute\n' "$viewers" \
    "$(awk '/^Requests\/sec/ {print $2}' <<<"$out")" "$count" \
    "$(awk -v c="$count" -v d="$duration" 'BEGIN { print c * 60 / d }')"
done

echo "== $subscribers WebSocket subscribers of /ws/dsn on the pub/sub module, one snapshot POSTed three times"
# The snapshot the channel holds is sent again with a marker; this only when it holds none yet.
echo '{}' >"$work/snapshot.json"
python3 "$root/bench/serve/crowd_subscribers.py" --port "$public_port" --clients "$subscribers" --pid "$server_pid" \
  --publish "http://127.0.0.1:$publish_port/pub/dsn" --body "$work/snapshot.json"
grep -E "WARN|ERROR" "$work/serve.log" | grep -v "DSN poll failed" | tail -5 || true
