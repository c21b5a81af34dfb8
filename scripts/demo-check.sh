#!/usr/bin/env bash
# Runs the demo once with scripted answers, install then uninstall in one
# sandbox, and fails when anything of the caller's own setup changed: the
# shell files and their backups in $HOME, ~/.claude* and ~/.npm_packages,
# npm's config files and its prefix and registry; or when the sandbox is left.
# Extra arguments go to the demo (for example --build-dir DIR or --no-node).
set -euo pipefail
cd "$(dirname "$0")/.."

# One line per path: size, modification time, mode and a checksum.
fingerprint() {
  local p
  for p in "$@"; do
    if [ -L "$p" ] || [ -e "$p" ]; then
      printf '%s %s %s\n' "$p" \
        "$(stat -c '%s %Y %a' "$p" 2>/dev/null || stat -f '%z %m %Lp' "$p")" \
        "$(if [ -f "$p" ]; then cksum <"$p"; else echo -; fi)"
    else
      printf '%s absent\n' "$p"
    fi
  done
}

snapshot() {
  # A pattern that matches nothing stands for itself and shows as absent.
  fingerprint "$HOME"/.zshrc* "$HOME"/.bash_profile* "$HOME"/.claude* \
    "$HOME/.npmrc" "$HOME/.npm_packages" "$HOME/.nvm"
  if command -v npm >/dev/null 2>&1; then
    local settings
    settings=$(npm config get userconfig globalconfig prefix registry 2>&1 || true)
    echo "$settings"
    fingerprint "$(echo "$settings" | sed -n 's/^userconfig=//p')" "$(echo "$settings" | sed -n 's/^globalconfig=//p')"
  fi
  echo "PATH=$PATH"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tmp"

snapshot >"$scratch/before"
# The sandbox goes into a directory of our own, so that a left one shows.
TMPDIR=$scratch/tmp scripts/demo.sh --both --answers "$@" </dev/null >"$scratch/demo.log" 2>&1 || {
  cat "$scratch/demo.log"
  echo "demo-check: the demo failed" >&2
  exit 1
}
snapshot >"$scratch/after"

failed=
if ! diff -u "$scratch/before" "$scratch/after"; then
  echo "demo-check: the demo changed the caller's own files or npm settings (diff above)" >&2
  failed=1
fi
if [ -n "$(ls -A "$scratch/tmp")" ]; then
  echo "demo-check: the sandbox was left behind: $(ls -A "$scratch/tmp")" >&2
  failed=1
fi
if [ "$(grep -c 'The program ended with exit status 0' "$scratch/demo.log")" != 2 ]; then
  cat "$scratch/demo.log"
  echo "demo-check: expected an install and an uninstall, each ending with status 0" >&2
  failed=1
fi
[ -z "$failed" ] || exit 1
echo "demo-check: install and uninstall ran in the sandbox; HOME and npm settings unchanged"
