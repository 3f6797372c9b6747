#!/usr/bin/env bash
# One start of the real program in a real X server (xvfb) with its own D-Bus session and an
# unlocked keyring, against the development backend and the Windows stand-ins, in a home of its own.
# Passes when the window "Tarn VPN" is mapped, the welcome screen is what it shows, and a
# termination request ends the program cleanly through its quit path.
set -euo pipefail
bin=$(cd "$1" && pwd)
source "$(dirname "$0")/app_home.sh"

export WORK="$work" BIN="$bin"
export QT_LOGGING_RULES="tarn.shell.info=true"
# Drawn without OpenGL: the X server's GL driver is unloaded before the sanitized run's leak check
# at exit and leaves blocks it cannot name. What is checked here does not depend on the renderer.
export QT_QUICK_BACKEND=software QT_XCB_GL_INTEGRATION=none
unset QT_QPA_PLATFORM

xvfb-run -a dbus-run-session -- bash -c '
  set -u
  echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || true
  "$BIN/tarn-vpn" >"$WORK/app.log" 2>&1 &
  app=$!
  mapped=
  for _ in $(seq 1 150); do
    if xwininfo -name "Tarn VPN" 2>/dev/null | grep -q "IsViewable"; then mapped=yes; break; fi
    sleep 0.2
  done
  welcome=
  for _ in $(seq 1 50); do
    grep -q "screen \"welcome\"" "$WORK/app.log" && { welcome=yes; break; }
    sleep 0.1
  done
  # The start shows the window again up to 3.75 s in; ending before that would leave those
  # steps waiting, which the sanitized run reports as a leak.
  sleep 4
  kill -TERM "$app"
  code=0
  wait "$app" || code=$?
  echo "--- program output"; cat "$WORK/app.log"
  [ -n "$mapped" ] || { echo "FAIL: no viewable window named Tarn VPN"; exit 1; }
  [ -n "$welcome" ] || { echo "FAIL: the welcome screen was not shown"; exit 1; }
  [ "$code" -eq 0 ] || { echo "FAIL: the program ended with $code after SIGTERM"; exit 1; }
  echo "PASS: window mapped with the welcome screen; ended cleanly"
'
