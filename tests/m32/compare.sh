#!/usr/bin/env bash
# compare.sh REFERENCE_BIN BIN: the listings of the emulator's default fleet made by the
# programs in BIN must equal those made by the programs in REFERENCE_BIN.
set -euo pipefail
ref=$1 bin=$2
for dir in "$ref" "$bin"; do
  for prog in tamsel tamsel-emu; do
    if [ ! -x "$dir/$prog" ]; then
      echo "compare: $dir/$prog is missing (build the default preset first)" >&2
      exit 1
    fi
  done
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-m32.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for side in ref bin; do
  dir=$ref
  [ "$side" = bin ] && dir=$bin
  "$dir/tamsel-emu" init "$scratch/state-$side"
  for cmd in -listall -list -listallboards; do
    "$dir/tamsel-emu" run "$scratch/state-$side" -- "$dir/tamsel" "$cmd" >>"$scratch/out-$side"
  done
done
if ! cmp -s "$scratch/out-ref" "$scratch/out-bin"; then
  echo "The listings differ from the reference build's:" >&2
  diff "$scratch/out-ref" "$scratch/out-bin" >&2 || true
  exit 1
fi
echo "Same listings as the reference build ($(wc -l <"$scratch/out-bin") lines)."
