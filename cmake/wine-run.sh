#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix that lives in the build folder.
# The prefix is made once (no download prompts, no links into the real home) and
# the Russian locale is pinned so that the ANSI and OEM code pages are 1251 and 866.
set -euo pipefail
build_root=${ZEMBLO_WINE_ROOT:-$(cd "$(dirname "${1:-.}")" && pwd)}
# Walk up to the build folder (the one holding CMakeCache.txt).
while [ ! -f "$build_root/CMakeCache.txt" ] && [ "$build_root" != / ]; do build_root=$(dirname "$build_root"); done
[ "$build_root" != / ] || { echo "wine-run: no build folder above $1" >&2; exit 2; }
export WINEPREFIX="$build_root/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
export LC_ALL=${ZEMBLO_WINE_LOCALE:-ru_RU.UTF-8}  # a test may run on another locale
export TZ=${TZ:-UTC}
unset DISPLAY_FORCE
(
  flock 9
  if [ ! -f "$WINEPREFIX/.zemblo-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    # Replace the links to the real home folder with folders of the prefix.
    for user_dir in "$WINEPREFIX"/drive_c/users/*/; do
      for entry in "$user_dir"*; do
        if [ -L "$entry" ]; then rm -f "$entry"; mkdir -p "$entry"; fi
      done
    done
    touch "$WINEPREFIX/.zemblo-ready"
  fi
) 9>"$build_root/.wineprefix.lock"
exec wine "$@"
