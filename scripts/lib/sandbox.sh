# shellcheck shell=bash
# A throw-away Mac for running the real claude-setup binary: a temporary HOME,
# fake node/npm/brew/curl/open/claude/sudo that behave like a Mac's, and a few
# linked system tools. The program and the fakes write nothing outside the
# sandbox directory: PATH holds sandbox directories only, and npm's config
# locations point into the sandbox as well.
#
# Source it, then:
#   sandbox_build DIR [BUILD_TYPE]   builds claude-setup (and the uname shim on Linux)
#   sandbox_create                   makes the sandbox; removed again on exit
#   sandbox_add_mac_tools --with-node|--no-node
#   sandbox_run                      runs the program (stdin as given by the caller)
#   sandbox_exec CMD...              runs any command in the sandbox's environment
# Works with the bash 3.2 that macOS ships.

SANDBOX_REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd -P)
SANDBOX_OS=$(uname -s)

# The version strings the fakes answer with.
SANDBOX_NODE_VERSION=v20.11.1
SANDBOX_NPM_VERSION=10.2.4
SANDBOX_CLAUDE_VERSION="2.0.0 (Claude Code)"
# What the fake npm reports as its registry before anything set one. Never
# contacted: the sandbox has no network tool that works.
SANDBOX_DEFAULT_REGISTRY=https://default-registry.invalid/

# Tools that the fakes and the program's shell command lines need.
SANDBOX_SYSTEM_TOOLS="sh bash cat echo printf sleep mkdir rm rmdir ls env tr sed grep touch chmod
dirname basename head tail true false test readlink mktemp wc cp mv ln id cut sort yes sync"

sandbox_die() {
  echo "error: $*" >&2
  exit 1
}

# sandbox_build DIR [BUILD_TYPE]: configures DIR when it has no cache yet and
# builds the program; on Linux also the shim that makes uname() say Darwin.
# Sets SANDBOX_BIN and SANDBOX_SHIM (empty on macOS).
sandbox_build() {
  local dir=$1 type=${2:-Release}
  case $dir in /*) ;; *) dir=$SANDBOX_REPO/$dir ;; esac
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    local args="-DCMAKE_BUILD_TYPE=$type"
    command -v ninja >/dev/null 2>&1 && args="$args -G Ninja"
    # An operator's Mac needs no test framework just to see the program.
    [ "$SANDBOX_OS" = Darwin ] && args="$args -DCLAUDE_SETUP_BUILD_TESTS=OFF"
    # shellcheck disable=SC2086
    cmake -S "$SANDBOX_REPO" -B "$dir" $args >&2 || sandbox_die "configuring $dir failed"
  fi
  cmake --build "$dir" --target claude-setup >&2 || sandbox_die "building claude-setup in $dir failed"
  SANDBOX_BIN=$dir/claude-setup
  [ -x "$SANDBOX_BIN" ] || sandbox_die "no program at $SANDBOX_BIN"
  SANDBOX_SHIM=
  [ "$SANDBOX_OS" = Darwin ] && return 0
  if grep -q '^CLAUDE_SETUP_BUILD_TESTS:BOOL=ON' "$dir/CMakeCache.txt"; then
    cmake --build "$dir" --target darwin_uname_shim >&2 || sandbox_die "building the uname shim failed"
    SANDBOX_SHIM=$(find "$dir/tests" -maxdepth 1 -name 'libdarwin_uname_shim.*' | head -n 1)
  else
    # A build without tests has no shim target: compile the same source here.
    SANDBOX_SHIM=$dir/libdarwin_uname_shim.so
    if [ ! -f "$SANDBOX_SHIM" ] || [ "$SANDBOX_REPO/tests/darwin_uname_shim.c" -nt "$SANDBOX_SHIM" ]; then
      "${CC:-cc}" -shared -fPIC -o "$SANDBOX_SHIM" "$SANDBOX_REPO/tests/darwin_uname_shim.c" -ldl ||
        sandbox_die "compiling the uname shim failed"
    fi
  fi
  if [ -z "$SANDBOX_SHIM" ] || [ ! -f "$SANDBOX_SHIM" ]; then sandbox_die "no uname shim in $dir"; fi
}

sandbox_cleanup() {
  [ -n "${SANDBOX:-}" ] && [ -d "$SANDBOX" ] || return 0
  if [ -n "${SANDBOX_KEEP:-}" ]; then
    echo "sandbox kept: $SANDBOX" >&2
  else
    chmod -R u+w "$SANDBOX" 2>/dev/null
    rm -rf "$SANDBOX"
  fi
}

# Makes the sandbox and sets SANDBOX (its root), SANDBOX_HOME, SANDBOX_LOCALBIN
# (the Mac's /usr/local/bin: Homebrew, node, npm's global commands),
# SANDBOX_FAKEBIN (curl, open, sudo), SANDBOX_SYSBIN and SANDBOX_ENV.
# Removes it on exit (set SANDBOX_KEEP=1 to keep it).
sandbox_create() {
  SANDBOX=$(mktemp -d "${TMPDIR:-/tmp}/claude-setup-sandbox.XXXXXX") || sandbox_die "mktemp failed"
  SANDBOX=$(cd "$SANDBOX" && pwd -P)
  trap sandbox_cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  SANDBOX_HOME=$SANDBOX/home
  SANDBOX_LOCAL=$SANDBOX/usr/local
  SANDBOX_LOCALBIN=$SANDBOX_LOCAL/bin
  SANDBOX_FAKEBIN=$SANDBOX/fakebin
  SANDBOX_SYSBIN=$SANDBOX/sysbin
  SANDBOX_STAGE=$SANDBOX/stage
  mkdir -p "$SANDBOX_HOME" "$SANDBOX_LOCALBIN" "$SANDBOX_LOCAL/lib/node_modules" "$SANDBOX_FAKEBIN" \
    "$SANDBOX_SYSBIN" "$SANDBOX_STAGE" "$SANDBOX/etc" "$SANDBOX/npm-cache"
  local tool real d
  for tool in $SANDBOX_SYSTEM_TOOLS; do
    real=
    for d in /usr/local/bin /usr/bin /bin; do
      if [ -x "$d/$tool" ]; then real=$d/$tool; break; fi
    done
    [ -n "$real" ] && ln -s "$real" "$SANDBOX_SYSBIN/$tool"
  done
  SANDBOX_ENV=(
    "HOME=$SANDBOX_HOME"
    "PATH=$SANDBOX_LOCALBIN:$SANDBOX_FAKEBIN:$SANDBOX_SYSBIN"
    "SANDBOX=$SANDBOX"
    "USER=${USER:-$(id -un)}"
    "LOGNAME=${USER:-$(id -un)}"
    "SHELL=/bin/zsh"
    "TMPDIR=$SANDBOX"
    # Belt and braces: even a real npm would stay inside the sandbox.
    "npm_config_userconfig=$SANDBOX_HOME/.npmrc"
    "npm_config_globalconfig=$SANDBOX/etc/npmrc"
    "npm_config_cache=$SANDBOX/npm-cache"
    # A sanitizer build must not refuse the preloaded shim.
    "ASAN_OPTIONS=verify_asan_link_order=0"
  )
  # The terminal and locale stay as the user has them.
  [ -z "${TERM:-}" ] || SANDBOX_ENV+=("TERM=$TERM")
  [ -z "${LANG:-}" ] || SANDBOX_ENV+=("LANG=$LANG")
  [ -z "${LC_ALL:-}" ] || SANDBOX_ENV+=("LC_ALL=$LC_ALL")
  [ -z "${LC_CTYPE:-}" ] || SANDBOX_ENV+=("LC_CTYPE=$LC_CTYPE")
}

# Turns logging of every fake's arguments on (one command a line in FILE).
sandbox_log_commands() {
  SANDBOX_ENV+=("FAKE_LOG=$1")
  : >"$1"
}

# sandbox_add_fake DIR NAME BODY: an executable that logs "NAME args..." to
# $FAKE_LOG when that is set, then runs the sh code BODY.
sandbox_add_fake() {
  local dir=$1 name=$2 body=$3
  {
    echo '#!/bin/sh'
    # shellcheck disable=SC2016 # the fake expands these, not this script
    printf '[ -z "${FAKE_LOG:-}" ] || { printf %%s %s; ' "'$name'"
    # shellcheck disable=SC2016
    echo 'for a; do printf " %s" "$a"; done; echo; } >>"$FAKE_LOG"'
    printf '%s\n' "$body"
  } >"$dir/$name"
  chmod 755 "$dir/$name"
}

# npm keeps its settings in ~/.npmrc as a Mac's does; its default prefix is the
# sandbox's /usr/local, so a global install lands on PATH like on a Mac. A
# --prefix option beats both, as it does for npm run through sudo.
sandbox_fake_npm_body() {
  cat <<EOS
rc="\$HOME/.npmrc"
default_prefix='$SANDBOX_LOCAL'
get() { [ -f "\$rc" ] && sed -n "s/^\$1=//p" "\$rc" | tail -n 1; }
unset_key() { [ -f "\$rc" ] || return 0; grep -v "^\$1=" "\$rc" >"\$rc.tmp"; mv "\$rc.tmp" "\$rc"; }
set_key() { unset_key "\$1"; printf '%s=%s\n' "\$1" "\$2" >>"\$rc"; }
prefix=\$(get prefix); [ -n "\$prefix" ] || prefix=\$default_prefix
for a; do case \$a in --prefix=*) prefix=\${a#--prefix=} ;; esac; done
pkg='@anthropic-ai/claude-code'
case "\$*" in
  --version) echo '$SANDBOX_NPM_VERSION' ;;
  "config get registry") r=\$(get registry); echo "\${r:-$SANDBOX_DEFAULT_REGISTRY}" ;;
  "config get prefix") echo "\$prefix" ;;
  "config get "*) v=\$(get "\$3"); echo "\${v:-undefined}" ;;
  "config set "*=*) kv=\$3; set_key "\${kv%%=*}" "\${kv#*=}" ;;
  "config set "*) set_key "\$3" "\$4" ;;
  "config delete "*) unset_key "\$3" ;;
  "install -g \$pkg"|"install -g \$pkg "--*)
    mkdir -p "\$prefix/lib/node_modules/\$pkg" "\$prefix/bin" || exit 1
    cp "\$SANDBOX/stage/claude" "\$prefix/bin/claude" || exit 1
    echo
    echo 'added 3 packages in 2s'
    echo
    echo '2 packages are looking for funding'
    echo '  run \`npm fund\` for details' ;;
  "ls -g --depth=0 \$pkg")
    echo "\$prefix/lib"
    if [ -e "\$prefix/bin/claude" ]; then echo "\\\`-- \$pkg@2.0.0"; else echo '\`-- (empty)'; exit 1; fi ;;
  "uninstall -g \$pkg"|"uninstall -g \$pkg "--*)
    if [ -e "\$prefix/bin/claude" ]; then
      rm -rf "\$prefix/bin/claude" "\$prefix/lib/node_modules/\$pkg"
      echo 'removed 3 packages in 412ms'
    else
      echo 'up to date in 98ms'
    fi ;;
  *) echo "npm: '\$*' is not part of the sandbox" >&2; exit 1 ;;
esac
EOS
}

# sandbox_add_mac_tools --with-node|--no-node: a Mac with Homebrew, with
# Node.js from its installer or without, when `brew install node` brings it.
sandbox_add_mac_tools() {
  local with_node=1
  case ${1:-} in
    --with-node) ;;
    --no-node) with_node= ;;
    *) sandbox_die "sandbox_add_mac_tools: --with-node or --no-node" ;;
  esac
  sandbox_add_fake "$SANDBOX_STAGE" node "case \"\$1\" in
  --version) echo '$SANDBOX_NODE_VERSION' ;;
  *) echo 'node: not part of the sandbox' >&2; exit 1 ;;
esac"
  sandbox_add_fake "$SANDBOX_STAGE" npm "$(sandbox_fake_npm_body)"
  # What `npm install -g` puts into the prefix's bin directory.
  sandbox_add_fake "$SANDBOX_STAGE" claude "case \"\$1\" in
  --version|-v) echo '$SANDBOX_CLAUDE_VERSION' ;;
  *) echo 'claude: the sandbox has only --version' >&2; exit 1 ;;
esac"
  if [ -n "$with_node" ]; then
    cp "$SANDBOX_STAGE/node" "$SANDBOX_STAGE/npm" "$SANDBOX_LOCALBIN/"
  fi
  sandbox_add_fake "$SANDBOX_LOCALBIN" brew "case \"\$1\" in
  --version) echo 'Homebrew 4.2.10' ;;
  update) echo 'Already up-to-date.' ;;
  install)
    [ \"\$2\" = node ] || { echo \"Error: No available formula with the name \\\"\$2\\\".\" >&2; exit 1; }
    cp \"\$SANDBOX/stage/node\" \"\$SANDBOX/stage/npm\" '$SANDBOX_LOCALBIN/' || exit 1
    echo '==> Fetching node'
    echo '==> Pouring node--${SANDBOX_NODE_VERSION#v}.sonoma.bottle.tar.gz'
    echo '🍺  /usr/local/Cellar/node/${SANDBOX_NODE_VERSION#v}: 2,119 files, 86.2MB' ;;
  *) exit 0 ;;
esac"
  # No network in the sandbox: curl fails like an unreachable host.
  sandbox_add_fake "$SANDBOX_FAKEBIN" curl "for a; do url=\$a; done
echo \"curl: (6) Could not resolve host: \${url#*://}\" >&2
exit 6"
  sandbox_add_fake "$SANDBOX_FAKEBIN" open "exit 0"
  # Runs the command as is (the sandbox has nobody else to become), with HOME
  # kept, as macOS's sudoers keeps it.
  sandbox_add_fake "$SANDBOX_FAKEBIN" sudo "exec \"\$@\""
}

# The sandbox as an earlier install left it: the package and an environment
# block in both shell files, written by the program itself. Runs silently.
sandbox_install_quietly() {
  printf '1\n\nsk-demo-0000\n\n' | sandbox_run >/dev/null 2>&1 || sandbox_die "the preparing install failed"
}

# sandbox_exec CMD...: runs CMD in HOME with the sandbox's environment only.
sandbox_exec() {
  (cd "$SANDBOX_HOME" && exec env -i "${SANDBOX_ENV[@]}" "$@")
}

# Sets SANDBOX_ARGV to the command line that runs the program in the sandbox's
# environment only; on Linux through the uname shim. Run it from SANDBOX_HOME.
sandbox_program_argv() {
  SANDBOX_ARGV=(env -i "${SANDBOX_ENV[@]}")
  [ -n "${SANDBOX_SHIM:-}" ] && SANDBOX_ARGV+=("LD_PRELOAD=$SANDBOX_SHIM")
  SANDBOX_ARGV+=("$SANDBOX_BIN")
}

# Runs the program in HOME (standard input as the caller gave it).
sandbox_run() {
  sandbox_program_argv
  (cd "$SANDBOX_HOME" && exec "${SANDBOX_ARGV[@]}")
}

# sandbox_preload: the assignment that puts the shim in front of the program,
# for command lines that a shell runs inside sandbox_exec (empty on macOS).
sandbox_preload() {
  [ -n "${SANDBOX_SHIM:-}" ] && printf 'LD_PRELOAD=%s' "$SANDBOX_SHIM"
  return 0
}
