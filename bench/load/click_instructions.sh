#!/usr/bin/env bash
# Instructions FormcastSite executes for one click (the post, its 303 and the GET of the page),
# counted by callgrind: a figure that does not move with the machine's load, so two builds can
# be compared on a shared machine. Run by hand:
#
#   bench/load/click_instructions.sh [path/to/FormcastSite] [clicks]
#
# Defaults: build/site/FormcastSite, 200 clicks. The site runs under callgrind on a free
# loopback port; 20 clicks warm it up, the counters are zeroed, the clicks are made one after
# the other with curl, each on a connection of its own, and the counters are dumped. Prints the
# instructions per click.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
SITE=$(realpath -m "${1:-$ROOT/build/site/FormcastSite}")
CLICKS=${2:-200}
SID=cg$$
[ -x "$SITE" ] || { echo "no FormcastSite at $SITE (build it first)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 2; }

WORK=$(mktemp -d /tmp/formlet-click-XXXXXX)
SITE_PID=
cleanup() {
    if [ -n "$SITE_PID" ]; then kill "$SITE_PID" 2>/dev/null || true; wait "$SITE_PID" 2>/dev/null || true; fi
    rm -f "$(dirname "$SITE")/pages/FMC1$SID.html"
    rm -rf "$WORK"
}
trap cleanup EXIT

PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
FORMCAST_NO_BROWSER=1 FORMCAST_IDLE_SECONDS=3600 valgrind --tool=callgrind \
    --callgrind-out-file="$WORK/callgrind.out" "$SITE" "$PORT:0:$SID:x" >"$WORK/site.log" 2>&1 &
SITE_PID=$!
for _ in $(seq 300); do
    curl -s -o /dev/null "http://127.0.0.1:$PORT/404b.html" && break
    sleep 0.2
done

# One click: the choice of an option button posted from the main page, then the page it leads to.
click() {
    local status
    status=$(curl -s -o /dev/null -w '%{http_code}' -H 'Connection: close' \
        --data "WSFrm1.OPTIONBUTTON.Option1.option=Text%20Boxes&sid=$SID" "http://127.0.0.1:$PORT/FMC1$SID")
    [ "$status" = 303 ] || { echo "the post was answered $status" >&2; exit 1; }
    status=$(curl -s -o /dev/null -w '%{http_code}' -H 'Connection: close' "http://127.0.0.1:$PORT/FMC1$SID")
    [ "$status" = 200 ] || { echo "the page was answered $status" >&2; exit 1; }
}

for _ in $(seq 20); do click; done
callgrind_control -z "$SITE_PID" >/dev/null 2>&1
for _ in $(seq "$CLICKS"); do click; done
callgrind_control -d "$SITE_PID" >/dev/null 2>&1
# The dump is written as callgrind.out.1 once callgrind has handled the request.
for _ in $(seq 100); do [ -s "$WORK/callgrind.out.1" ] && break; sleep 0.1; done
sleep 0.5
total=$(awk '/^summary:/ { print $2 }' "$WORK/callgrind.out.1")
echo "$CLICKS clicks: $total instructions, $((total / CLICKS)) per click"
# KEEP=<file> keeps the profile, for callgrind_annotate.
if [ -n "${KEEP:-}" ]; then cp "$WORK/callgrind.out.1" "$KEEP"; fi
