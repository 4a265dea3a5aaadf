# What the serve benchmarks share, sourced by run.sh and crowd.sh: a scratch
# folder that nginx's workers can read, the processes started into it and
# stopped on exit, and waiting for a line in a log.

work=$(mktemp -d)
chmod 755 "$work"  # nginx's workers run as another user when started by root
pids=()
cleanup() {
  [ -f "$work/nginx.pid" ] && kill -QUIT "$(cat "$work/nginx.pid")" 2>/dev/null || true
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

wait_for_line() {  # file pattern seconds
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -Eo "$2" "$1" 2>/dev/null | head -1 && return 0
    sleep 0.1
  done
  echo "no '$2' in $1 after $3 s:" >&2; cat "$1" >&2; return 1
}
