# Sourced by the tests that start the real program, with $bin set to the build's bin folder: a home
# of its own in $work (removed at exit), the development backend on a free port ($port) and
# preferences pointing at it, in English; the Windows stand-ins first on PATH.
work=$(mktemp -d)
backend_pid=
cleanup() {
  [ -n "$backend_pid" ] && kill "$backend_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/tarn-dev-backend" --port 0 >"$work/backend.log" 2>&1 &
backend_pid=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/backend.log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the development backend did not start"; cat "$work/backend.log"; exit 1; }

mkdir -p "$work/config/Tarn" "$work/appdata" "$work/data"
printf '[General]\nbackends=http://127.0.0.1:%s\nlang=en\n' "$port" >"$work/config/Tarn/TarnVPN.conf"

export XDG_CONFIG_HOME="$work/config" APPDATA="$work/appdata" TARN_FAKE_REGISTRY="$work/registry.json"
# The keyring the program writes to is the one of this run, not the machine user's.
export XDG_DATA_HOME="$work/data"
export PATH="$bin/fake-windows:$PATH"
