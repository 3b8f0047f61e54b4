#!/bin/sh
# controller.sh MODE EMU STATE -- COMMAND...: runs COMMAND (tamsel with its arguments) and plays
# a controller that misbehaves around a flash (a run whose arguments hold -f or -b):
#   drop  the flash arguments are left out, so the run succeeds and writes nothing
#   die   the run goes as given, then adapter 0 stops answering
#   lost  the run goes as given, and its report is lost (as when tamsel is killed at the end)
mode=$1 emu=$2 state=$3
shift 4
flash=no
for word in "$@"; do
  case $word in -f | -b) flash=yes ;; esac
done
if [ "$flash" = no ]; then
  exec "$@"
fi
case $mode in
  drop)
    kept=""
    skip=no
    for word in "$@"; do
      if [ "$skip" = yes ]; then
        skip=no
        continue
      fi
      case $word in -f | -b) skip=yes; continue ;; esac
      kept="$kept$(printf '%s' "$word" | sed "s/'/'\\\\''/g; s/^/'/; s/\$/'/") "
    done
    eval "exec $kept -ver"
    ;;
  die)
    "$@"
    status=$?
    "$emu" fault "$state" --adapter 0 --dead || exit 1
    exit $status
    ;;
  lost)
    "$@"
    status=$?
    report=
    previous=
    for word in "$@"; do
      [ "$previous" = --report ] && report=$word
      previous=$word
    done
    rm -f "$report"
    exit $status
    ;;
esac
echo "controller.sh: unknown mode $mode" >&2
exit 2
