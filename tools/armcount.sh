#!/usr/bin/env bash
# ARM9 instruction counts of the main program per workload, counted under qemu-arm with the
# armcount plugin: builds the benchmark program with the console compiler and flags into
# build-armcount/, runs READY, a scrolling BASIC loop and the built-in program, prints the table.
# Needs gcc-arm-none-eabi, libnewlib-arm-none-eabi, libstdc++-arm-none-eabi-newlib, qemu-user and
# the four ROM images ($TEVRO_ROM_DIR, else ../shared/roms). FRAMES (default 50) frames per workload.
set -euo pipefail
cd "$(dirname "$0")/.."

armcount="${ARMCOUNT_DIR:-../shared/tools/armcount}"
rom_dir="${TEVRO_ROM_DIR:-../shared/roms}"
frames="${FRAMES:-50}"
out=build-armcount
for tool in arm-none-eabi-g++ qemu-arm gcc cmake; do
  command -v "$tool" >/dev/null || { echo "armcount.sh: $tool is missing" >&2; exit 1; }
done
[ -f "$armcount/armcount.c" ] || { echo "armcount.sh: no armcount plugin source in $armcount" >&2; exit 1; }
for rom in "Basic ROM" "Kernal ROM" "Char ROM" "1541 ROM"; do
  [ -f "$rom_dir/$rom" ] || { echo "armcount.sh: $rom_dir/$rom is missing (set TEVRO_ROM_DIR)" >&2; exit 1; }
done
mkdir -p "$out/gen" "$out/obj"

gcc -O2 -shared -fPIC -o "$out/armcount.so" "$armcount/armcount.c"

# The linked-in data the host build embeds, written the same way
embed() { cmake -DINPUT="$1" -DOUTPUT="$out/gen/$2.cpp" -DSYMBOL="$2" -DSIZE="$3" -P tools/embed_file.cmake; }
embed "$rom_dir/Basic ROM" builtin_basic_rom 8192
embed "$rom_dir/Kernal ROM" builtin_kernal_rom 8192
embed "$rom_dir/Char ROM" builtin_char_rom 4096
embed "$rom_dir/1541 ROM" builtin_drive_rom 16384
embed arm9/source/demo.prg builtin_prg 10372
kb=arm9/source/keyboard
for item in keyboard.raw:keyboard_Tiles:uint8_t:10816:0 keyboard.pal:keyboard_Palette:uint16_t:16:0 \
            keyboard.map:keyboard_Map:uint16_t:1024:0 keyboard.hit:keyboard_Hit:uint8_t:512:0 \
            keyboard.hit:keyboard_Hit_Shift:uint8_t:512:512; do
  IFS=: read -r file symbol type count offset <<<"$item"
  cmake -DINPUT="$kb/$file" -DOUTPUT="$out/gen/$symbol.cpp" -DSYMBOL="$symbol" -DTYPE="$type" \
        -DCOUNT="$count" -DOFFSET="$offset" -P tools/embed_data.cmake
done

flags="-mcpu=arm946e-s -marm -O2 -std=c++17 -fno-exceptions -fno-rtti -fno-threadsafe-statics"
flags="$flags -ffunction-sections -fdata-sections -Iarm9/source -Iplatform/include"
compile() {
  local src=$1 obj=$out/obj/$(basename "${1%.cpp}").o
  # The program's entry is the benchmark's; main.cpp gives its set-up functions only
  local extra=""
  [ "$(basename "$src")" = main.cpp ] && extra="-Dmain=arm9_main"
  arm-none-eabi-g++ $flags $extra -c "$src" -o "$obj"
}
export -f compile; export flags out
ls arm9/source/*.cpp "$out"/gen/*.cpp platform/nds/bench/*.cpp | xargs -P8 -I{} bash -c 'compile {}'
arm-none-eabi-gcc -mcpu=arm946e-s -nostartfiles -static -T "$armcount/linux-user/bench.ld" -Wl,--gc-sections \
  -o "$out/armbench.elf" "$armcount/linux-user/start.s" "$armcount/linux-user/sys.c" "$out"/obj/*.o \
  -lstdc++ -lm -lc -lgcc

ranges=$(qemu-arm "$out/armbench.elf" --map | grep "^fb=")
printf '%-8s %10s %11s %11s %11s %11s %11s %11s %11s %9s %9s\n' workload "insn/cyc" "insn/frame" \
  "st fb/f" "st c64/f" "st other/f" "ld fb/f" "ld c64/f" "ld other/f" "dmiss/f" "imiss/f"
for workload in ready scroll demo; do
  qemu-arm -plugin "$out/armcount.so,$ranges" -d plugin "$out/armbench.elf" "$workload" "$frames" \
    >"$out/$workload.log" 2>&1
  awk -v w="$workload" -v n="$frames" '
    /^insns / { insns = $2; imiss = $8 }
    /^loads / { ram = $4; dmiss = $6 }
    /^ram stores:/ { gsub(/[;:]/, " "); st_fb = $4; st_c64 = $6; st_other = $8; ld_fb = $12; ld_c64 = $14 }
    /^frames / { cycles = $4 }
    END {
      if (!cycles) { print w ": the benchmark did not finish, see its log" > "/dev/stderr"; exit 1 }
      printf "%-8s %10.2f %11.0f %11.0f %11.0f %11.0f %11.0f %11.0f %11.0f %9.0f %9.0f\n", w, insns / cycles, insns / n,
        st_fb / n, st_c64 / n, st_other / n, ld_fb / n, ld_c64 / n, (ram - ld_fb - ld_c64) / n, dmiss / n, imiss / n
    }' "$out/$workload.log"
done
