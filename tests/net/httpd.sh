#!/usr/bin/env bash
# The tests' web servers: one Apache httpd on 127.0.0.1 serving a WebDAV tree over http and
# https, a forward proxy with and without a login, broken answers for the error cases, and a
# certificate authority made for this run only.
#
#   httpd.sh start DIR   make DIR (config, tree, certificates) and start; DIR/server.env names the ports
#   httpd.sh stop DIR    stop it and remove what the run made
set -euo pipefail

action=${1:?start or stop}
dir=${2:?folder}
apache=/usr/sbin/apache2
modules=/usr/lib/apache2/modules

stop() {
  # CGI scripts first (one that never answers would hold the server's stop), then the server:
  # every process of it names its configuration
  pkill -KILL -f "$dir/cgi/" 2>/dev/null || true
  if [ -f "$dir/run/httpd.pid" ]; then
    local pid
    pid=$(cat "$dir/run/httpd.pid" 2>/dev/null || true)
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    fi
  fi
  pkill -KILL -f "$dir/conf/httpd.conf" 2>/dev/null || true
  pkill -KILL -f "$dir/conf/tarpit.pl" 2>/dev/null || true
}

if [ "$action" = stop ]; then
  [ -d "$dir" ] || exit 0
  dir=$(cd "$dir" && pwd)
  stop
  rm -rf "$dir"
  exit 0
fi
[ "$action" = start ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

stop
rm -rf "$dir"
mkdir -p "$dir"/{conf,logs,run,pki,www/dav,www/crl,cgi}
dir=$(cd "$dir" && pwd)
umask 022

# Free loopback ports: a connect that fails means nobody listens there.
declare -A used=()
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    [ -z "${used[$port]:-}" ] || continue
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      used[$port]=1
      echo "$port"
      return
    fi
  done
}
http_port=$(free_port)
proxy_port=$(free_port)
proxy_auth_port=$(free_port)
https_port=$(free_port)
https_other_port=$(free_port)
https_revoked_port=$(free_port)
proxied_host=zemblo-proxied.test
tarpit_port=$(free_port)

# --- certificates: an authority for this run, a server certificate for localhost and 127.0.0.1
# naming the authority's CRL on the http port, one revoked, and one of an authority nobody trusts
pki=$dir/pki
cat >"$pki/ext.cnf" <<EOF
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
crlDistributionPoints = URI:http://127.0.0.1:$http_port/crl/test-ca.crl
[other]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost,IP:127.0.0.1
[ca]
default_ca = test
[test]
database = $pki/index.txt
certificate = $pki/ca.crt
private_key = $pki/ca.key
default_md = sha256
default_crl_days = 2
crlnumber = $pki/crlnumber
EOF
stamp=$(date +%s)-$$
ossl() { openssl "$@" 2>/dev/null; }
make_ca() { # name subject
  ossl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -keyout "$pki/$1.key" -out "$pki/$1.crt" -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
make_cert() { # name ca serial extensions
  ossl req -newkey rsa:2048 -nodes -sha256 -keyout "$pki/$1.key" -out "$pki/$1.csr" -subj "/CN=localhost"
  ossl x509 -req -in "$pki/$1.csr" -CA "$pki/$2.crt" -CAkey "$pki/$2.key" -set_serial "$3" -days 2 -sha256 \
    -extfile "$pki/ext.cnf" -extensions "$4" -out "$pki/$1.crt"
}
make_ca ca "/CN=Zemblo Test CA $stamp"
make_ca other-ca "/CN=Zemblo Untrusted CA $stamp"
# serials of this run only: a client may remember the revocation status of a serial
serial() { printf '0x%s' "$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n' | sed 's/^./1/')"; }
make_cert server ca "$(serial)" server
make_cert revoked ca "$(serial)" server
make_cert other other-ca "$(serial)" other
: >"$pki/index.txt"
echo 01 >"$pki/crlnumber"
ossl ca -config "$pki/ext.cnf" -revoke "$pki/revoked.crt"
ossl ca -config "$pki/ext.cnf" -gencrl -out "$pki/crl.pem"
openssl crl -in "$pki/crl.pem" -outform DER -out "$dir/www/crl/test-ca.crl"
# the system's authorities and this run's: what the tests' own processes see as trusted
cat /etc/ssl/certs/ca-certificates.crt "$pki/ca.crt" >"$pki/bundle.crt"

# --- the served tree
dav=$dir/www/dav
mkdir -p "$dav/Сметы 2026/Вложенная папка" "$dav/private" "$dav/empty folder"
printf 'estimate 1' >"$dav/Сметы 2026/Объект №1.kal"
printf 'price list' >"$dav/Сметы 2026/Прайс лист.cen"
printf 'not a number' >"$dav/Сметы 2026/bad type.kal"
printf 'eleven' >"$dav/Сметы 2026/type 11.kal"
printf 'foreign file\r\n' >"$dav/Сметы 2026/readme.txt"
printf 'deeper' >"$dav/Сметы 2026/Вложенная папка/x.txt"
printf 'plain text at the root\n' >"$dav/plain.txt"
printf 'MZ not really a program' >"$dav/Сметы 2026/setup.exe"
printf 'secret estimate' >"$dav/private/secret.kal"
# 210 MiB with a pattern, so that a lost or repeated block shows
head -c $((1024 * 1024)) /dev/urandom >"$pki/block"
for _ in $(seq 210); do cat "$pki/block"; done >"$dav/big.bin"
rm -f "$pki/block"
htpasswd -cb "$dir/conf/users" reader 'Reader-Pass-7' 2>/dev/null
htpasswd -b "$dir/conf/users" proxyuser 'Proxy-Pass-9' 2>/dev/null

# --- broken answers (non-parsed-header CGI scripts: they write the whole answer themselves)
cgi() { printf '#!/bin/bash\n%s\n' "$2" >"$dir/cgi/nph-$1"; chmod 755 "$dir/cgi/nph-$1"; }
ms='<?xml version="1.0" encoding="utf-8"?>'
cgi notxml "printf 'HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\nContent-Length: 14\r\nConnection: close\r\n\r\nthis is no xml'"
body="$ms<D:multistatus xmlns:D=\"DAV:\"/>"
cgi noresponses "printf 'HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\nContent-Length: ${#body}\r\nConnection: close\r\n\r\n%s' '$body'"
body="$ms<D:multistatus xmlns:D=\"DAV:\"><D:response><D:propstat><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>"
cgi nohref "printf 'HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\nContent-Length: ${#body}\r\nConnection: close\r\n\r\n%s' '$body'"
body="$ms<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/bad%zzname</D:href></D:response></D:multistatus>"
cgi badescape "printf 'HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\nContent-Length: ${#body}\r\nConnection: close\r\n\r\n%s' '$body'"
cgi huge "printf 'HTTP/1.1 207 Multi-Status\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<D:multistatus xmlns:D=\"DAV:\">'; head -c 100000000 /dev/zero | tr '\\\\0' ' '"
cgi cut "printf 'HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n'; head -c 1000 /dev/zero"
cgi badlength "printf 'HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: abc\r\nConnection: close\r\n\r\nhello'"
cgi silent 'exec -a "$0" sleep 60  # named as the script, so that stop finds it'
# answers that name their file
disposition() { # name value
  printf '#!/bin/bash\nprintf %%s "Content-Type: text/plain\r\nContent-Disposition: %s\r\n\r\n%s"\n' "$2" "$1" >"$dir/cgi/$1"
  chmod 755 "$dir/cgi/$1"
}
disposition disp-plain 'attachment; filename=report.xls'
disposition disp-quoted 'attachment; filename=\"my report.xls\"'
disposition disp-path 'attachment; filename=..\\..\\outside\\name.txt'
# what the server received: the request's headers as CGI variables, then the body
cat >"$dir/cgi/echo" <<'EOF'
#!/bin/bash
printf 'Content-Type: text/plain\r\n\r\n'
env | grep -E '^(HTTP_[A-Z_]+|CONTENT_LENGTH|CONTENT_TYPE|REQUEST_METHOD|QUERY_STRING)=' | sort
printf 'BODY='
cat
EOF
chmod 755 "$dir/cgi/echo"

user_lines=""
[ "$(id -u)" -eq 0 ] && user_lines=$'User www-data\nGroup www-data'

cat >"$dir/conf/httpd.conf" <<EOF
ServerRoot "$dir"
ServerName localhost
PidFile "$dir/run/httpd.pid"
Mutex file:$dir/run
DefaultRuntimeDir "$dir/run"
$user_lines
LoadModule mpm_event_module $modules/mod_mpm_event.so
LoadModule authz_core_module $modules/mod_authz_core.so
LoadModule authz_host_module $modules/mod_authz_host.so
LoadModule authz_user_module $modules/mod_authz_user.so
LoadModule authn_core_module $modules/mod_authn_core.so
LoadModule authn_file_module $modules/mod_authn_file.so
LoadModule auth_basic_module $modules/mod_auth_basic.so
LoadModule mime_module $modules/mod_mime.so
LoadModule alias_module $modules/mod_alias.so
LoadModule dav_module $modules/mod_dav.so
LoadModule dav_fs_module $modules/mod_dav_fs.so
LoadModule cgid_module $modules/mod_cgid.so
LoadModule socache_shmcb_module $modules/mod_socache_shmcb.so
LoadModule ssl_module $modules/mod_ssl.so
LoadModule proxy_module $modules/mod_proxy.so
LoadModule proxy_http_module $modules/mod_proxy_http.so
ErrorLog "$dir/logs/error.log"
LogLevel warn
LogFormat "%a:%{local}p \"%r\" %>s %B" plain
CustomLog "$dir/logs/access.log" plain
TypesConfig /etc/mime.types
DavLockDB "$dir/run/davlock"
ScriptSock "$dir/run/cgid.sock"
Timeout 60
KeepAlive On
StartServers 1
ServerLimit 2
ThreadsPerChild 25
MaxRequestWorkers 50
MinSpareThreads 5
MaxSpareThreads 50
SSLSessionCache "shmcb:$dir/run/ssl_scache(512000)"

# three loopback addresses for http: the platform's client remembers accepted credentials per host
Listen 127.0.0.1:$http_port
Listen 127.0.0.2:$http_port
Listen 127.0.0.3:$http_port
Listen 127.0.0.1:$proxy_port
Listen 127.0.0.1:$proxy_auth_port
Listen 127.0.0.1:$https_port
Listen 127.0.0.1:$https_other_port
Listen 127.0.0.1:$https_revoked_port

<Directory />
  Require all denied
  AllowOverride None
</Directory>
<Directory "$dir/www">
  Require all granted
</Directory>
<Directory "$dav">
  Dav On
</Directory>
<Directory "$dav/private">
  AuthType Basic
  AuthName "Zemblo test storage"
  AuthUserFile "$dir/conf/users"
  Require user reader
</Directory>
<Directory "$dir/cgi">
  Options +ExecCGI
  SetHandler cgi-script
  Require all granted
</Directory>

<VirtualHost *:$http_port>
  DocumentRoot "$dir/www"
  Alias /bad/ "$dir/cgi/"
  Redirect 302 /moved/ http://127.0.0.1:$http_port/dav/
  Redirect 302 /loop/ http://127.0.0.1:$http_port/loop/
</VirtualHost>
<VirtualHost 127.0.0.1:$proxy_port>
  ProxyRequests On
  ProxyVia On
  <Proxy "*">
    Require ip 127.0.0.1
  </Proxy>
</VirtualHost>
<VirtualHost 127.0.0.1:$proxy_auth_port>
  ProxyRequests On
  ProxyVia On
  <Proxy "*">
    AuthType Basic
    AuthName "Zemblo test proxy"
    AuthUserFile "$dir/conf/users"
    Require user proxyuser
  </Proxy>
</VirtualHost>
<VirtualHost 127.0.0.1:$https_port>
  DocumentRoot "$dir/www"
  SSLEngine on
  SSLCertificateFile "$pki/server.crt"
  SSLCertificateKeyFile "$pki/server.key"
</VirtualHost>
<VirtualHost 127.0.0.1:$https_other_port>
  DocumentRoot "$dir/www"
  SSLEngine on
  SSLCertificateFile "$pki/other.crt"
  SSLCertificateKeyFile "$pki/other.key"
</VirtualHost>
<VirtualHost 127.0.0.1:$https_revoked_port>
  DocumentRoot "$dir/www"
  SSLEngine on
  SSLCertificateFile "$pki/revoked.crt"
  SSLCertificateKeyFile "$pki/revoked.key"
</VirtualHost>
EOF

if [ "$(id -u)" -eq 0 ]; then
  chown -R www-data:www-data "$dir/www" "$dir/run" "$dir/logs"
  chown www-data "$dir/conf/users" "$pki"/*.key
fi

# The proxies reach a host name that only the server can resolve (its own hosts file in a
# private mount namespace): an answer for that name came through a proxy, and the client,
# which may bypass proxies for loopback addresses, has no reason to bypass it.
start_apache() { "$apache" -f "$dir/conf/httpd.conf" -k start; }
if [ "$(id -u)" -eq 0 ]; then
  { cat /etc/hosts; echo "127.0.0.1 $proxied_host"; } >"$dir/conf/hosts"
  start_apache() {
    unshare --mount --propagation private bash -c 'mount --bind "$0" /etc/hosts && exec "$@"' \
      "$dir/conf/hosts" "$apache" -f "$dir/conf/httpd.conf" -k start
  }
fi
# Apache writes nothing to a terminal; a failed start shows its error log.
if ! start_apache >"$dir/logs/start.log" 2>&1; then
  # a port taken between the look and the start: again with other ports
  if [ "${HTTPD_ATTEMPT:-1}" -lt 3 ] && grep -q "Address already in use" "$dir/logs/start.log" "$dir/logs/error.log" 2>/dev/null; then
    HTTPD_ATTEMPT=$((${HTTPD_ATTEMPT:-1} + 1)) exec bash "$0" start "$dir"
  fi
  cat "$dir/logs/start.log" "$dir/logs/error.log" >&2 2>/dev/null || true
  exit 1
fi
for port in $http_port $proxy_port $proxy_auth_port $https_port $https_other_port $https_revoked_port; do
  for i in $(seq 300); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    if [ "$i" = 300 ]; then echo "httpd did not listen on $port" >&2; cat "$dir/logs/error.log" >&2; stop; exit 1; fi
    sleep 0.1
  done
done

# The vendor's document-type property on the documents, set through the server as a storage
# would hold it.
urlencode() {
  local LC_ALL=C text=$1 out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case "$c" in
      [A-Za-z0-9/._~-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}
proppatch() { # path value [user:password]
  local body status
  body="<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:k=\"$kalor_ns\"><D:set><D:prop><k:KalorDocType>$2</k:KalorDocType></D:prop></D:set></D:propertyupdate>"
  status=$(printf '%s' "$body" | curl -s ${3:+-u "$3"} -o /dev/null -w '%{http_code}' -X PROPPATCH -H 'Content-Type: text/xml' \
    --data-binary @- "http://127.0.0.1:$http_port$(urlencode "$1")")
  [ "$status" = 207 ] || { echo "PROPPATCH $1 answered $status" >&2; stop; exit 1; }
}
kalor_ns=${KALOR_NS:?the vendor schema namespace in KALOR_NS}
proppatch "/dav/Сметы 2026/Объект №1.kal" 0
proppatch "/dav/Сметы 2026/Прайс лист.cen" 3
proppatch "/dav/Сметы 2026/bad type.kal" abc
proppatch "/dav/Сметы 2026/type 11.kal" 11
proppatch "/dav/private/secret.kal" 1 reader:Reader-Pass-7

# A port that never completes a connection: a listening socket whose one-place queue is
# already taken, so the system drops every further connection request (perl is always there).
cat >"$dir/conf/tarpit.pl" <<'EOF'
use strict;
use Socket;
my $port = shift;
my $address = sockaddr_in($port, inet_aton("127.0.0.1"));
socket(my $server, PF_INET, SOCK_STREAM, 0) or die "socket: $!";
setsockopt($server, SOL_SOCKET, SO_REUSEADDR, 1);
bind($server, $address) or die "bind: $!";
listen($server, 0) or die "listen: $!";
socket(my $filler, PF_INET, SOCK_STREAM, 0) or die "socket: $!";
connect($filler, $address) or die "connect: $!";
open(my $ready, ">", shift) or die "ready: $!";
close($ready);
sleep 3600;
EOF
perl "$dir/conf/tarpit.pl" "$tarpit_port" "$dir/run/tarpit.ready" </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do [ -f "$dir/run/tarpit.ready" ] && break; sleep 0.1; done
[ -f "$dir/run/tarpit.ready" ] || { echo "the never-connecting port did not start" >&2; stop; exit 1; }

cat >"$dir/server.env" <<EOF
HTTP_PORT=$http_port
PROXY_PORT=$proxy_port
PROXY_AUTH_PORT=$proxy_auth_port
HTTPS_PORT=$https_port
HTTPS_OTHER_PORT=$https_other_port
HTTPS_REVOKED_PORT=$https_revoked_port
TARPIT_PORT=$tarpit_port
PROXIED_HOST=$([ "$(id -u)" -eq 0 ] && echo "$proxied_host")
EOF
echo "httpd on 127.0.0.1:$http_port (proxies $proxy_port, $proxy_auth_port; https $https_port, $https_other_port, $https_revoked_port)"
