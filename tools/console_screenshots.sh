#!/usr/bin/env bash
# Screenshots of both console screens at READY, from desmume's GTK front end on a virtual X
# display: docs/console-top.png (the C64 picture) and docs/console-bottom.png (the touch
# keyboard). Usage: tools/console_screenshots.sh [build-nds]
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/install_packages.sh
install_packages xvfb imagemagick
image="${1:-build-nds}/tevro.nds"
[ -f "$image" ] || { echo "$image missing (build it with tools/console_build.sh)" >&2; exit 1; }

display=":$((100 + $$ % 100))"
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
desmume=""
trap 'for p in $desmume $xvfb; do kill -KILL "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done' EXIT
sleep 1
kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb could not open display $display" >&2; exit 1; }
DISPLAY="$display" /usr/games/desmume --disable-sound "$image" >/dev/null 2>&1 &
desmume=$!
# READY shows after about 2 s of emulation
sleep 8
mkdir -p docs
# The window sits at the display's top left: menu and tool bar, then the two screens
DISPLAY="$display" import -window root -crop 256x192+0+84 +repage docs/console-top.png
DISPLAY="$display" import -window root -crop 256x192+0+276 +repage docs/console-bottom.png
echo "Wrote docs/console-top.png and docs/console-bottom.png"
