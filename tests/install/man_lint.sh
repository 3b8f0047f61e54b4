#!/usr/bin/env bash
# man_lint.sh DIR: every manual page in DIR renders without a warning (and passes mandoc's
# lint when mandoc is installed).
set -uo pipefail
dir=$1
status=0
pages=("$dir"/*.1)
if [ ! -e "${pages[0]}" ]; then
  echo "man_lint: no manual page in $dir" >&2
  exit 1
fi
for page in "${pages[@]}"; do
  warnings=$(groff -ww -z -man -Tutf8 "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    status=1
  fi
  if command -v mandoc >/dev/null; then
    if ! mandoc -T lint -W warning "$page" >&2; then status=1; fi
  fi
  # The pages carry the project's version, never a placeholder.
  if grep -q '@[A-Z_]*@' "$page"; then
    echo "$page: unreplaced placeholder" >&2
    status=1
  fi
done
# tamsel's page names every keyword of its keyword table (the list the generated completion
# offers).
if [ -n "${2:-}" ]; then
  keywords=$(sed -n "s/.*compgen -W '\([^']*\)'.*/\1/p" "$2")
  [ -n "$keywords" ] || { echo "man_lint: no keyword list in $2" >&2; status=1; }
  text=$(groff -man -Tascii -P-cbou "$dir/tamsel.1" 2>/dev/null)
  for kw in $keywords; do
    pattern="(^|[^a-z])$(printf '%s' "$kw" | sed 's/[?]/[?]/g')([^a-z]|\$)"
    if ! grep -qE -- "$pattern" <<<"$text"; then
      echo "tamsel.1 does not name the keyword $kw" >&2
      status=1
    fi
  done
fi
[ $status -eq 0 ] && echo "${#pages[@]} manual pages render cleanly."
exit $status
