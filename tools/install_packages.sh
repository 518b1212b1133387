# Sourced by the set-up scripts: install_packages P... installs the Debian packages not yet
# installed (as root, or through sudo).
install_packages() {
  local missing="" p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -n "$missing" ] || return 0
  echo "Installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# What the console image needs: the cross compiler with its C and C++ libraries, and the
# console emulator with the debugger that checks it
CONSOLE_PACKAGES="gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib desmume gdb-multiarch"

# The ROM images to embed: $TEVRO_ROM_DIR, else ../shared/roms when it exists, else none
rom_directory() {
  local dir="${TEVRO_ROM_DIR:-}"
  if [ -z "$dir" ] && [ -d ../shared/roms ]; then
    dir="$(cd ../shared/roms && pwd)"
  fi
  echo "$dir"
}
