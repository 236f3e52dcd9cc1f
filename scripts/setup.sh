#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: when
# everything is present it only runs dpkg-query once.
set -euo pipefail

packages=(
  # native build
  cmake pkg-config g++ make libsqlite3-dev nlohmann-json3-dev libssl-dev uuid-dev
  libicu-dev libgtest-dev zlib1g-dev
  # cloud bridge: HTTP client and the desktop keyring
  libcurl4-openssl-dev libsecret-1-dev
  # desktop shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri libbrotli-dev
  # tests against the real application
  xvfb xauth webkit2gtk-driver xdotool
  # the interface toolchain
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    # node and npm may come from outside Debian; accept them on the PATH
    case "$p" in
      nodejs) command -v node >/dev/null && continue ;;
      npm) command -v npm >/dev/null && continue ;;
    esac
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q "${missing[@]}" </dev/null
