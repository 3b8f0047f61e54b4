#!/bin/sh
# older_report.sh PYTHON COMMAND...: runs COMMAND (tamsel with its arguments, --report FILE among
# them) and takes the list of supported commands out of the run report, as a tamsel from before
# that list writes its report.
python=$1
shift
report=
previous=
for word in "$@"; do
  [ "$previous" = --report ] && report=$word
  previous=$word
done
"$@"
status=$?
if [ -n "$report" ] && [ -f "$report" ]; then
  "$python" -c '
import json, sys
with open(sys.argv[1]) as f:
    doc = json.load(f)
del doc["supportedCommands"]
with open(sys.argv[1], "w") as f:
    json.dump(doc, f, indent=2)
' "$report" || exit 1
fi
exit $status
