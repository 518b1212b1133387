# Sourced by the monitor's launcher tests: $1 the tevro executable, $2 the ROM directory; makes
# $work with a memory card "card" holding the ROM images, removed at exit, and fail().
set -u
tevro="$1"
roms="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out"; exit 1; }

mkdir "$work/card"
for f in "Basic ROM" "Kernal ROM" "Char ROM" "1541 ROM"; do
  cp "$roms/$f" "$work/card/$f" || { echo "FAIL: ROM image $roms/$f missing"; exit 1; }
done
