#!/usr/bin/env bash
# ARM9 instruction counts of the main program per workload, counted under qemu-arm with the
# armcount plugin: builds the console build's target armbench.elf (build-nds/), runs READY, a
# scrolling BASIC loop and the built-in program, prints the table (logs in build-armcount/).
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
mkdir -p "$out"
gcc -O2 -shared -fPIC -o "$out/armcount.so" "$armcount/armcount.c"

# The benchmark is a target of the console build
cmake -S . -B build-nds -DCMAKE_TOOLCHAIN_FILE=platform/nds/toolchain.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTEVRO_ROM_DIR="$(cd "$rom_dir" && pwd)" -DARMCOUNT_DIR="$(cd "$armcount" && pwd)" >/dev/null
cmake --build build-nds --target armbench.elf -j8 >/dev/null
bench=build-nds/armbench.elf

ranges=$(qemu-arm "$bench" --map | grep "^fb=")
printf '%-8s %10s %11s %11s %11s %11s %11s %11s %11s %9s %9s %7s\n' workload "insn/cyc" "insn/frame" \
  "st fb/f" "st c64/f" "st other/f" "ld fb/f" "ld c64/f" "ld other/f" "dmiss/f" "imiss/f" "itcm %"
for workload in ready scroll demo; do
  qemu-arm -plugin "$out/armcount.so,$ranges" -d plugin "$bench" "$workload" "$frames" \
    >"$out/$workload.log" 2>&1
  awk -v w="$workload" -v n="$frames" '
    /^insns / { insns = $2; itcm = $6; imiss = $8 }
    /^loads / { ram = $4; dmiss = $6 }
    /^ram stores:/ { gsub(/[;:]/, " "); st_fb = $4; st_c64 = $6; st_other = $8; ld_fb = $12; ld_c64 = $14 }
    /^frames / { cycles = $4 }
    END {
      if (!cycles) { print w ": the benchmark did not finish, see its log" > "/dev/stderr"; exit 1 }
      printf "%-8s %10.2f %11.0f %11.0f %11.0f %11.0f %11.0f %11.0f %11.0f %9.0f %9.0f %7.1f\n", w, insns / cycles, insns / n,
        st_fb / n, st_c64 / n, st_other / n, ld_fb / n, ld_c64 / n, (ram - ld_fb - ld_c64) / n, dmiss / n, imiss / n, 100 * itcm / insns
    }' "$out/$workload.log"
done
