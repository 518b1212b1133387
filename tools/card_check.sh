#!/usr/bin/env bash
# Checks the console image on a card in desmume, whose CompactFlash in the GBA slot comes with
# a driver it patches into the image's driver area: once on a directory desmume presents as a
# FAT volume (--cflash-path), once on a FAT32 image with long names made by mkfs.fat and
# mtools (--cflash-image). Each time the program must mount the card's tevro/ folder, list a
# D64 in tevro/64prgs, load and run its program, save it to tevro/64prgs and load it back.
# desmume 0.9.11 keeps what is written to a directory card in memory only, so the file saved
# there is checked by loading it back; on the image, after desmume has ended, the saved file
# must be there byte for byte, dated today, and fsck.fat must find the volume clean. On the
# image the program is then saved into the disk image, which the console keeps open, and
# once more with the drive processor serving it: each time the image on the card must hold
# the file closed with a consistent BAM (tools/d64_check.py) and the card must be clean.
# Usage: tools/card_check.sh [build-nds]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-nds}"
image="$build/tevro.nds"
elf="$build/tevro9.elf"
for f in "$image" "$elf"; do
  [ -f "$f" ] || { echo "card check: $f missing (build it with tools/console_build.sh)" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1

work="$(mktemp -d)"
. tools/desmume_gdb.sh
trap 'stop_desmume; rm -rf "$work"' EXIT

# 10 PRINT "HELLO FROM THE CARD", as saved from $0801
printf '\001\010\035\010\012\000\231 "HELLO FROM THE CARD"\000\000\000' >"$work/hello.prg"
tools/make_d64.py "$work/card.d64" "CARD TEST" "HELLO=$work/hello.prg"
# Preferences: drive 8 the disk image (named by the argument), drive 9 the folder itself
preferences() {
  sed -e "s#^DrivePath8 = .*#DrivePath8 = /rd/64prgs/$1#" -e "s#^DrivePath9 = .*#DrivePath9 = /rd/64prgs#" rd/Tevro.fpr
}

# run_check KIND FRONT-END DESMUME-OPTION: boots the image with the card and runs card_check.py.
# desmume keeps its last writes to an image file in a buffer that only a normal end writes
# out, and only its GTK front end (under Xvfb) ends by itself, after --timeout seconds; the
# SDL front end ignores SIGTERM and is killed.
run_check() {
  local port=$((20000 + ($$ + RANDOM) % 10000)) log="$work/desmume.log" out="$work/gdb.log" status=0
  # --load-type=1: desmume patches the driver area only in an image loaded whole
  local options=(--disable-sound --disable-limiter --load-type=1 --arm9gdb="$port" "$3")
  if [ "$2" = gtk ]; then
    xvfb-run -a /usr/games/desmume "${options[@]}" --timeout="$CHECK_SECONDS" "$image" >"$log" 2>&1 &
  else
    SDL_VIDEODRIVER=dummy /usr/games/desmume-cli "${options[@]}" "$image" >"$log" 2>&1 &
  fi
  desmume=$!
  wait_for_gdb "$port" "$log"
  TEVRO_GDB_PORT="$port" TEVRO_CARD_KIND="$1" timeout "$CHECK_SECONDS" gdb-multiarch -nx -batch \
    -x tools/card_check.py "$elf" >"$out" 2>&1 || status=$?
  if [ "$2" = gtk ]; then   # it ends at its time-out, after gdb has let it go or given up
    wait "$desmume" || [ "$status" -ne 0 ] || status=$?
    desmume=""
  fi
  stop_desmume
  if [ "$status" -ne 0 ]; then
    cat "$out"
    grep -i "dldi\|patch" "$log" || true
    echo "card check ($1): failed (status $status)" >&2
    exit "$status"
  fi
  grep "^card check" "$out"
}
# Time for one check, and when the GTK front end ends
CHECK_SECONDS=40

# A directory presented as the card
mkdir -p "$work/dir/tevro/64prgs"
preferences card.d64 >"$work/dir/tevro/Tevro.fpr"
cp "$work/card.d64" "$work/dir/tevro/64prgs/card.d64"
run_check directory sdl "--cflash-path=$work/dir"

# check_fat32_card IMAGE KIND D64-NAME: after desmume has ended normally, the card is clean, the
# disk image holds INDISK closed with the program's bytes and a consistent BAM, although the
# console never closed it
check_fat32_card() {
  mcopy -n -i "$1" "::/tevro/64prgs/$3" "$work/indisk.d64"
  if ! tools/d64_check.py "$work/indisk.d64" "INDISK=$work/hello.prg"; then
    echo "card check ($2) FAILED: the save into the disk image is not on the card whole" >&2
    exit 1
  fi
  echo "card check ($2): the save into the open disk image is on the card, the BAM consistent"
  if ! fsck.fat -n "$1" >"$work/fsck.log" 2>&1; then
    cat "$work/fsck.log"
    echo "card check ($2) FAILED: fsck.fat finds errors on the card" >&2
    exit 1
  fi
  echo "card check ($2): fsck.fat finds the volume clean"
}

# A FAT32 image with long names
long_name="Card-test-disk-with-a-long-name.d64"
fat32_card() {
  rm -f "$1"
  mkfs.fat -C -F 32 -s 1 -n TEVRO "$1" 40960 >/dev/null
  mmd -i "$1" ::/tevro ::/tevro/64prgs
  mcopy -i "$1" "$2" ::/tevro/Tevro.fpr
  mcopy -i "$1" "$work/card.d64" "::/tevro/64prgs/$long_name"
}
preferences "$long_name" >"$work/Tevro.fpr"
fat32_card "$work/card.img" "$work/Tevro.fpr"
TEVRO_CARD_SAVE_TO_DISK=1 run_check "FAT32 image" gtk "--cflash-image=$work/card.img"
saved="$(mdir -i "$work/card.img" -b ::/tevro/64prgs | grep -i '/saved' | head -1)"
[ -z "$saved" ] || mcopy -n -i "$work/card.img" "$saved" "$work/saved.prg"
if ! cmp -s "$work/hello.prg" "$work/saved.prg"; then
  echo "card check (FAT32 image) FAILED: the saved file differs from the program or is missing" >&2
  exit 1
fi
echo "card check (FAT32 image): the saved file is on the card byte for byte"
# Dated by the console's clock (desmume's is the host's), not 1980-01-01; a day either way
# allows for midnight and the time zone
dated="$(mdir -i "$work/card.img" ::/tevro/64prgs/saved)"
if ! grep -q -e "$(date +%Y-%m-%d)" -e "$(date -d yesterday +%Y-%m-%d)" -e "$(date -d tomorrow +%Y-%m-%d)" <<<"$dated"; then
  echo "$dated"
  echo "card check (FAT32 image) FAILED: the saved file does not carry today's date" >&2
  exit 1
fi
echo "card check (FAT32 image): the saved file is dated today"
check_fat32_card "$work/card.img" "FAT32 image" "$long_name"

# The same disk image served by the drive processor
sed -e "s#^Emul1541Proc = .*#Emul1541Proc = TRUE#" "$work/Tevro.fpr" >"$work/Tevro-processor.fpr"
fat32_card "$work/processor.img" "$work/Tevro-processor.fpr"
CHECK_SECONDS=60 TEVRO_CARD_PROCESSOR=1 run_check "FAT32 image, drive processor" gtk "--cflash-image=$work/processor.img"
check_fat32_card "$work/processor.img" "FAT32 image, drive processor" "$long_name"
