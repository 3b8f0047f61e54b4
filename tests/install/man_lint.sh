#!/usr/bin/env bash
# man_lint.sh DIR [--completion FILE] [--program PAGE BINARY]...: every manual page in DIR
# renders without a warning (and passes mandoc's lint when mandoc is installed); with
# --completion, tamsel's page names every word the generated completion offers; with --program,
# PAGE (tamsel.8) names every option and keyword BINARY's --help shows, and, for a program whose
# --help lists commands of its own ("  tamsel-emu init ..." or "  init ..."), each command and
# every option of its --help.
set -uo pipefail
dir=$1
shift
completion=
programs=()
while [ $# -gt 0 ]; do
  case $1 in
    --completion) completion=$2 && shift 2 ;;
    --program) programs+=("$2" "$3") && shift 3 ;;
    *) echo "man_lint: unknown argument $1" >&2 && exit 2 ;;
  esac
done
status=0
pages=("$dir"/*.[18])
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

# The page as plain text, not hyphenated, so a word is found whole.
page_text() {
  groff -man -rHY=0 -Tascii -P-cbou "$1" 2>/dev/null
}
# names PAGE WORD...: PAGE's text holds each WORD as a word of its own.
names() {
  local page=$1 text word pattern
  shift
  text=$(page_text "$dir/$page")
  for word in "$@"; do
    pattern="(^|[^a-z0-9-])$(printf '%s' "$word" | sed 's/[?]/[?]/g')([^a-z0-9-]|\$)"
    if ! grep -qE -- "$pattern" <<<"$text"; then
      echo "$page does not name $word" >&2
      status=1
    fi
  done
}
# The options and keywords a --help text shows: words that begin with one or two dashes.
options_of() {
  grep -oE -- '(^|[^A-Za-z0-9-])--?[a-z?][a-z0-9?-]*' | sed 's/^[^-]*//' | sort -u
}

if [ -n "$completion" ]; then
  keywords=$(sed -n "s/.*compgen -W '\([^']*\)'.*/\1/p" "$completion")
  [ -n "$keywords" ] || { echo "man_lint: no keyword list in $completion" >&2; status=1; }
  # shellcheck disable=SC2086
  names tamsel.8 $keywords
fi

set -- "${programs[@]}"
while [ $# -gt 0 ]; do
  page=$1 binary=$2
  shift 2
  help=$("$binary" --help) || { echo "man_lint: $binary --help failed" >&2; status=1; continue; }
  mapfile -t words < <(options_of <<<"$help")
  [ ${#words[@]} -gt 0 ] || { echo "man_lint: no option in $binary --help" >&2; status=1; }
  names "$page" "${words[@]}"
  name=$(basename "$binary")
  for command in $(sed -n "s/^  \($name \)\{0,1\}\([a-z][a-z]*\) .*/\2/p" <<<"$help" | sort -u); do
    [ "$command" != help ] || continue
    command_help=$("$binary" "$command" --help 2>/dev/null) || continue
    [ "$command_help" != "$help" ] || continue  # no command of its own: the program's help
    mapfile -t words < <(options_of <<<"$command_help")
    names "$page" "$command" "${words[@]}"
  done
done

[ $status -eq 0 ] && echo "${#pages[@]} manual pages render cleanly and name every option."
exit $status
