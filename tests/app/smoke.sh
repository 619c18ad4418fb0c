#!/usr/bin/env bash
# The desktop program opens its main window with the new-tour caption and closes by itself.
set -euo pipefail
app="$1"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export TRAILBOOK_AUTOCLOSE_MS=6000
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" &
  app=$!
  for i in $(seq 1 50); do
    if xwininfo -root -tree 2>/dev/null | grep -q "トレイルブック - 新規ツアー"; then found=1; break; fi
    sleep 0.1
  done
  wait $app
  status=$?
  [ "${found:-0}" = 1 ] || { echo "main window with the caption not found"; exit 1; }
  [ $status -eq 0 ] || { echo "program exited with $status"; exit 1; }
  echo "main window shown and closed"
' _ "$app"
