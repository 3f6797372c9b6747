#!/usr/bin/env bash
# The real program in a real X server (xvfb) with its own D-Bus session, its own accessibility bus
# (at-spi-bus-launcher) and accessibility on, against the development backend and the Windows
# stand-ins, in a home of its own; accessibility_bus.py then reads it the way a screen reader does.
set -euo pipefail
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/app_home.sh"

export WORK="$work" BIN="$bin" HERE="$here" BASE="http://127.0.0.1:$port"
export XDG_RUNTIME_DIR="$work"
export QT_QUICK_BACKEND=software QT_XCB_GL_INTEGRATION=none QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export NO_AT_BRIDGE=0 GTK_MODULES=
unset QT_QPA_PLATFORM

xvfb-run -a dbus-run-session -- bash -c '
  set -u
  echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/bus.log" 2>&1 &
  bus=$!
  sleep 1
  "$BIN/tarn-vpn" >"$WORK/app.log" 2>&1 &
  app=$!
  code=0
  /usr/bin/python3 "$HERE/accessibility_bus.py" "$BASE" || code=$?
  kill -TERM "$app" 2>/dev/null
  wait "$app" 2>/dev/null || true
  kill "$bus" 2>/dev/null || true
  if [ "$code" -ne 0 ]; then echo "--- program output"; cat "$WORK/app.log"; fi
  exit "$code"
'
