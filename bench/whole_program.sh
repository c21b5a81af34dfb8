#!/usr/bin/env bash
# Whole-program benchmark: the real claude-setup against the cheapest way to do
# the same work, with public tools only (hyperfine, GNU time). Each case runs
# beside its floor in one hyperfine call inside a throw-away sandbox (fake
# tools, temporary HOME, the uname shim of the tests); peak memory comes from a
# separate run under /usr/bin/time. Prints a Markdown table with a verdict per
# target. It only reports: a missed target does not fail the script.
#
#   bench/whole_program.sh [--quick] [--build-dir DIR]
#
# --quick: small inputs and one run each, to keep the script working (CI); its
# verdicts mean nothing. --build-dir: default build-release, configured as
# Release when new; an existing directory is used as it is.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source-path=SCRIPTDIR source=../scripts/lib/sandbox.sh
. "$here/../scripts/lib/sandbox.sh"

quick=
build_dir=build-release
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --build-dir) build_dir=${2:?--build-dir needs a directory}; shift ;;
    --build-dir=*) build_dir=${1#*=} ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: bench/whole_program.sh [--quick] [--build-dir DIR]" >&2; exit 2 ;;
  esac
  shift
done

[ "$SANDBOX_OS" = Linux ] || sandbox_die "the benchmark runs on Linux (the start case needs the not-macOS stop)"
hyperfine=$(command -v hyperfine) || sandbox_die "hyperfine is missing (scripts/install-deps.sh installs it)"
gnu_time=/usr/bin/time
"$gnu_time" -f %M true >/dev/null 2>&1 || sandbox_die "GNU time is missing at $gnu_time (scripts/install-deps.sh installs it)"

MiB=1048576
if [ -n "$quick" ]; then
  small_mib=1 big_mib=4 capture_mib=1
  runs=(--runs 1)
  start_runs=(--runs 1)
else
  small_mib=16 big_mib=64 capture_mib=172
  runs=(--warmup 2 --min-runs 10)
  start_runs=(--warmup 50 --min-runs 300)
fi

sandbox_build "$build_dir" Release
case $build_dir in /*) cache=$build_dir/CMakeCache.txt ;; *) cache=$SANDBOX_REPO/$build_dir/CMakeCache.txt ;; esac
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
[ "$build_type" = Release ] || echo "note: $build_dir is a ${build_type:-default} build, not Release" >&2

sandbox_create
sandbox_add_mac_tools --with-node
S=$SANDBOX
H=$SANDBOX_HOME
q() { printf '%q' "$1"; }
ours_prefix="$(sandbox_preload) $(q "$SANDBOX_BIN")"

# The install's own text, taken from a run of the program on an empty home:
# what it appends to ~/.zshrc, and every command it runs.
saved_env=("${SANDBOX_ENV[@]}")
sandbox_log_commands "$S/install.log"
sandbox_install_quietly
SANDBOX_ENV=("${saved_env[@]}")
cp "$H/.zshrc" "$S/appended-block"
rm -f "$H/.zshrc" "$H/.bash_profile" "$H/.npmrc"

printf '1\n\nbench-key-0000\n\n' >"$S/install.answers"
printf '2\n\n' >"$S/uninstall.answers"

# A shell file of about N MiB: the user's lines, the appended block, more lines.
make_shell_file() {
  local half=$(($1 * MiB / 2))
  local lines
  # shellcheck disable=SC2016 # the user's lines, written as they are
  lines=$(printf '%s\n' 'export PATH="$HOME/.local/bin:$PATH"' "alias ll='ls -lG' # a line of the user's own" \
    '[ -f ~/.fzf.zsh ] && source ~/.fzf.zsh')
  {
    # head ends yes with SIGPIPE: that is how it stops.
    yes "$lines" | head -c "$half" || true
    echo
    cat "$S/appended-block"
    yes "$lines" | head -c "$half" || true
    echo
  } >"$2"
}

# The plain script: the install's commands, one after the other.
{
  echo '#!/bin/sh'
  while IFS= read -r cmd; do printf '%s >/dev/null 2>&1\n' "$cmd"; done <"$S/install.log"
} >"$S/plain-install.sh"

# bench NAME OURS FLOOR [PREPARE]: one hyperfine call; sets ours_s and floor_s
# (median seconds).
bench() {
  local name=$1 ours=$2 floor=$3 prepare=${4:-} csv=$S/$1.csv
  local args=(--style basic --export-csv "$csv" -n "$name" -n "$name floor")
  [ -z "$prepare" ] || args+=(--prepare "$prepare")
  printf '\n== %s\n' "$name" >&2
  sandbox_exec "$hyperfine" "${runs[@]}" "${args[@]}" "$ours" "$floor" >&2
  ours_s=$(sed -n 2p "$csv" | cut -d, -f4)
  floor_s=$(sed -n 3p "$csv" | cut -d, -f4)
}

# peak COMMAND [PREPARE]: the peak resident size in KiB of one run (the most
# any process of the run held: the program or a command it started).
peak() {
  [ -z "${2:-}" ] || sandbox_exec sh -c "$2"
  sandbox_exec "$gnu_time" -f %M -o "$S/peak" sh -c "$1" >/dev/null 2>&1 || true
  tail -n 1 "$S/peak"
}

rows=()
# row CASE OURS_S FLOOR_S PEAK_KIB TARGET RESULT
row() { rows+=("$(printf '%s\t' "$@")"); }
ms() { awk -v s="$1" 'BEGIN { if (s >= 1) printf "%.2f s", s; else printf "%.1f ms", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# at_most VALUE LIMIT: true when VALUE <= LIMIT
at_most() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; }
below() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v < l) }'; }
verdict() { if [ -z "$1" ]; then echo pass; else echo "FAIL ($1)"; fi; }

# Start to the not-macOS line: no shim, so the program stops at once.
start_args=(--style basic -N -i --export-csv "$S/start.csv" -n "start" -n "/bin/true")
echo "== start" >&2
sandbox_exec "$hyperfine" "${start_runs[@]}" "${start_args[@]}" "$(q "$SANDBOX_BIN")" /bin/true >&2
ours_s=$(sed -n 2p "$S/start.csv" | cut -d, -f4)
floor_s=$(sed -n 3p "$S/start.csv" | cut -d, -f4)
kib=$(peak "$(q "$SANDBOX_BIN")")
r=$(ratio "$ours_s" "$floor_s")
failed=
at_most "$r" 3 || failed="time"
row "start to the not-macOS line vs /bin/true" "$(ms "$ours_s")" "$(ms "$floor_s")" "$r" "$(mib "$kib")" \
  "≤ 3×" "$(verdict "$failed")"

# Uninstall of a shell file holding one block, against copying it twice.
uninstall_case() {
  local size=$1 file=$S/zshrc-$1MiB
  make_shell_file "$size" "$file"
  local prepare
  # A user's shell file has long been on disk: the fresh copy is flushed
  # before each run, and so is whatever the run before left to write.
  prepare="cp $(q "$file") $(q "$H/.zshrc") && rm -f $(q "$H/.zshrc.bak") $(q "$S/copy1") $(q "$S/copy2") && sync"
  bench "uninstall-${size}MiB" "$ours_prefix < $(q "$S/uninstall.answers")" \
    "cp $(q "$file") $(q "$S/copy1") && cp $(q "$file") $(q "$S/copy2")" "$prepare"
  kib=$(peak "$ours_prefix < $(q "$S/uninstall.answers")" "$prepare")
}
uninstall_case "$small_mib"
small_s=$ours_s
failed=
at_most "$kib" "$(awk -v m="$small_mib" 'BEGIN { print 2.5 * m * 1024 }')" || failed=memory
row "uninstall, ${small_mib} MiB shell file vs cp twice" "$(ms "$ours_s")" "$(ms "$floor_s")" \
  "$(ratio "$ours_s" "$floor_s")" "$(mib "$kib")" "memory ≤ 2.5× file" "$(verdict "$failed")"
uninstall_case "$big_mib"
big_s=$ours_s
r=$(ratio "$ours_s" "$floor_s")
failed=
at_most "$r" 5 || failed="time"
at_most "$kib" "$(awk -v m="$big_mib" 'BEGIN { print 2.5 * m * 1024 }')" || failed="${failed:+$failed, }memory"
row "uninstall, ${big_mib} MiB shell file vs cp twice" "$(ms "$ours_s")" "$(ms "$floor_s")" "$r" "$(mib "$kib")" \
  "≤ 5×, memory ≤ 2.5× file" "$(verdict "$failed")"
r=$(ratio "$big_s" "$small_s")
failed=
at_most "$r" 4.5 || failed="time"
row "uninstall time, ${big_mib} MiB / ${small_mib} MiB" "" "" "$r" "" "≤ 4.5" "$(verdict "$failed")"
rm -f "$H/.zshrc" "$H/.zshrc.bak" "$S/copy1" "$S/copy2" "$S"/zshrc-*MiB

# Capture: npm uninstall writes N MiB on each stream at once; the floor sends
# the same streams through a pipe into cat each.
capture_bytes=$((capture_mib * MiB))
line='npm http fetch GET 200 https://example.invalid/@anthropic-ai/claude-code 12ms (cache hit)'
mv "$SANDBOX_LOCALBIN/npm" "$S/npm.plain"
sandbox_add_fake "$SANDBOX_LOCALBIN" npm "if [ \"\$*\" = 'uninstall -g @anthropic-ai/claude-code' ]; then
  yes '$line' | head -c $capture_bytes >&2 &
  yes '$line' | head -c $capture_bytes
  wait
  exit 0
fi
exec '$S/npm.plain' \"\$@\""
npm_uninstall="$(q "$SANDBOX_LOCALBIN/npm") uninstall -g @anthropic-ai/claude-code"
bench capture "$ours_prefix < $(q "$S/uninstall.answers")" \
  "{ $npm_uninstall 2>&1 >&3 3>&- | cat >/dev/null 3>&-; } 3>&1 | cat >/dev/null"
kib=$(peak "$ours_prefix < $(q "$S/uninstall.answers")")
r=$(ratio "$ours_s" "$floor_s")
failed=
at_most "$r" 3 || failed="time"
below "$kib" $((32 * 1024)) || failed="${failed:+$failed, }memory"
row "capture of 2 × ${capture_mib} MiB vs pipe into cat" "$(ms "$ours_s")" "$(ms "$floor_s")" "$r" "$(mib "$kib")" \
  "≤ 3×, memory < 32 MiB" "$(verdict "$failed")"
mv "$S/npm.plain" "$SANDBOX_LOCALBIN/npm"

# A whole install on instant fakes against the same commands in a plain script.
prepare="rm -f $(q "$H/.zshrc") $(q "$H/.bash_profile") $(q "$H/.npmrc")"
bench install "$ours_prefix < $(q "$S/install.answers")" "sh $(q "$S/plain-install.sh")" "$prepare"
kib=$(peak "$ours_prefix < $(q "$S/install.answers")" "$prepare")
r=$(ratio "$ours_s" "$floor_s")
failed=
at_most "$r" 1.5 || failed="time"
row "whole install vs its commands in a plain sh script" "$(ms "$ours_s")" "$(ms "$floor_s")" "$r" "$(mib "$kib")" \
  "≤ 1.5×" "$(verdict "$failed")"

echo
echo "| Case | Ours (median) | Floor (median) | Ratio | Our peak memory | Target | Result |"
echo "|---|---|---|---|---|---|---|"
for r in "${rows[@]}"; do
  printf '%s' "$r" | awk -F '\t' '{ printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7 }'
done
echo
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Machine: $(uname -sm), ${cpu:-unknown CPU}, nproc $(nproc); $(date -u +%Y-%m-%d); ${build_type:-default} build."
[ -z "$quick" ] || echo "Quick mode: small inputs and one run each; the verdicts mean nothing."
