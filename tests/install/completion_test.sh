#!/usr/bin/env bash
# completion_test.sh DIR [TAMSEL_IMAGE [TAMSEL_EMU]]: the completion scripts in DIR offer the
# expected words (and, given the programs, the commands and options their --help lists).
set -uo pipefail
dir=$1
for f in tamsel tamsel-emu tamsel-image; do
  # shellcheck disable=SC1090
  source "$dir/$f" || { echo "cannot source $dir/$f" >&2; exit 1; }
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-compl.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch fw.bin fw2.bin notes.txt
mkdir state

failures=0
# expect FUNCTION "EXPECTED WORDS" WORD...: completing the last WORD offers EXPECTED WORDS
# (sorted, separated by spaces).
expect() {
  local fn=$1 want=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$fn"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then
    echo "FAIL: $* -> \"$got\", expected \"$want\"" >&2
    failures=$((failures + 1))
  fi
}

expect _tamsel "-listall -listallboards" tamsel -lista
expect _tamsel "-list -listall -listallboards -listsasadd" tamsel -list
expect _tamsel "-ubios -ufirmware -uflash -ufwbackup -umpb -unvdata" tamsel -u -ubios x -u
expect _tamsel "fw.bin fw2.bin" tamsel -f fw
expect _tamsel "fw.bin fw2.bin" tamsel -dflash fw.bin fw
expect _tamsel "-testbios -testfw -testls -testlsall -testnvram -testprodid -testssid" tamsel -dflash a b -test
expect _tamsel "" tamsel -c ""
expect _tamsel "-testls -testlsall" tamsel -testls 1 2 -testl
expect _tamsel "notes.txt" tamsel -l no
expect _tamsel "@fw.bin @fw2.bin" tamsel @fw
expect _tamsel "-h -help" tamsel -h
expect _tamsel "--help --lock-wait --report --version" tamsel --
expect _tamsel "--report" tamsel -listall --re
expect _tamsel "fw.bin fw2.bin" tamsel --report fw
expect _tamsel "-listall -listallboards" tamsel --report r.json -lista
expect _tamsel "" tamsel --lock-wait ""

expect _tamsel_emu "init" tamsel-emu in
expect _tamsel_emu "--empty --help" tamsel-emu init --
expect _tamsel_emu "state" tamsel-emu show st
expect _tamsel_emu "ir it" tamsel-emu add state --profile i
expect _tamsel_emu "--transcript" tamsel-emu run state --tr

expect _tamsel_image "firmware flash" tamsel-image f
expect _tamsel_image "--out" tamsel-image boot --o
expect _tamsel_image "fw.bin fw2.bin" tamsel-image inspect fw
expect _tamsel_image "boot" tamsel-image inspect --as bo

# The image tool's completion offers exactly the options each command's --help lists.
if [ -n "${2:-}" ]; then
  for cmd in firmware boot flash vpd eth inspect; do
    want=$("$2" "$cmd" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p' | sort | tr '\n' ' ' | sed 's/ $//')
    expect _tamsel_image "$want" tamsel-image "$cmd" --
  done
fi

# The emulator's completion offers the commands its --help lists, and for each command the
# options its usage names (with --help, and the "--" before a command to run).
if [ -n "${3:-}" ]; then
  commands=$("$3" --help | sed -n 's/^  tamsel-emu \([a-z][a-z]*\).*/\1/p' | sort -u)
  expect _tamsel_emu "$(printf '%s\n' $commands help --help --version | sort | tr '\n' ' ' | sed 's/ $//')" tamsel-emu ""
  for cmd in $commands; do
    usage=$("$3" "$cmd" --help)
    want=$( (grep -oE -- '--[a-z][a-z-]*' <<<"$usage"; echo --help; grep -q ' -- ' <<<"$usage" && echo --) |
      sort -u | tr '\n' ' ' | sed 's/ $//')
    expect _tamsel_emu "$want" tamsel-emu "$cmd" state --
  done
fi

if [ $failures -ne 0 ]; then
  echo "$failures completion case(s) failed" >&2
  exit 1
fi
echo "completion: all cases pass."
