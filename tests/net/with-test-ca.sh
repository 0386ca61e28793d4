#!/usr/bin/env bash
# Runs a command that sees this run's test certificate authority among the system's trusted
# ones, in a private mount namespace: the authority reaches no trust store outside it.
#   with-test-ca.sh HTTPD_DIR command [args...]
set -euo pipefail
dir=${1:?httpd folder}
shift
bundle=$dir/pki/bundle.crt
[ -f "$bundle" ] || { echo "with-test-ca: no $bundle (did httpd_start run?)" >&2; exit 2; }
system_bundle=/etc/ssl/certs/ca-certificates.crt
inner='mount --bind "$0" '"$system_bundle"' && exec "$@"'
status=0
if [ "$(id -u)" -eq 0 ]; then
  unshare --mount --propagation private bash -c "$inner" "$bundle" "$@" || status=$?
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  # Back to this user inside the namespace.
  sudo -E unshare --mount --propagation private bash -c \
    "$inner" "$bundle" setpriv --reuid="$(id -u)" --regid="$(id -g)" --init-groups "$@" || status=$?
else
  echo "with-test-ca: a private mount namespace needs root or sudo" >&2
  exit 2
fi
# Wine keeps the revocation lists it fetched (and what it concluded from them) in the prefix
# beside the build's httpd folder: they name the run's authority and go with it.
prefix=$(dirname "$dir")/wineprefix
if [ -d "$prefix/drive_c/users" ]; then
  rm -rf "$prefix"/drive_c/users/*/AppData/LocalLow/Microsoft/CryptnetUrlCache \
    "$prefix"/drive_c/users/*/AppData/Local/Microsoft/Windows/INetCache
fi
exit $status
