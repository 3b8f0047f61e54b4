#!/usr/bin/env bash
# install_test.sh CMAKE BUILD_DIR SOURCE_DIR BINDIR LIBDIR MANDIR DATADIR SBINDIR: installs the
# build into a scratch prefix and runs the installed programs from there.
set -euo pipefail
cmake=$1 build=$2 source=$3 bindir=$4 libdir=$5 mandir=$6 datadir=$7 sbindir=$8
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-inst.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
"$cmake" --install "$build" --prefix "$prefix" --strip >"$scratch/install.log" || {
  cat "$scratch/install.log" >&2
  exit 1
}

fail() {
  echo "install: $*" >&2
  exit 1
}
for f in "$sbindir/tamsel" "$bindir/tamsel-emu" "$bindir/tamsel-image" \
  "$libdir/tamsel/libtamsel-emu-preload.so" \
  "$mandir/man8/tamsel.8.gz" "$mandir/man1/tamsel-emu.1.gz" "$mandir/man1/tamsel-image.1.gz" \
  "$datadir/bash-completion/completions/tamsel" \
  "$datadir/bash-completion/completions/tamsel-emu" \
  "$datadir/bash-completion/completions/tamsel-image" \
  "$datadir/doc/tamsel/README.md" "$datadir/doc/tamsel/copyright"; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
# The administration tool is not in bin/, and the user's docs hold no developer notes.
for f in "$bindir/tamsel" "$mandir/man1/tamsel.1.gz" "$datadir/doc/tamsel/design.md"; do
  [ ! -e "$prefix/$f" ] || fail "$f was installed"
done

# The installed tamsel-emu finds the installed preload object, with the build tree gone from
# its reach: it is run through a copy of the prefix in another place.
mv "$prefix" "$scratch/moved"
prefix=$scratch/moved
"$prefix/$bindir/tamsel-emu" init "$scratch/state"
out=$("$prefix/$bindir/tamsel-emu" run "$scratch/state" -- "$prefix/$sbindir/tamsel" -listall)
grep -q '^0  Mosk(B1) ' <<<"$out" || fail "the installed programs did not list the fleet: $out"
grep -q '^1  Darro_2(C1) ' <<<"$out" || fail "the installed programs did not list adapter 1: $out"

# No build or source path is compiled into the installed emulator.
for path in "$build" "$source"; do
  if strings "$prefix/$bindir/tamsel-emu" | grep -qF "$path"; then
    fail "tamsel-emu holds the path $path"
  fi
done
"$prefix/$bindir/tamsel-emu" --version | grep -q '^tamsel-emu ' || fail "tamsel-emu --version"
echo "install: the installed programs list the fleet."
