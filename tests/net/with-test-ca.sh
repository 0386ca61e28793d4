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
if [ "$(id -u)" -eq 0 ]; then
  exec unshare --mount --propagation private bash -c "$inner" "$bundle" "$@"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  # Back to this user inside the namespace.
  exec sudo -E unshare --mount --propagation private bash -c \
    "$inner" "$bundle" setpriv --reuid="$(id -u)" --regid="$(id -g)" --init-groups "$@"
else
  echo "with-test-ca: a private mount namespace needs root or sudo" >&2
  exit 2
fi
