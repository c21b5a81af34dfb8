#!/usr/bin/env bash
# Regenerates the README's pictures from the real program: the demo runs an
# install on a pseudo-terminal with scripted answers (the key is typed with
# echo off, so it shows nowhere) and scripts/ansi2svg.py draws the screen.
#   docs/start-screen.svg   the start screen, waiting at the menu
#   docs/install-done.svg   the install from the menu answer to the last pause
# Extra arguments go to the demo (for example --build-dir DIR). Needs python3.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v python3 >/dev/null || { echo "render-pictures: python3 is needed" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! scripts/demo.sh --record "$scratch/install.cast" "$@" >"$scratch/demo.log" 2>&1; then
  cat "$scratch/demo.log" >&2
  echo "render-pictures: the demo failed" >&2
  exit 1
fi
mkdir -p docs
python3 scripts/ansi2svg.py --until-input 1 --title claude-setup "$scratch/install.cast" docs/start-screen.svg
python3 scripts/ansi2svg.py --from-input 1 --title claude-setup "$scratch/install.cast" docs/install-done.svg
ls -l docs/start-screen.svg docs/install-done.svg
