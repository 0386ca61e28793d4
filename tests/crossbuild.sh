#!/usr/bin/env bash
# A file written by one build must read back in the other: the native test program writes
# and the Windows one reads under Wine, then the other way round.
# Usage: crossbuild.sh <native test program> <windows test program> <wine runner> <work folder>
set -euo pipefail
native=$1 windows=$2 runner=$3 work=$4
if [ ! -x "$native" ]; then
  echo "skipped: the native build ($native) is not there; build the native preset first"
  exit 77
fi
rm -rf "$work" && mkdir -p "$work"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

run() {  # run <label> <command...>: the one CrossBuild test must have run and passed
  local label=$1 out
  shift
  out=$("$@" 2>&1) || { echo "$out"; echo "FAILED: $label"; exit 1; }
  if ! grep -q '^\[       OK \] CrossBuild\.' <<<"$out"; then echo "$out"; echo "FAILED (did not run): $label"; exit 1; fi
  echo "ok: $label"
}

run "native writes" env ZEMBLO_CROSS_WRITE="$work/native.xml" "$native" --gtest_filter=CrossBuild.Write*
run "windows reads the native file" env ZEMBLO_CROSS_READ="$(winpath "$work/native.xml")" "$runner" "$windows" --gtest_filter=CrossBuild.Read*
run "windows writes" env ZEMBLO_CROSS_WRITE="$(winpath "$work/windows.xml")" "$runner" "$windows" --gtest_filter=CrossBuild.Write*
run "native reads the windows file" env ZEMBLO_CROSS_READ="$work/windows.xml" "$native" --gtest_filter=CrossBuild.Read*
