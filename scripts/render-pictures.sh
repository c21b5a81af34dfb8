#!/usr/bin/env bash
# Regenerates the README's pictures from the real program: the demo runs an
# install on a pseudo-terminal with scripted answers (the key is typed with
# echo off, so it shows nowhere) and scripts/ansi2svg.py draws the screen.
#   docs/start-screen.svg   the start screen, waiting at the menu
#   docs/install-done.svg   the install from the menu answer to the last pause
# The build is build-pictures, configured with the README's example relay and
# an example mirror, so that the pictures name no real service. Extra
# arguments go to the demo; with --build-dir DIR the pictures come from that
# build as it is (a branded one, say). Needs python3.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v python3 >/dev/null || { echo "render-pictures: python3 is needed" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

own_build=
for a in "$@"; do
  case $a in --build-dir | --build-dir=*) own_build=1 ;; esac
done
demo_args=(--build-dir build-pictures "$@")
if [ -n "$own_build" ]; then
  demo_args=("$@")
else
  generator=
  command -v ninja >/dev/null && generator="-G Ninja"
  # shellcheck disable=SC2086
  cmake -S . -B build-pictures $generator -DCMAKE_BUILD_TYPE=Release -DCLAUDE_SETUP_BUILD_TESTS=OFF \
    -DCLAUDE_SETUP_BASE_URL=https://relay.example.com \
    -DCLAUDE_SETUP_SITE_TITLE="示例中转：https://relay.example.com" \
    -DCLAUDE_SETUP_NPM_MIRROR=https://npm-mirror.example.com \
    -DCLAUDE_SETUP_NPM_MIRROR_DOMAIN=npm-mirror.example.com \
    -DCLAUDE_SETUP_NODE_MIRROR_DOMESTIC=https://node-mirror.example.com/node >/dev/null
fi
if ! scripts/demo.sh --record "$scratch/install.cast" "${demo_args[@]}" >"$scratch/demo.log" 2>&1; then
  cat "$scratch/demo.log" >&2
  echo "render-pictures: the demo failed" >&2
  exit 1
fi
mkdir -p docs
python3 scripts/ansi2svg.py --until-input 1 --title claude-setup "$scratch/install.cast" docs/start-screen.svg
python3 scripts/ansi2svg.py --from-input 1 --title claude-setup "$scratch/install.cast" docs/install-done.svg
ls -l docs/start-screen.svg docs/install-done.svg
