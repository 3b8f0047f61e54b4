#!/usr/bin/env bash
# units_test.sh SYSTEMD_ANALYZE BUILT_PROGRAM INSTALLED_PATH UNIT...: the units as installed,
# checked by systemd-analyze verify, with the service's program path pointing at the built one.
set -euo pipefail
analyze=$1 built=$2 installed=$3
shift 3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-units.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for unit in "$@"; do
  sed "s|$installed|$built|g" "$unit" >"$scratch/$(basename "$unit")"
done
grep -q "^ExecStart=$built " "$scratch/tamsel-metrics.service" ||
  { echo "units: the service does not run $installed" >&2; exit 1; }
grep -q '^Unit=\|^OnUnitActiveSec=' "$scratch/tamsel-metrics.timer" ||
  { echo "units: the timer has no schedule" >&2; exit 1; }
# verify prints complaints and exits non-zero on errors; warnings about the system it runs on
# (no systemd running in a container) are not the units' fault, so the output is checked too.
out=$(cd "$scratch" && SYSTEMD_LOG_LEVEL=warning "$analyze" verify --man=no \
  ./tamsel-metrics.service ./tamsel-metrics.timer 2>&1) || {
  echo "$out" >&2
  exit 1
}
if grep -i 'tamsel-metrics' <<<"$out"; then
  exit 1
fi
echo "units: the service and the timer verify."
