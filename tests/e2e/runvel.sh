#!/usr/bin/env bash
# The real Runvel.exe under Wine on a medium whose two programs note their start and end.
# Usage: runvel.sh <Runvel.exe> <medium-program.exe> <wine runner> <work folder>
set -uo pipefail
runvel=$1 program=$2 runner=$3 work=$4
rm -rf "$work" && mkdir -p "$work/kalor" "$work/info"
cp "$runvel" "$work/Runvel.exe"
failures=0
expect() {
  if [ "$2" == "$3" ]; then echo "ok: $1"; else echo "FAILED: $1: got [$2], wanted [$3]"; failures=$((failures + 1)); fi
}

"$runner" "$work/Runvel.exe"
expect "nothing on the medium: normal end" "$?" 0
expect "nothing started" "$(cat "$work/run.log" 2>/dev/null)" ""

cp "$program" "$work/kalor/Zemblo.exe"
cp "$program" "$work/info/install.exe"
"$runner" "$work/Runvel.exe"
expect "the exit code is the wizard's when it is not 0 (the fixture program's 3)" "$?" 3
expect "the installer after the wizard" "$(tr -d '\r' <"$work/run.log")" \
  "$(printf 'start Zemblo.exe\nend Zemblo.exe\nstart install.exe\nend install.exe')"
echo "$failures failed"
[ "$failures" -eq 0 ]
