#!/usr/bin/env bash
# doc_test.sh ANSIBLE_DOC COLLECTIONS_DIR: ansible-doc lists every module of tamsel.hba and
# renders each one's documentation, examples and return values without a warning.
set -euo pipefail
doc=$1 collections=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-doc.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export ANSIBLE_COLLECTIONS_PATH=$collections ANSIBLE_HOME=$scratch ANSIBLE_LOCAL_TEMP=$scratch/tmp
export PYTHONDONTWRITEBYTECODE=1
listed=$("$doc" -t module -l tamsel.hba 2>"$scratch/err")
modules=(tamsel_info tamsel_firmware tamsel_command)
for m in "${modules[@]}"; do
  grep -q "^tamsel.hba.$m " <<<"$listed" || { echo "doc: $m is not listed: $listed" >&2; exit 1; }
done
[ "$(grep -c '^tamsel.hba.' <<<"$listed")" -eq ${#modules[@]} ] ||
  { echo "doc: modules listed that the test does not know: $listed" >&2; exit 1; }
for m in "${modules[@]}"; do
  out=$("$doc" -t module "tamsel.hba.$m" 2>"$scratch/err") || { cat "$scratch/err" >&2; exit 1; }
  if [ -s "$scratch/err" ]; then
    echo "doc: ansible-doc warned about $m:" >&2
    cat "$scratch/err" >&2
    exit 1
  fi
  for part in "> TAMSEL.HBA.${m^^}" "OPTIONS (= is mandatory):" "- executable" "EXAMPLES:" \
    "RETURN VALUES:"; do
    grep -qF -- "$part" <<<"$out" || { echo "doc: $m lacks \"$part\"" >&2; exit 1; }
  done
  "$doc" -t module -j "tamsel.hba.$m" >/dev/null
done
echo "doc: ansible-doc renders ${modules[*]}."
