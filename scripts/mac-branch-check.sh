#!/usr/bin/env bash
# Runs the Mac branch of scripts/build-macos.sh here on Linux, with the
# stand-ins of tests/mac-standins/bin first on PATH: uname says Darwin;
# sw_vers, cmake, strip, codesign, lipo, otool, shasum and dd take the
# arguments that macOS's take and refuse others. It runs in a Chinese locale,
# whose collation sorts case-insensitively, as a user's Mac may. Fails unless
# the branch ran to its end: the binary's path last, a checksum file that
# verifies, the summary line of an Apple build, and the macOS tools called in
# the order a Mac runs them.
#
#   scripts/mac-branch-check.sh
#
# The stand-in cmake links the objects of the Linux branch's cross build, so
# this runs scripts/build-macos.sh on Linux first (up to date, that is quick).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)

fail() {
  echo "mac-branch-check: $*" >&2
  exit 1
}

# /bin/bash on a Mac is 3.2, which calls an empty array unbound under set -u:
# every expansion of an array that starts empty must be the guarded form.
for name in $(sed -n 's/^[[:space:]]*\([A-Za-z_][A-Za-z0-9_]*\)=()$/\1/p' scripts/build-macos.sh | sort -u); do
  unguarded=$(sed "s/\${$name\[@\]+\"\${$name\[@\]}\"}//g" scripts/build-macos.sh | grep -n "\${$name\[@\]}" || true)
  [ -z "$unguarded" ] || fail "\${${name}[@]} may be empty; bash 3.2 needs \${${name}[@]+\"\${${name}[@]}\"}: $unguarded"
done

tmp=$(mktemp -d /tmp/claude-setup-mac-branch.XXXXXX)
trap 'rm -rf "$tmp"' EXIT

scripts/build-macos.sh --out "$tmp/linux" >/dev/null

locale=$(locale -a 2>/dev/null | grep -i -m 1 '^zh_CN\.gb18030$' || true)
[ -n "$locale" ] || fail "no zh_CN.GB18030 locale: run scripts/install-deps.sh as root"

log=$tmp/standins.log
status=0
PATH="$src/tests/mac-standins/bin:$PATH" MAC_STANDIN_LOG=$log LC_ALL=$locale \
  scripts/build-macos.sh --out "$tmp/mac" >"$tmp/stdout" 2>"$tmp/stderr" || status=$?
cat "$tmp/stderr" >&2
[ "$status" = 0 ] || fail "the Mac branch ended with status $status"

[ "$(tail -n 1 "$tmp/stdout")" = "$tmp/mac/claude-setup" ] ||
  fail "the last line is '$(tail -n 1 "$tmp/stdout")', not the binary's path"
(cd "$tmp/mac" && sha256sum -c --status claude-setup.sha256) || fail "the checksum file does not verify"
grep -q '^build-macos: apple build on macOS [0-9.]* of claude-setup ' "$tmp/stderr" ||
  fail "no summary line of an Apple build"

# Each line a prefix of a call, in the order of the calls; others may come between.
expected="uname -s
sw_vers -productVersion
cmake --preset macos-release
cmake --build --preset macos-release
cmake --install build-macos-release --strip --prefix build-macos-release/stage
strip -u -r build-macos-release/stage/bin/claude-setup
codesign --force --sign - build-macos-release/stage/bin/claude-setup
lipo -archs build-macos-release/stage/bin/claude-setup
lipo -thin arm64 -output
otool -l
otool -L
lipo -thin x86_64 -output
otool -l
otool -L
otool -l
dd of=
shasum -a 256 claude-setup
shasum -a 256 -c --status claude-setup.sha256"
missing=$(printf '%s\n' "$expected" | awk -v log_file="$log" '
  { want[n++] = $0 }
  END {
    i = 0
    while (i < n && (getline line < log_file) > 0)
      if (index(line, want[i]) == 1) i++
    if (i < n) print want[i]
  }')
[ -z "$missing" ] || fail "no call '$missing' where the Mac branch should make it; the calls were:
$(cat "$log")"
echo "mac-branch-check: the Mac branch ran to its end with the stand-ins: $(cut -d' ' -f1 "$tmp/mac/claude-setup.sha256")"
