#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine (as root).
# Safe to run again: it only installs what is missing.
set -euo pipefail

# llvm and python3: llvm-lipo, llvm-otool and llvm-ar for the macOS build and
# its signature check (scripts/build-macos.sh). unicode-data: the files the
# table of invisible code points is checked against (and made from).
packages=(cmake ninja-build g++ clang clang-tidy libc++-dev libc++abi-dev libgtest-dev libgmock-dev libbenchmark-dev zsh locales nodejs hyperfine time
  llvm python3 unicode-data)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
command -v npm >/dev/null || { apt-get update; DEBIAN_FRONTEND=noninteractive apt-get install -y npm; }

# A non-UTF-8 locale for the tests of files written in a locale encoding.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.gb18030$'; then
  localedef -i zh_CN -f GB18030 zh_CN.GB18030
fi
