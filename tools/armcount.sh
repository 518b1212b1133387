#!/usr/bin/env bash
# ARM9 instruction counts of the main program per workload, counted under qemu-arm with the
# armcount plugin, and an estimate of the ARM9 clock cycles they take on the console: builds the
# console build's target armbench.elf (build-nds/), runs READY, a scrolling BASIC loop, the
# built-in program, then each program FILE given (loaded, then RUN) and, with --disk, the 1541
# processor loading NAME from the D64 image, and prints the table (logs in build-armcount/; each
# ends with a fingerprint of the pictures and the RAM of 100 more frames: equal in two builds,
# they drew the same).
# Usage: tools/armcount.sh [FILE.prg ...] [--disk IMAGE.d64 NAME]
# Needs gcc-arm-none-eabi, libnewlib-arm-none-eabi, libstdc++-arm-none-eabi-newlib, qemu-user and
# the four ROM images ($TEVRO_ROM_DIR, else ../shared/roms). FRAMES (default 50) frames per workload.
set -euo pipefail
cd "$(dirname "$0")/.."

armcount="${ARMCOUNT_DIR:-../shared/tools/armcount}"
rom_dir="${TEVRO_ROM_DIR:-../shared/roms}"
frames="${FRAMES:-50}"
out=build-armcount
# Workloads as the benchmark's arguments, one per entry; names for the table
workloads=(ready scroll demo)
names=(ready scroll demo)
while [ $# -gt 0 ]; do
  if [ "$1" = "--disk" ]; then
    [ $# -ge 3 ] || { echo "armcount.sh: --disk needs an image and a file name" >&2; exit 2; }
    [ -f "$2" ] || { echo "armcount.sh: no disk image $2" >&2; exit 2; }
    workloads+=("disk $(realpath "$2") $3")
    names+=("disk:$(basename "$2" .d64)")
    shift 3
  else
    [ -f "$1" ] || { echo "armcount.sh: no program file $1" >&2; exit 2; }
    case "$1" in *" "*) echo "armcount.sh: $1: file names with spaces are not taken" >&2; exit 2 ;; esac
    workloads+=("prg $(realpath "$1")")
    names+=("$(basename "$1" .prg)")
    shift
  fi
done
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
cmake --build build-nds --target armbench.elf armbench-drive.elf -j8 >/dev/null

# The cost model of the ARM9 estimate, in ARM9 clock cycles (67.027964 MHz, twice the bus clock
# of 33.513982 MHz: GBATEK, "DS Technical Data"). Bus cycles of main RAM from GBATEK, "DS Memory
# Timings" (the ARM9's side of the 16-bit main RAM bus: 9 bus cycles for a non-sequential and 2
# for a sequential 32-bit access); the processor's own cycles from the ARM946E-S's instruction
# timings (ARM, ARM946E-S Technical Reference Manual).
#   every instruction from ITCM, or from the instruction cache on a hit: 1 cycle
#   a taken branch, call or return refills the pipeline: 2 more
#   LDM/STM: 1 more at least (one per register past the first; the counter does not see how many)
#   a multiply: 1 more (MUL/MLA take 2 cycles)
#   loads and stores to DTCM, loads that hit the data cache: no more than the instruction
#   an instruction or data cache line fill (8 words from main RAM, non-sequential then 7
#     sequential): (9 + 7 * 2) * 2 = 46 more
#   a store to main RAM (write-through: the write buffer streams it as a sequential access,
#     while the processor goes on): 2 * 2 = 4
#   a load or store to I/O or video memory (uncached, no wait state on the ARM9's 32-bit bus
#     but the change of clock domain: GBATEK, "DS Memory Timings"): 2 bus cycles = 4
#   DMA from main RAM to video memory holds the bus: per halfword a sequential 16-bit read and
#     a 16-bit write, 2 bus cycles = 4; per word 3 bus cycles (two reads on the 16-bit bus) = 6
cost_model='BRANCH=2 LDM_STM=1 MUL=1 LINE_FILL=46 RAM_STORE=4 UNCACHED=4 DMA_HALFWORD=4 DMA_WORD=6'
ARM9_HZ=67027964
# PAL C64: 985,248 cycles per second
C64_HZ=985248

printf '%-12s %9s %10s %9s %9s %9s %9s %9s %9s %8s %8s %6s %9s %7s %6s\n' workload "insn/cyc" "insn/frame" \
  "st fb/f" "st c64/f" "st oth/f" "ld fb/f" "ld c64/f" "ld oth/f" "dmiss/f" "imiss/f" "itcm%" "dma KB/f" \
  "Mcyc/s" "ARM9%"
for i in "${!workloads[@]}"; do
  name=${names[$i]}
  log="$out/$(echo "$name" | tr -c 'A-Za-z0-9_\n-' _).log"
  # The console's code slot holds the drive processor's core while a load runs, the 6510's else
  bench=build-nds/armbench.elf
  case "${workloads[$i]}" in disk*) bench=build-nds/armbench-drive.elf ;; esac
  ranges=$(qemu-arm "$bench" --map | grep "^fb=")
  # shellcheck disable=SC2086
  qemu-arm -plugin "$out/armcount.so,$ranges" -d plugin "$bench" ${workloads[$i]} "$frames" >"$log" 2>&1 || true
  # shellcheck disable=SC2086
  awk -v w="$name" -v n="$frames" -v arm9_hz="$ARM9_HZ" -v c64_hz="$C64_HZ" $(printf -- '-v %s ' $cost_model) '
    /^insns / { insns = $2; taken = $4; itcm = $6; imiss = $8; ldm_stm = $10; mul = $12 }
    /^loads / { gsub(/[()]/, " "); ram = $4; dmiss = $6; ld_io = $10; ld_vram = $12 }
    /^stores / { gsub(/[()]/, " "); st_ram = $4; st_io = $8; st_vram = $10 }
    /^ram stores:/ { gsub(/[;:]/, " "); st_fb = $4; st_c64 = $6; st_other = $8; ld_fb = $12; ld_c64 = $14 }
    /^dma / { dma_h = $3; dma_w = $5 }
    /^frames / { cycles = $4 }
    END {
      if (!cycles) { print w ": the benchmark did not finish, see its log" > "/dev/stderr"; exit 1 }
      arm9 = insns + BRANCH * taken + LDM_STM * ldm_stm + MUL * mul + LINE_FILL * (imiss + dmiss) \
        + RAM_STORE * st_ram + UNCACHED * (ld_io + ld_vram + st_io + st_vram) + DMA_HALFWORD * dma_h + DMA_WORD * dma_w
      per_second = arm9 / cycles * c64_hz
      printf "%-12s %9.2f %10.0f %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f %8.0f %8.0f %6.1f %9.1f %7.1f %6.1f\n", w,
        insns / cycles, insns / n, st_fb / n, st_c64 / n, st_other / n, ld_fb / n, ld_c64 / n,
        (ram - ld_fb - ld_c64) / n, dmiss / n, imiss / n, 100 * itcm / insns, (2 * dma_h + 4 * dma_w) / n / 1024,
        per_second / 1e6, 100 * per_second / arm9_hz
    }' "$log"
done
