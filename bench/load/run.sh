#!/usr/bin/env bash
# FormcastSite beside nginx on the same page files, measured with wrk in one run. Run by hand
# (not by CI); it takes about 8 minutes with the defaults:
#
#   bench/load/run.sh [path/to/FormcastSite]        default: build/site/FormcastSite
#
# Installs nginx and wrk from Debian when they are missing. Starts FormcastSite on a free
# loopback port with its own page directory, and nginx (one worker, no access log, no
# keep-alive) on another, serving a copy of that directory taken after the first page request.
# Then, alternating the two servers, every round measures each case at 8 and 64 connections
# for DURATION, every request sending "Connection: close":
#   page     FormcastSite: the main page's address /FMC1<sid> (capture, render, page file
#            written and read back); nginx: the page file that request wrote, FMC1<sid>.html
#   picture  /panorama.png, about 50 KB, from both
#   missing  a file that is not there (404 from both)
#   click    a form post to the main page choosing an option button (bench/load/post.lua; its
#            handler notes the choice) followed by the GET of the page it leads to:
#            FormcastSite answers the post "303 See Other" to the page and builds the page for
#            the GET; nginx answers the same post with a 303 to its page file and the GET with
#            that file. Every two requests are one click.
# and prints requests per second, median and 99th percentile latency and error counts for both
# servers, the ratios, and FormcastSite's resident memory after start and at the end.
# Everything it starts is stopped when it ends, however it ends.
#
# Settings (environment): DURATION (10s), ROUNDS (3), CONNECTIONS ("8 64"), CASES
# ("page picture missing click").
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
SITE=$(realpath -m "${1:-$ROOT/build/site/FormcastSite}")
SITE_DIR=$(dirname "$SITE")/pages
DURATION=${DURATION:-10s}
ROUNDS=${ROUNDS:-3}
CONNECTIONS=${CONNECTIONS:-"8 64"}
CASES=${CASES:-"page picture missing click"}
SID=load$$

[ -x "$SITE" ] || { echo "no FormcastSite at $SITE (build it first)" >&2; exit 2; }

if ! command -v nginx >/dev/null || ! command -v wrk >/dev/null; then
    echo "installing nginx and wrk from Debian" >&2
    SUDO=$([ "$(id -u)" -eq 0 ] || echo sudo)
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nginx wrk
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

WORK=$(mktemp -d /tmp/formlet-load-XXXXXX)
SITE_PID=
NGINX_PID=
WRK_PID=
cleanup() {
    if [ -n "$WRK_PID" ]; then kill "$WRK_PID" 2>/dev/null || true; wait "$WRK_PID" 2>/dev/null || true; fi
    if [ -n "$SITE_PID" ]; then kill "$SITE_PID" 2>/dev/null || true; wait "$SITE_PID" 2>/dev/null || true; fi
    if [ -n "$NGINX_PID" ]; then kill -QUIT "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
    rm -f "$SITE_DIR/FMC1$SID.html"
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
resident_kb() { awk '/^Rss:/ { print $2 }' "/proc/$1/smaps_rollup"; }

# FormcastSite, serving its page directory pages/ beside it.
SITE_PORT=$(free_port)
FORMCAST_NO_BROWSER=1 FORMCAST_IDLE_SECONDS=3600 "$SITE" "$SITE_PORT:0:$SID:x" \
    >"$WORK/site.log" 2>&1 &
SITE_PID=$!
for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$SITE_PORT/404b.html" && break
    sleep 0.1
done
RSS_START=$(resident_kb "$SITE_PID")
curl -s -f -o /dev/null "http://127.0.0.1:$SITE_PORT/FMC1$SID"

# nginx, serving a copy of the page directory that includes the page file just written.
mkdir -p "$WORK/pages" "$WORK/tmp"
cp "$SITE_DIR"/*.htm "$SITE_DIR"/*.html "$SITE_DIR"/*.png "$WORK/pages/"
chmod -R a+rX "$WORK"
NGINX_PORT=$(free_port)
cat >"$WORK/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $WORK/nginx.pid;
error_log $WORK/nginx-error.log;
events { worker_connections 1024; }
http {
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log off;
    keepalive_timeout 0;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $WORK/tmp/body;
    proxy_temp_path $WORK/tmp/proxy;
    fastcgi_temp_path $WORK/tmp/fastcgi;
    uwsgi_temp_path $WORK/tmp/uwsgi;
    scgi_temp_path $WORK/tmp/scgi;
    server {
        listen 127.0.0.1:$NGINX_PORT;
        root $WORK/pages;
        # A post is answered as FormcastSite answers a click: "303 See Other" to the page,
        # which the click's next request fetches.
        absolute_redirect off;
        location / {
            if (\$request_method = POST) { return 303 \$uri; }
        }
    }
}
EOF
"$NGINX" -p "$WORK" -c "$WORK/nginx.conf" 2>>"$WORK/nginx-error.log" &
NGINX_PID=$!
for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/404b.html" && break
    sleep 0.1
done

path_of() {  # case server
    case "$1" in
        page | click) [ "$2" = FormcastSite ] && echo "/FMC1$SID" || echo "/FMC1$SID.html" ;;
        picture) echo /panorama.png ;;
        missing) echo /no-such-file.html ;;
    esac
}

echo "FormcastSite $SITE_PORT (pid $SITE_PID), nginx $NGINX_PORT (pid $NGINX_PID), sid $SID" >&2
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(date -u +%F)" >&2
export FORMCAST_SID=$SID REPORT_LUA=$HERE/report.lua
: >"$WORK/results"
for round in $(seq "$ROUNDS"); do
    for case in $CASES; do
        for connections in $CONNECTIONS; do
            for server in FormcastSite nginx; do
                port=$([ "$server" = FormcastSite ] && echo "$SITE_PORT" || echo "$NGINX_PORT")
                script=$([ "$case" = click ] && echo "$HERE/post.lua" || echo "$HERE/report.lua")
                # In the background and waited for, so that a signal stops the run at once.
                wrk -t1 -c"$connections" -d"$DURATION" --timeout 5s -H "Connection: close" \
                    -s "$script" "http://127.0.0.1:$port$(path_of "$case" "$server")" \
                    >"$WORK/wrk.out" &
                WRK_PID=$!
                wait "$WRK_PID"
                WRK_PID=
                line=$(grep '^RESULT' "$WORK/wrk.out")
                echo "$case $connections $server $round ${line#RESULT }" | tee -a "$WORK/results" >&2
            done
        done
    done
done
RSS_END=$(resident_kb "$SITE_PID")
SITE_REQUESTS=$(awk '$3 == "FormcastSite" { n += $5 } END { print n }' "$WORK/results")

echo
python3 "$HERE/summarize.py" <"$WORK/results"
echo
echo "FormcastSite resident memory: $((RSS_START / 1024)).$((RSS_START % 1024 * 10 / 1024)) MB" \
    "after start, $((RSS_END / 1024)).$((RSS_END % 1024 * 10 / 1024)) MB after" \
    "$SITE_REQUESTS requests"
