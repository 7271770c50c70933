#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only when missing.
# Idempotent and non-interactive; CI runs it on a fresh machine.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libopencv-dev libdnnl-dev liblua5.4-dev nlohmann-json3-dev libspdlog-dev
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  # fuzz targets: clang with libFuzzer and the sanitizers
  clang
  # desktop program: X11 capture, GTK 3, WebKitGTK, tray icon, keyring
  libx11-dev libxext-dev libxcomposite-dev libxrandr-dev libxfixes-dev libxdamage-dev libxtst-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev
  fonts-noto-cjk
  # desktop tests: a virtual display, a window manager, synthetic input, a session bus
  xvfb xauth openbox xdotool x11-utils dbus dbus-x11 gnome-keyring
  # web pages: build and test in a real browser
  nodejs chromium
  # the replay test draws its game with the frame generator (tools/synth) and its held-out faces
  python3-numpy python3-opencv python3-pil fonts-urw-base35
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg -s "$package" >/dev/null 2>&1; then
    missing+=("$package")
  fi
done

# Some Node.js builds bring npm inside the nodejs package and conflict with Debian's npm.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

# Web packages from the committed lock file; skipped while node_modules matches it.
web_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/web"
lock_stamp="$web_dir/node_modules/.tallyrig-lock-sha256"
lock_sum="$(sha256sum "$web_dir/package-lock.json" | cut -d' ' -f1)"
if [ ! -f "$lock_stamp" ] || [ "$(cat "$lock_stamp")" != "$lock_sum" ]; then
  echo "Installing web packages (npm ci)"
  (cd "$web_dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_sum" >"$lock_stamp"
fi
