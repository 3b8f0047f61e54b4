#!/usr/bin/env bash
# sanity_test.sh ANSIBLE_TEST COLLECTION_DIR VERSION: ansible-test sanity on a copy of the
# collection, with every test that runs without a network. The tests left out (ansible-doc,
# import, pep8, pylint, runtime-metadata, validate-modules, yamllint) each install their tools
# into a virtual environment from the Python package index, which this machine cannot reach.
# Of those, ansible-doc is run by doc_test.sh, and four are run here directly, ansible-test's own
# programs and settings on the tools Debian packages: validate-modules and runtime-metadata
# (python3-voluptuous; the collection's ignore file honoured), yamllint (yamllint) and pep8
# (pycodestyle). import and pylint are not run.
# Also: galaxy.yml carries the project's version.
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
count=$(grep -c '^Running sanity test' <<<"$out")

# validate-modules, as ansible-test runs it, when its one dependency is there.
sanity_root=$("$python" -c 'import ansible_test, os; print(os.path.join(os.path.dirname(ansible_test.__file__), "_util/controller/sanity"))')
if "$python" -c 'import voluptuous' 2>/dev/null; then
  ignore=$copy/tests/sanity/ignore-$("$ansible_test" --version | sed -n 's/^ansible-test version \([0-9]*\.[0-9]*\).*/\1/p').txt
  found=$(cd "$copy" && PYTHONPATH=$sanity_root/validate-modules ANSIBLE_COLLECTIONS_PATH=$scratch \
    "$python" "$sanity_root/validate-modules/validate.py" --format plain --arg-spec \
    --collection ansible_collections/tamsel/hba --collection-version "$3" plugins/modules/*.py 2>&1) || true
  left=$(while IFS= read -r line; do
    [ -n "$line" ] || continue
    path=${line%%:*}
    code=$(sed -n 's/^[^ ]* E\([a-z0-9-]*\) .*/\1/p' <<<"$line")
    grep -qF "$path validate-modules:$code " "$ignore" 2>/dev/null || echo "$line"
  done <<<"$found")
  if [ -n "$left" ]; then
    echo "sanity: validate-modules:" >&2
    echo "$left" >&2
    exit 1
  fi
  count=$((count + 1))
else
  echo "sanity: validate-modules left out: python3-voluptuous is not installed"
fi
# runtime-metadata: meta/runtime.yml against ansible-test's schema.
if "$python" -c 'import voluptuous, yaml' 2>/dev/null; then
  found=$(cd "$copy" && "$python" "$sanity_root/code-smell/runtime-metadata.py" meta/runtime.yml 2>&1)
  [ -z "$found" ] || { echo "sanity: runtime-metadata: $found" >&2; exit 1; }
  count=$((count + 1))
else
  echo "sanity: runtime-metadata left out: python3-voluptuous is not installed"
fi
# yamllint: the YAML files and the modules' documentation blocks, with ansible-test's rules.
if "$python" -c 'import yamllint' 2>/dev/null; then
  found=$(cd "$copy" && { find . -name '*.yml' | sed 's|^\./||'; ls plugins/modules/*.py; } |
    "$python" "$sanity_root/yamllint/yamllinter.py" 2>&1)
  grep -q '"messages": \[\]' <<<"$found" || { echo "sanity: yamllint: $found" >&2; exit 1; }
  count=$((count + 1))
else
  echo "sanity: yamllint left out: yamllint is not installed"
fi
# pep8 with ansible-test's line length and ignore list.
if "$python" -m pycodestyle --version >/dev/null 2>&1; then
  "$python" -m pycodestyle --max-line-length 160 \
    --ignore "$(paste -sd, "$sanity_root/pep8/current-ignore.txt")" "$copy/plugins" ||
    { echo "sanity: pep8 found the lines above" >&2; exit 1; }
  count=$((count + 1))
else
  echo "sanity: pep8 left out: python3-pycodestyle is not installed"
fi
echo "sanity: $count sanity tests passed."
