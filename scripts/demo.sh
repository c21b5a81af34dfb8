#!/usr/bin/env bash
# Runs the real claude-setup on a throw-away Mac: a temporary HOME with fake
# node, npm, brew, curl, open, claude and sudo (see scripts/lib/sandbox.sh).
# Your own home, npm configuration and PATH stay untouched. After each run it
# lists the commands the program ran and diffs the sandbox's home directory.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: scripts/demo.sh [--uninstall | --both] [--no-node] [--build-dir DIR]
                       [--answers] [--record FILE.cast] [--keep]

  (default)        install on a Mac that has Node.js
  --uninstall      uninstall, after a quiet install has set the sandbox up
  --both           install, then uninstall, in the same sandbox
  --no-node        a Mac without Node.js: Homebrew brings it
  --build-dir DIR  build directory (default: build; configured as Release if new)
  --answers        type scripted answers instead of asking you
                   (the default when standard input is not a terminal)
  --record FILE    type the scripted answers on a pseudo-terminal and save the
                   program's screen as an asciicast recording (needs python3);
                   the sandbox's home is shown there as /Users/demo
  --keep           keep the sandbox directory and print where it is
EOF
}

here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source-path=SCRIPTDIR source=lib/sandbox.sh
. "$here/lib/sandbox.sh"

runs=install
node_arg=--with-node
build_dir=build
scripted=
record=
while [ $# -gt 0 ]; do
  case $1 in
    --uninstall) runs=uninstall ;;
    --both) runs="install uninstall" ;;
    --no-node) node_arg=--no-node ;;
    --build-dir) build_dir=${2:?--build-dir needs a directory}; shift ;;
    --build-dir=*) build_dir=${1#*=} ;;
    --answers) scripted=1 ;;
    --record) record=${2:?--record needs a file}; shift ;;
    --record=*) record=${1#*=} ;;
    --keep) SANDBOX_KEEP=1 ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done
[ -t 0 ] || scripted=1
[ -n "$record" ] && scripted=1
case $record in "" | /*) ;; *) record=$PWD/$record ;; esac

# What a user types: Enter at the menu (install), Enter at the network menu
# (domestic), a key, Enter at the closing pause; or 2 and Enter to uninstall.
demo_key=demo-key-0000
install_answers=("1" "" "$demo_key" "")
uninstall_answers=("2" "")

bold=; dim=; off=
if [ -t 1 ]; then bold=$(printf '\033[1m'); dim=$(printf '\033[2m'); off=$(printf '\033[0m'); fi
say() { printf '%s==> %s%s\n' "$bold" "$*" "$off"; }
note() { printf '%s    %s%s\n' "$dim" "$*" "$off"; }

sandbox_build "$build_dir"
sandbox_create
sandbox_add_mac_tools "$node_arg"
# A Mac user's zsh start file as it might be; bash's does not exist yet.
# shellcheck disable=SC2016 # written as the user wrote it
printf '%s\n' 'export PATH="$HOME/bin:$PATH"' "alias ll='ls -lG'" >"$SANDBOX_HOME/.zshrc"
[ "$runs" = uninstall ] && sandbox_install_quietly
sandbox_log_commands "$SANDBOX/commands.log"

say "Sandbox: $SANDBOX"
note "HOME=$SANDBOX_HOME"
if [ "$node_arg" = --no-node ]; then
  note "a Mac with Homebrew and without Node.js: brew install node brings it"
else
  note "a Mac with Homebrew and Node.js $SANDBOX_NODE_VERSION (npm $SANDBOX_NPM_VERSION)"
fi
[ "$runs" = uninstall ] && note "Claude Code was installed by a quiet run first"
if [ "$SANDBOX_OS" = Darwin ]; then
  note "program: $SANDBOX_BIN"
else
  note "program: $SANDBOX_BIN, made to see macOS by $SANDBOX_SHIM"
fi

# run_program OP: one run of the program, answered by you or by the script.
run_program() {
  local op=$1 status=0
  local answers
  if [ "$op" = install ]; then answers=("${install_answers[@]}"); else answers=("${uninstall_answers[@]}"); fi
  if [ -n "$record" ]; then
    command -v python3 >/dev/null || sandbox_die "--record needs python3"
    local typed=() a
    for a in "${answers[@]}"; do typed+=(--answer "$a"); done
    sandbox_program_argv
    (cd "$SANDBOX_HOME" && python3 "$here/lib/pty_answer.py" --cast "$record" \
      --replace "$SANDBOX_HOME" /Users/demo "${typed[@]}" -- "${SANDBOX_ARGV[@]}") || status=$?
  elif [ -n "$scripted" ]; then
    printf '%s\n' "${answers[@]}" | sandbox_run || status=$?
  else
    # Ctrl+C belongs to the program here; the demo goes on to the diff.
    trap : INT
    sandbox_run || status=$?
    trap 'exit 130' INT
  fi
  echo
  say "The program ended with exit status $status"
  return "$status"
}

overall=0
for op in $runs; do
  echo
  if [ -n "$scripted" ]; then
    say "Running the $op with scripted answers"
  else
    say "Starting the program: answer as a user would (the $op was asked for)"
    note "the key you type is hidden and lands only in the sandbox; Ctrl+C ends the program"
  fi
  rm -rf "$SANDBOX/home.before"
  cp -Rp "$SANDBOX_HOME" "$SANDBOX/home.before"
  : >"$SANDBOX/commands.log"
  echo
  run_program "$op" || overall=$?

  say "Commands the program ran"
  sed 's/^/    /' "$SANDBOX/commands.log"
  say "What changed in the sandbox's home (shell files, their backups, ~/.npmrc)"
  (cd "$SANDBOX" && diff -ruN home.before home) || true
done

echo
say "Your own HOME, npm configuration and PATH were not touched."
[ -n "${SANDBOX_KEEP:-}" ] || note "the sandbox is removed now"
# A scripted run stands for CI: a failed program fails the demo.
if [ -n "$scripted" ]; then exit "$overall"; fi
exit 0
