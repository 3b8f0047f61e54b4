#!/usr/bin/env bash
# sanity_test.sh ANSIBLE_TEST COLLECTION_DIR VERSION: ansible-test sanity on a copy of the
# collection, with every test that runs without a network. The tests left out (ansible-doc,
# import, pep8, pylint, runtime-metadata, validate-modules, yamllint) each install their tools
# into a virtual environment from the Python package index, which this machine cannot reach;
# ansible-doc is run by doc_test.sh instead. Also: galaxy.yml carries the project's version.
set -euo pipefail
ansible_test=$1 collection=$2 version=$3
grep -q "^version: $version\$" "$collection/galaxy.yml" ||
  { echo "sanity: galaxy.yml's version is not the project's $version" >&2; exit 1; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamsel-sanity.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/ansible_collections/tamsel/hba
mkdir -p "$copy"
(cd "$collection" && tar --exclude=tests/output --exclude=__pycache__ -cf - .) | (cd "$copy" && tar -xf -)
export ANSIBLE_HOME=$scratch/home LC_ALL=C.UTF-8
offline=()
for t in ansible-doc import pep8 pylint runtime-metadata validate-modules yamllint; do
  offline+=(--skip-test "$t")
done
python=$(command -v python3)
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
if ! out=$(cd "$copy" && "$ansible_test" sanity --local --python-interpreter "$python" \
  --python "$version" "${offline[@]}" 2>&1); then
  echo "$out" >&2
  exit 1
fi
# ansible-test reports a problem as an ERROR line; its only warning here is about the locale.
if grep -v 'locale' <<<"$out" | grep -E '^(ERROR|WARNING: [^R])'; then
  exit 1
fi
echo "sanity: $(grep -c '^Running sanity test' <<<"$out") sanity tests passed."
