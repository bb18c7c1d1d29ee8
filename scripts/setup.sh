#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine (as
# root, or with sudo), then the npm packages, which also builds everything
# into build/. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libudev-dev libicu-dev libssl-dev libgtest-dev libgmock-dev
          libbenchmark-dev umockdev libumockdev-dev clang libclang-rt-14-dev python3 python3-pil
          imagemagick tcpdump icu-devtools clang-format chromium tshark libhidapi-dev zlib1g-dev
          nlohmann-json3-dev libusb-1.0-0 firefox-esr openssl)
# Shaped text: its libraries, fontconfig's tools, the Noto fonts its tests
# draw with, and Pillow's raqm layout, their independent reference.
packages+=(libfreetype-dev libharfbuzz-dev libfontconfig-dev fontconfig fonts-noto-core fonts-noto-cjk libraqm0)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
packages+=(dpkg-dev file lintian)  # cpack's .deb packages: dpkg-shlibdeps, file to find the ELF files; their check

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  # tshark asks whether non-root users may capture; the tests only read files.
  echo "wireshark-common wireshark-common/install-setuid boolean false" | $sudo debconf-set-selections
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm's install step runs the CMake build (scripts/build-addon.js); the
# development set-up builds the tests, benchmarks and examples as well.
TOVARINE_DEVELOPMENT=1 npm ci --no-audit --no-fund
