#!/usr/bin/env bash
# Whole-program benchmark: the real claude-setup against the cheapest way to do
# the same work, with public tools only (hyperfine, GNU time). Each case runs
# beside its floor in one hyperfine call inside a throw-away sandbox (fake
# tools, temporary HOME, the uname shim of the tests); peak memory comes from a
# separate run under /usr/bin/time. Prints a Markdown table with a verdict per
# target. It only reports: a missed target does not fail the script.
#
#   bench/whole_program.sh [--quick] [--runs N] [--build-dir DIR]
#
# --quick: small inputs and one run each, to keep the script working (CI); its
# verdicts mean nothing. --runs N: full inputs, N runs of each case instead of
# at least 10, for a rough look. --build-dir: default build-release, configured
# as Release when new; an existing directory is used as it is.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source-path=SCRIPTDIR source=../scripts/lib/sandbox.sh
. "$here/../scripts/lib/sandbox.sh"

quick=
fixed_runs=
build_dir=build-release
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --runs) fixed_runs=${2:?--runs needs a number}; shift ;;
    --runs=*) fixed_runs=${1#*=} ;;
    --build-dir) build_dir=${2:?--build-dir needs a directory}; shift ;;
    --build-dir=*) build_dir=${1#*=} ;;
    -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: bench/whole_program.sh [--quick] [--runs N] [--build-dir DIR]" >&2; exit 2 ;;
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
if [ -n "$fixed_runs" ]; then
  runs=(--runs "$fixed_runs")
  start_runs=(--warmup 10 --runs "$((fixed_runs * 10))")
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
# (median seconds of wall time) and ours_cpu and floor_cpu (mean seconds of
# user plus system time, the commands that each side starts included).
bench() {
  local name=$1 ours=$2 floor=$3 prepare=${4:-} csv=$S/$1.csv
  local args=(--style basic --export-csv "$csv" -n "$name" -n "$name floor")
  [ -z "$prepare" ] || args+=(--prepare "$prepare")
  printf '\n== %s\n' "$name" >&2
  sandbox_exec "$hyperfine" "${runs[@]}" "${args[@]}" "$ours" "$floor" >&2
  ours_s=$(sed -n 2p "$csv" | cut -d, -f4)
  floor_s=$(sed -n 3p "$csv" | cut -d, -f4)
  ours_cpu=$(sed -n 2p "$csv" | cut -d, -f5,6 | awk -F, '{ print $1 + $2 }')
  floor_cpu=$(sed -n 3p "$csv" | cut -d, -f5,6 | awk -F, '{ print $1 + $2 }')
}

# peak COMMAND [PREPARE]: the peak resident size in KiB of one run (the most
# any process of the run held: the program or a command it started).
peak() {
  [ -z "${2:-}" ] || sandbox_exec sh -c "$2"
  sandbox_exec "$gnu_time" -f %M -o "$S/peak" sh -c "$1" >/dev/null 2>&1 || true
  tail -n 1 "$S/peak"
}

rows=()
# row CASE OURS FLOOR RATIO OURS_CPU FLOOR_CPU CPU_RATIO PEAK TARGET RESULT
row() { rows+=("$(printf '%s\t' "$@")"); }
ms() { awk -v s="$1" 'BEGIN { if (s >= 1) printf "%.2f s", s; else printf "%.1f ms", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f MiB", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "n/a" }'; }
# at_most VALUE LIMIT: true when VALUE <= LIMIT
at_most() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v <= l) }'; }
below() { awk -v v="$1" -v l="$2" 'BEGIN { exit !(v < l) }'; }
verdict() { if [ -z "$1" ]; then echo pass; else echo "FAIL ($1)"; fi; }
# cpu_cells: sets cpu to the CPU cells of a row, from ours_cpu and floor_cpu.
cpu_cells() { cpu=("$(ms "$ours_cpu")" "$(ms "$floor_cpu")" "$(ratio "$ours_cpu" "$floor_cpu")"); }

# Start to the not-macOS line: no shim, so the program stops at once.
start_args=(--style basic -N -i --export-csv "$S/start.csv" -n "start" -n "/bin/true")
echo "== start" >&2
sandbox_exec "$hyperfine" "${start_runs[@]}" "${start_args[@]}" "$(q "$SANDBOX_BIN")" /bin/true >&2
ours_s=$(sed -n 2p "$S/start.csv" | cut -d, -f4)
floor_s=$(sed -n 3p "$S/start.csv" | cut -d, -f4)
ours_cpu=$(sed -n 2p "$S/start.csv" | cut -d, -f5,6 | awk -F, '{ print $1 + $2 }')
floor_cpu=$(sed -n 3p "$S/start.csv" | cut -d, -f5,6 | awk -F, '{ print $1 + $2 }')
kib=$(peak "$(q "$SANDBOX_BIN")")
r=$(ratio "$ours_s" "$floor_s")
failed=
at_most "$r" 3 || failed="time"
cpu_cells
row "start to the not-macOS line vs /bin/true" "$(ms "$ours_s")" "$(ms "$floor_s")" "$r" "${cpu[@]}" "$(mib "$kib")" \
  "≤ 3×" "$(verdict "$failed")"

# Uninstall of a shell file holding one block. The old file becomes the
# backup, so the least that a rewrite which survives a crash must do is one
# copy of the file, flushed to disk: that is the floor. A user's shell file
# has long been on disk, so each run of either side starts from a fresh copy
# that is flushed first, and so is whatever the run before left to write.
# uninstall_case NAME FILE FLOOR: runs both sides; sets the bench variables
# and kib.
uninstall_case() {
  local name=$1 file=$2 floor=$3 prepare
  prepare="cp $(q "$file") $(q "$H/.zshrc") && rm -f $(q "$H/.zshrc.bak") $(q "$S/copy1") $(q "$S/copy2") && sync"
  bench "$name" "$ours_prefix < $(q "$S/uninstall.answers")" "$floor" "$prepare"
  kib=$(peak "$ours_prefix < $(q "$S/uninstall.answers")" "$prepare")
}
# memory_at_most KIB MIB FACTOR: true when KIB is at most FACTOR times MIB.
memory_at_most() { at_most "$1" "$(awk -v m="$2" -v f="$3" 'BEGIN { print f * m * 1024 }')"; }
copy_once() { echo "cp $(q "$1") $(q "$S/copy1") && sync $(q "$S/copy1")"; }

make_shell_file "$small_mib" "$S/zshrc-small"
uninstall_case "uninstall-${small_mib}MiB" "$S/zshrc-small" "$(copy_once "$S/zshrc-small")"
small_s=$ours_s
failed=
memory_at_most "$kib" "$small_mib" 1.2 || failed=memory
cpu_cells
row "uninstall, ${small_mib} MiB shell file vs cp once + sync" "$(ms "$ours_s")" "$(ms "$floor_s")" \
  "$(ratio "$ours_s" "$floor_s")" "${cpu[@]}" "$(mib "$kib")" "memory ≤ 1.2× file" "$(verdict "$failed")"

make_shell_file "$big_mib" "$S/zshrc-big"
uninstall_case "uninstall-${big_mib}MiB" "$S/zshrc-big" "$(copy_once "$S/zshrc-big")"
big_s=$ours_s
r=$(ratio "$ours_s" "$floor_s")
cpu_cells
failed=
at_most "$r" 2 || failed="time"
at_most "${cpu[2]}" 2 || failed="${failed:+$failed, }CPU"
memory_at_most "$kib" "$big_mib" 1.2 || failed="${failed:+$failed, }memory"
row "uninstall, ${big_mib} MiB shell file vs cp once + sync" "$(ms "$ours_s")" "$(ms "$floor_s")" "$r" \
  "${cpu[@]}" "$(mib "$kib")" "≤ 2×, CPU ≤ 2×, memory ≤ 1.2× file" "$(verdict "$failed")"
r=$(ratio "$big_s" "$small_s")
failed=
at_most "$r" 4.5 || failed="time"
row "uninstall time, ${big_mib} MiB / ${small_mib} MiB" "" "" "$r" "" "" "" "" "≤ 4.5" "$(verdict "$failed")"

# A file that decoding changes (CR LF line ends) cannot become its own
# backup: the backup is a copy, and so is the new text. Against copying the
# file twice, which flushes nothing; reported, no target.
sed 's/$/\r/' "$S/zshrc-big" >"$S/zshrc-crlf"
uninstall_case "uninstall-crlf" "$S/zshrc-crlf" \
  "cp $(q "$S/zshrc-crlf") $(q "$S/copy1") && cp $(q "$S/zshrc-crlf") $(q "$S/copy2")"
cpu_cells
row "uninstall, ${big_mib} MiB shell file with CR LF (backup a copy) vs cp twice" "$(ms "$ours_s")" \
  "$(ms "$floor_s")" "$(ratio "$ours_s" "$floor_s")" "${cpu[@]}" "$(mib "$kib")" "none" "–"
rm -f "$H/.zshrc" "$H/.zshrc.bak" "$S/copy1" "$S/copy2" "$S"/zshrc-*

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
cpu_cells
row "capture of 2 × ${capture_mib} MiB vs pipe into cat" "$(ms "$ours_s")" "$(ms "$floor_s")" "$r" "${cpu[@]}" \
  "$(mib "$kib")" \
  "≤ 3×, memory < 32 MiB" "$(verdict "$failed")"
mv "$S/npm.plain" "$SANDBOX_LOCALBIN/npm"

# A whole install on instant fakes against the same commands in a plain script.
prepare="rm -f $(q "$H/.zshrc") $(q "$H/.bash_profile") $(q "$H/.npmrc")"
bench install "$ours_prefix < $(q "$S/install.answers")" "sh $(q "$S/plain-install.sh")" "$prepare"
kib=$(peak "$ours_prefix < $(q "$S/install.answers")" "$prepare")
r=$(ratio "$ours_s" "$floor_s")
failed=
at_most "$r" 1.5 || failed="time"
cpu_cells
row "whole install vs its commands in a plain sh script" "$(ms "$ours_s")" "$(ms "$floor_s")" "$r" "${cpu[@]}" \
  "$(mib "$kib")" \
  "≤ 1.5×" "$(verdict "$failed")"

echo
echo "| Case | Ours (median) | Floor (median) | Ratio | Our CPU | Floor CPU | CPU ratio | Our peak memory | Target | Result |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for r in "${rows[@]}"; do
  printf '%s' "$r" | awk -F '\t' '{ printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6, $7, $8, $9, $10 }'
done
echo
echo "Wall times are medians; CPU times (user + system, of each side with the commands it starts) are means."
echo
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Machine: $(uname -sm), ${model:-unknown CPU}, nproc $(nproc); $(date -u +%Y-%m-%d); ${build_type:-default} build."
[ -z "$quick" ] || echo "Quick mode: small inputs and one run each; the verdicts mean nothing."
[ -z "$fixed_runs" ] || echo "$fixed_runs runs of each case (start: $((fixed_runs * 10))): a rough look, not a full run."
