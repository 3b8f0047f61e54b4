#!/usr/bin/env bash
# deb_test.sh BUILD_DIR: checks the packages that BUILD_DIR (the release preset's build, packaged
# by cpack) made, as Debian would take them:
#   - lintian -I -E --pedantic finds no error, no warning and no hardening tag;
#   - every file in every package carries the changelog's date (SOURCE_DATE_EPOCH), and a second
#     build of the same source in another folder makes the same packages byte for byte;
#   - the packages' files, unpacked, are laid out as installed (tamsel in /usr/sbin with its page
#     in section 8, no developer notes) and work: the emulator lists its fleet through the
#     packaged tamsel, and C and C++ programs build against the packaged library, with
#     pkg-config and with CMake, and run.
# Run from the source tree; the packages must have been made with SOURCE_DATE_EPOCH taken from the
# changelog (scripts/test package does that).
set -euo pipefail
build=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}
# Runs a command with its output kept aside; the output is shown only when it fails.
quietly() {
  if ! "$@" >"$scratch/step.log" 2>&1; then
    cat "$scratch/step.log" >&2
    fail "$* failed"
  fi
}
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 2 ] || fail "expected two packages in $build, found ${debs[*]}"
tgz=$(ls "$build"/tamsel-*.tar.gz)

# lintian: no error, no warning, no hardening tag (overrides are honoured and not listed).
lintian -I -E --pedantic "${debs[@]}" >"$scratch/lintian.txt" 2>&1 || true
if grep -E '^(E|W): |hardening' "$scratch/lintian.txt" >&2; then
  fail "lintian reports the tags above"
fi
echo "lintian -I -E --pedantic: no error, no warning, no hardening tag"

# Timestamps: the changelog's date, everywhere.
epoch=$(dpkg-parsechangelog -l "$build/debian-doc/changelog" -STimestamp)
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
for deb in "${debs[@]}"; do
  others=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --utc | grep -vF " $stamp " || true)
  [ -z "$others" ] || fail "$(basename "$deb") holds files not dated $stamp: $others"
done
echo "every packaged file is dated $stamp (the changelog's date)"

# A second build of the same source, in another folder, makes the same bytes.
quietly cmake --preset release -B "$scratch/again"
quietly cmake --build "$scratch/again" -j "$(nproc)"
(cd "$scratch/again" && quietly env SOURCE_DATE_EPOCH="$epoch" cpack -G "DEB;TGZ")
for file in "${debs[@]}" "$tgz"; do
  cmp "$file" "$scratch/again/$(basename "$file")" ||
    fail "$(basename "$file") differs between two builds"
done
echo "two builds made the same packages byte for byte"

# The packages' files, unpacked into a root of their own.
root=$scratch/root
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done
for f in usr/sbin/tamsel usr/bin/tamsel-emu usr/bin/tamsel-image usr/share/man/man8/tamsel.8.gz \
  usr/share/man/man1/tamsel-emu.1.gz usr/share/man/man1/tamsel-image.1.gz \
  usr/share/doc/tamsel/copyright usr/share/doc/tamsel/README.md; do
  [ -e "$root/$f" ] || fail "the packages lack /$f"
done
for f in usr/bin/tamsel usr/share/man/man1/tamsel.1.gz usr/share/doc/tamsel/design.md; do
  [ ! -e "$root/$f" ] || fail "the packages hold /$f"
done
[ "$("$root/usr/sbin/tamsel" --version)" = "tamsel (Tamsel) $(dpkg-deb -f "${debs[0]}" Version)" ] ||
  fail "the packaged tamsel --version: $("$root/usr/sbin/tamsel" --version)"
"$root/usr/bin/tamsel-emu" init "$scratch/state" >/dev/null
out=$("$root/usr/bin/tamsel-emu" run "$scratch/state" -- "$root/usr/sbin/tamsel" -listall)
grep -q '^1  Darro_2(C1) ' <<<"$out" || fail "the packaged programs did not list the fleet: $out"
echo "the packaged tamsel-emu lists its fleet through the packaged tamsel"

# Programs outside the tree, built against the packaged library.
pc=$(find "$root/usr/lib" -name vornlib2.pc)
libdir=$(dirname "$(dirname "$pc")")
quietly cmake -DMODE=installed -DPREFIX="$root/usr" -DLIBDIR="${libdir#"$root/usr/"}" \
  -DEMU="$root/usr/bin/tamsel-emu" -DEXPECTED=tests/package/list-devices.expected \
  -DWORK_DIR="$scratch/consumers" -DCONSUMER_DIR="$PWD/tests/package/consumer" \
  -DCONSUMER_C_DIR="$PWD/tests/package/consumer-c" -DEXAMPLE="$PWD/examples/list-devices.cpp" \
  -DCXX=g++ -DCC=gcc -DGENERATOR=Ninja -P tests/package/check_list_devices.cmake
echo "C and C++ programs build against the packaged library (pkg-config, CMake) and run"
