# Sourced by the stand-ins in bin/: each one takes the arguments that the
# macOS tool of its name takes, refuses others as that tool does, notes its
# call in $MAC_STANDIN_LOG (when set) and does its work with this machine's
# tools.

standin_name=${0##*/}
standin_bin=$(cd "$(dirname "$0")" && pwd)

if [ -n "${MAC_STANDIN_LOG:-}" ]; then
  printf '%s\n' "$standin_name $*" >>"$MAC_STANDIN_LOG"
fi

# Ends as the macOS tool ends on arguments it does not take.
usage() {
  printf '%s\n' "$@" >&2
  exit 1
}

# The first of the named programs on PATH outside the stand-ins, else its
# newest versioned form (Debian's LLVM names its tools llvm-lipo-14 and so on).
real_tool() {
  local dir name found path_rest=
  local IFS=:
  for dir in $PATH; do
    [ "$dir" = "$standin_bin" ] || path_rest=${path_rest:+$path_rest:}$dir
  done
  for name in "$@"; do
    found=$(PATH=$path_rest command -v "$name" 2>/dev/null) && { echo "$found"; return; }
  done
  for name in "$@"; do
    found=$(PATH=$path_rest compgen -c "$name-" | grep -E "^$name-[0-9]+$" | LC_ALL=C sort -t- -k3 -n | tail -n 1)
    if [ -n "$found" ]; then PATH=$path_rest command -v "$found"; return; fi
  done
  echo "$standin_name (stand-in): none of $* on PATH" >&2
  exit 1
}
