#!/usr/bin/env python3
"""No one client can take the machine: formlet-front behind nginx, with the configuration
shipped in deploy/nginx/ rewritten only for temporary paths, ports and addresses, and clients
bound to addresses of their own (any 127.x address is the machine's own on Linux).

    many_clients_test.py NGINX FRONT SITE SOURCE_DIR

One machine: a client that loops on "/" gets its burst of sessions and then the limit's page,
while another address still gets a session; only GET of "/" starts a session; unknown and ended
sessions get the ended page without an error in nginx's log.
Several machines: three fronts on 127.0.0.2-4 behind one balancer, trusting the visitor's address
it sends. The limit holds per visitor, and a forged address changes nothing; a full machine
passes its visitors on without being left out; when every machine is full or down, visitors get
a 503 page with Retry-After, never nginx's bare 502.
"""
import os
import re
import signal
import sys
import time

from front_harness import (STEP_SECONDS, Front, Nginx, Programs, check, client_address,
                           free_port, machine_block, request, rewritten, run_scenarios, stop_machine,
                           wait_until)

NGINX, FRONT, SITE, SOURCE = sys.argv[1:5]
PROGRAMS = Programs(NGINX, FRONT, SITE, os.path.join(SOURCE, "site/pages"))
SERVER_BLOCK = os.path.join(SOURCE, "deploy/nginx/formlet-front.conf")
BALANCER_BLOCK = os.path.join(SOURCE, "deploy/nginx/balancer.conf")
SID = re.compile(r"^(/m\d)?/s/([0-9A-F]{20})/FMC1\2$")

# New sessions one address starts at once: the first and a burst of 5. After them, one every
# 6 seconds (10 a minute).
AT_ONCE = 6
TOKEN_SECONDS = 6

TOO_MANY_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Too many new sessions</title></head>
<body>
<h1>Too many new sessions</h1>
<p>Too many new sessions were started from your address in a short time. Please try again in a \
minute: <a href="/">start a session</a>.</p>
</body></html>
"""
# The front's own page when its machine is full.
BUSY_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Too many visitors right now</title></head>
<body>
<h1>Too many visitors right now</h1>
<p>Every session this site can run is in use. Please try again in a minute: \
<a href="/">start a session</a>.</p>
</body></html>
"""
# The balancer's page when no machine answers.
UNAVAILABLE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>No session can be started right now</title></head>
<body>
<h1>No session can be started right now</h1>
<p>The site cannot be reached at the moment. Please try again in a minute: \
<a href="/">start a session</a>.</p>
</body></html>
"""


def answers(port):
    try:
        return request("127.0.0.1", port, "GET", "/nothing")[0] == 404
    except OSError:
        return False


def check_looping_client(port, path, granted, where):
    """One client asks for `path` again and again: it is granted (303) its burst, and then
    refused with the limit's page. Tokens come back one every 6 s, so a slow loop may be
    granted one more for each 6 s it took."""
    source = client_address()
    statuses = []
    started = time.monotonic()
    for _ in range(AT_ONCE + 6):
        status, headers, page = request("127.0.0.1", port, "GET", path, source=source)
        statuses.append(status)
        if status != 303:
            break
        check(granted(headers.get("Location", "")),
              f"{where}: a granted {path} sends the client on ({headers.get('Location')!r})")
    took = time.monotonic() - started
    granted_count = statuses.count(303)
    check(statuses[-1] == 429 and AT_ONCE <= granted_count <= AT_ONCE + took // TOKEN_SECONDS,
          f"{where}: a client looping on {path} gets {AT_ONCE} answers, then 429: {statuses} "
          f"in {took:.1f} s")
    check(headers.get("Retry-After") == "60" and
          headers.get("Content-Type") == "text/html; charset=utf-8" and page == TOO_MANY_PAGE,
          f"{where}: the limit's page, with Retry-After: {headers} {page!r}")
    return granted_count


def new_visitor(port):
    """A visitor from an address of its own: its status and the machine tag of its session."""
    status, headers, page = request("127.0.0.1", port, "GET", "/", source=client_address())
    match = SID.match(headers.get("Location", ""))
    return status, (match.group(1) if match else None), headers, page


def one_machine(work):
    front = Front(PROGRAMS, work, "front", 20)
    port = free_port()
    nginx = Nginx(PROGRAMS, work, "nginx", machine_block(SERVER_BLOCK, front, "127.0.0.1", port))
    try:
        wait_until(lambda: "serving" in front.log(), STEP_SECONDS, "the front starts")
        wait_until(lambda: answers(port), STEP_SECONDS, "nginx answers")

        granted = check_looping_client(port, "/", SID.match, "one machine")
        check(len(front.records()) == granted,
              f"each granted request started one session ({len(front.records())}, {granted})")

        status, headers, _ = request("127.0.0.1", port, "GET", "/", source=client_address())
        other = headers.get("Location", "")
        check(status == 303 and SID.match(other),
              f"another address still gets a session ({status} {other!r})")
        check(request("127.0.0.1", port, "GET", other)[0] == 200, "that session serves")

        # Only GET of "/" with no query starts a session.
        before = set(front.records())
        source = client_address()
        for method, path, status_wanted, header, value in (
                ("HEAD", "/", 405, "Allow", "GET"), ("POST", "/", 405, "Allow", "GET"),
                ("GET", "/?from=mail", 303, "Location", "/")):
            status, headers, page = request("127.0.0.1", port, method, path, source=source)
            check(status == status_wanted and headers.get(header) == value,
                  f"{method} {path}: {status_wanted} with {header}: {value} ({status} {headers})")
            if method == "HEAD":
                check(page == "", f"HEAD / is answered without a body ({page!r})")
        check(set(front.records()) == before,
              f"HEAD, POST and a query start no session ({sorted(before ^ set(front.records()))})")

        # Unknown sessions, and one that has ended: the ended page, and nothing in nginx's error
        # log (a failed connect to a missing socket would be logged at "crit").
        ended = SID.match(other).group(2)
        os.kill(front.session_pid(ended), signal.SIGKILL)
        wait_until(lambda: ended not in front.records(), STEP_SECONDS, "the killed session is reaped")
        for path in (other, "/s/0123456789ABCDEF0123/FMC10123456789ABCDEF0123",
                     "/s/FFFFFFFFFFFFFFFFFFFF/site.css"):
            status, _, page = request("127.0.0.1", port, "GET", path)
            check(status == 410 and "this session has ended" in page,
                  f"{path} gives the ended page ({status})")
        log = nginx.error_log()
        check("[crit]" not in log and "connect()" not in log,
              f"no failed connect in nginx's error log:\n{log[-2000:]}")
    finally:
        stop_machine(front, nginx)


def several_machines(work):
    port = free_port()
    limits = {"/m1": 1, "/m2": 5, "/m3": 5}
    fronts, nginxes = {}, {}
    for n in (1, 2, 3):
        tag = f"/m{n}"
        fronts[tag] = Front(PROGRAMS, work, f"front{n}", limits[tag], prefix=tag)
        nginxes[tag] = Nginx(PROGRAMS, work, f"nginx{n}", machine_block(
            SERVER_BLOCK, fronts[tag], f"127.0.0.{n + 1}", port, balancer="127.0.0.1"))
    balancer_port = free_port()
    balancer = Nginx(PROGRAMS, work, "balancer", rewritten(BALANCER_BLOCK, [
        ("listen 80;", f"listen 127.0.0.1:{balancer_port};")] +
        [(f"10.0.0.{n}:80", f"127.0.0.{n + 1}:{port}") for n in (1, 2, 3)]))

    def sessions():
        return {tag: len(front.records()) for tag, front in fronts.items()}

    try:
        for front in fronts.values():
            wait_until(lambda: "serving" in front.log(), STEP_SECONDS, "a machine's front starts")
        wait_until(lambda: answers(balancer_port), STEP_SECONDS, "the balancer answers")

        # The limit is per visitor: one that loops is refused after its burst (a query on "/"
        # counts and starts nothing), while many visitors, all sending a forged address, are
        # not. Each machine sees more requests than one address may make at once, so each
        # limits by the address the balancer sends, and the balancer replaced the forged one.
        check_looping_client(balancer_port, "/?x", lambda location: location == "/",
                             "behind the balancer")
        statuses = [request("127.0.0.1", balancer_port, "HEAD", "/", source=client_address(),
                            headers={"X-Real-IP": "10.9.9.9"})[0] for _ in range(4 * AT_ONCE)]
        check(statuses == [405] * len(statuses),
              f"visitors of distinct addresses are not limited as one: {statuses}")
        check(sum(sessions().values()) == 0, f"no session was started ({sessions()})")

        # Machine 1 full: new visitors are passed on to the others, never a 502.
        for _ in range(3):
            if new_visitor(balancer_port)[1] == "/m1":
                break
        check(sessions()["/m1"] == 1, f"machine 1 is full ({sessions()})")
        passed_on_at = time.monotonic()
        visited = [new_visitor(balancer_port)[:2] for _ in range(4)]
        check(all(status == 303 and tag in ("/m2", "/m3") for status, tag in visited),
              f"with machine 1 full, new visitors go to the others: {visited}")

        # Machine 1 was refused but not left out: the session it frees is used at once.
        m1 = fronts["/m1"]
        os.kill(m1.session_pid(next(iter(m1.records()))), signal.SIGKILL)
        wait_until(lambda: not m1.records(), STEP_SECONDS, "machine 1's session is reaped")
        visited = [new_visitor(balancer_port)[:2] for _ in range(3)]
        check(time.monotonic() - passed_on_at < 10,
              "the freed session is asked for within the 10 s a failed machine is left out")
        check((303, "/m1") in visited,
              f"the next three visitors take machine 1's freed session: {visited}")

        # Every machine full: the front's own 503 page with Retry-After, whichever machine the
        # visitor is offered to first.
        for _ in range(sum(limits.values()) - sum(sessions().values())):
            check(new_visitor(balancer_port)[0] == 303, "a session below the machines' limits")
        for _ in range(3):
            status, _, headers, page = new_visitor(balancer_port)
            check(status == 503 and headers.get("Retry-After") == "30" and page == BUSY_PAGE,
                  f"every machine full: the front's 503 page ({status} {headers} {page!r})")

        # Machines 2 and 3 down and machine 1 full: a 503 page, the front's or the balancer's,
        # whichever machine the balancer tries last. All three down: the balancer's.
        for tag in ("/m2", "/m3"):
            nginxes[tag].stop()
        for _ in range(3):
            status, _, headers, page = new_visitor(balancer_port)
            check(status == 503 and headers.get("Retry-After", "").isdigit() and
                  page in (BUSY_PAGE, UNAVAILABLE_PAGE),
                  f"full or down: a 503 page ({status} {headers} {page!r})")
        nginxes["/m1"].stop()
        status, _, headers, page = new_visitor(balancer_port)
        check(status == 503 and headers.get("Retry-After") == "30" and page == UNAVAILABLE_PAGE,
              f"every machine down: the balancer's 503 page ({status} {headers} {page!r})")
    finally:
        balancer.stop()
        for tag in fronts:
            stop_machine(fronts[tag], nginxes[tag])




def main():
    return run_scenarios("front-", (one_machine, several_machines))


if __name__ == "__main__":
    sys.exit(main())
