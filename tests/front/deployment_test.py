#!/usr/bin/env python3
"""formlet-front behind nginx, with the configuration shipped in deploy/nginx/ rewritten only
for temporary paths and ports, driving visitors as browsers would.

    deployment_test.py NGINX FRONT SITE SOURCE_DIR

One machine: 20 concurrent visitors each get a session of their own and see only their own
typed text; a session's files are not reachable through another; unknown, malformed and ended
sessions get the ended page; the session limit gives 503 with Retry-After; a session process
that is killed is noticed and reaped; the sessions outlive a restart of the front.
Several machines: three fronts on 127.0.0.2-4 behind one balancer; sessions stay on their
machine and losing one machine loses only its sessions.
"""
import os
import re
import secrets
import signal
import socket
import sys
import threading
import time
import urllib.parse

from front_harness import (STEP_SECONDS, Front, Nginx, Programs, check, client_address,
                           free_port, machine_block, request, rewritten, run_scenarios, stop_machine,
                           wait_until)

NGINX, FRONT, SITE, SOURCE = sys.argv[1:5]
PROGRAMS = Programs(NGINX, FRONT, SITE, os.path.join(SOURCE, "site/pages"))
SERVER_BLOCK = os.path.join(SOURCE, "deploy/nginx/formlet-front.conf")
BALANCER_BLOCK = os.path.join(SOURCE, "deploy/nginx/balancer.conf")
SID = re.compile(r"^(/m\d)?/s/([0-9A-F]{20})/FMC1\2$")

class Visitor:
    """One browser: starts a session through "/", opens the text box demonstration and types.
    Each comes from an address of its own: nginx limits new sessions per address."""

    def __init__(self, address, port):
        self.address, self.port = address, port
        self.source = client_address()
        self.text = "typed-by-" + secrets.token_hex(6)

    def begin(self):
        status, headers, _ = request(self.address, self.port, "GET", "/", source=self.source)
        self.location = headers.get("Location", "")
        match = SID.match(self.location)
        check(status == 303 and match, f"a new visitor is sent to a session: {status} "
                                       f"{self.location!r}")
        self.sid = match.group(2) if match else ""
        return status

    def page(self, body=None):
        return request(self.address, self.port, "POST" if body else "GET", self.location, body)

    def type_text(self):
        status, _, page = self.page()
        check(status == 200 and f'value="{self.sid}"' in page, "the session's page carries its sid")
        choose = urllib.parse.urlencode({
            "WSFrm1.OPTIONBUTTON.Option1.option": "Text Boxes",
            "WSFrm1.COMMANDBUTTON.Command1.click": "Demo Selected Control", "sid": self.sid})
        status, _, page = self.page(choose)
        if status in (301, 302, 303):
            status, _, page = self.page()
        boxes = re.findall(r'name="([^"]+\.TEXTBOX\.[^"]+\.text)"', page)
        if not check(status == 200 and boxes, "the text box demonstration opens"):
            return
        status, _, page = self.page(urllib.parse.urlencode({boxes[0]: self.text, "sid": self.sid}))
        check(status in (200, 303), f"typing is answered ({status})")

    def sees(self):
        return self.page()[2]


def one_machine(work):
    limit = 22
    front = Front(PROGRAMS, work, "front", limit)
    port = free_port()
    nginx = Nginx(PROGRAMS, work, "nginx", machine_block(SERVER_BLOCK, front, "127.0.0.1", port))
    try:
        wait_until(lambda: "serving" in front.log(), STEP_SECONDS, "the front starts")
        wait_until(lambda: _answers(port), STEP_SECONDS, "nginx answers")

        # 20 visitors at once, each typing a text of its own.
        visitors = [Visitor("127.0.0.1", port) for _ in range(20)]
        threads = [threading.Thread(target=lambda v=v: (v.begin(), v.type_text()))
                   for v in visitors]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        sids = {v.sid for v in visitors}
        check(len(sids) == 20 and "" not in sids, f"20 visitors, 20 sessions ({len(sids)})")
        for visitor in visitors:
            page = visitor.sees()
            others = [v.text for v in visitors if v is not visitor and v.text in page]
            check(visitor.text in page, f"visitor {visitor.sid} sees its own text")
            check(not others, f"visitor {visitor.sid} sees no other visitor's text: {others}")

        # A session's files are its own: asked through its address for another session's page
        # file, a session answers with its own page (a path holding "FMC" is its page).
        a, b = visitors[0], visitors[1]
        status, _, page = request("127.0.0.1", port, "GET", f"/s/{a.sid}/FMC1{b.sid}.html")
        check(b.text not in page and b.sid not in page and a.sid in page,
              f"one session cannot serve another's page ({status})")
        status, _, page = request("127.0.0.1", port, "GET", "/s/../etc/passwd")
        check(status == 404 and "root:" not in page, f"no path leads out of /s/ ({status})")

        # Unknown, malformed and ended sessions: the ended page, with a link to a new one.
        for path in ("/s/0123456789ABCDEF0123/FMC1", "/s/abc/FMC1", "/s/0123456789abcdef0123/",
                     "/s/0123456789ABCDEF0123x/", "/s/"):
            status, _, page = request("127.0.0.1", port, "GET", path)
            check(status == 410 and "this session has ended" in page and 'href="/"' in page,
                  f"{path} gives the ended page ({status})")

        # The limit: two more sessions fit, the next visitor gets 503 with Retry-After.
        for _ in range(limit - 20):
            check(Visitor("127.0.0.1", port).begin() == 303, "a session below the limit")
        status, headers, page = request("127.0.0.1", port, "GET", "/", source=client_address())
        check(status == 503 and headers.get("Retry-After", "").isdigit(),
              f"beyond the limit: 503 with Retry-After ({status}, {headers.get('Retry-After')})")

        # A killed session process is noticed and reaped, and its place is free again.
        victim = visitors[2]
        os.kill(front.session_pid(victim.sid), signal.SIGKILL)
        socket_file = os.path.join(front.state, "sockets", victim.sid + ".sock")
        pages = os.path.join(front.state, "pages", victim.sid)
        wait_until(lambda: not os.path.exists(socket_file) and not os.path.exists(pages), STEP_SECONDS,
                   "the killed session's socket and pages are removed")
        check(len(re.findall(f"session {victim.sid} ended \\(killed by signal 9\\)",
                             front.log())) == 1, "one log line tells the session was killed")
        status, _, page = victim.page()
        check(status == 410 and "this session has ended" in page, "the killed session has ended")
        check(Visitor("127.0.0.1", port).begin() == 303, "the reaped session's place is free")

        # The front restarts; the sessions go on and the new front takes them over.
        front.stop()
        check(visitors[3].text in visitors[3].sees(), "a session serves while the front is down")
        front.start()
        wait_until(lambda: f"{limit} taken over" in front.log(), STEP_SECONDS,
                   f"the restarted front takes over {limit} sessions")
        check(visitors[4].text in visitors[4].sees(), "a session serves after the restart")
        os.kill(front.session_pid(visitors[4].sid), signal.SIGKILL)
        wait_until(lambda: f"session {visitors[4].sid} ended" in front.log(), STEP_SECONDS,
                   "the restarted front reaps a session it took over")
        check(request("127.0.0.1", port, "GET", "/", source=client_address())[0] == 303,
              "the restarted front starts new sessions")
    finally:
        stop_machine(front, nginx)


def _session_answers(front, sid):
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(2)
            s.connect(os.path.join(front.state, "sockets", sid + ".sock"))
            s.sendall(b"GET /nothing HTTP/1.0\r\n\r\n")
            return s.recv(16).startswith(b"HTTP/")
    except OSError:
        return False


def _answers(port):
    try:
        return request("127.0.0.1", port, "GET", "/nothing")[0] == 404
    except OSError:
        return False


def pool_and_idle_sessions(work):
    front = Front(PROGRAMS, work, "pooled", 5, pool=2, idle_seconds=2)
    port = free_port()
    nginx = Nginx(PROGRAMS, work, "nginx-pooled", machine_block(SERVER_BLOCK, front, "127.0.0.1", port))
    try:
        # A pooled session is recorded as given before it is offered.
        wait_until(lambda: list(front.records().values()) == ["assigned", "assigned"],
                   STEP_SECONDS, "two sessions are started before any visitor comes")
        wait_until(lambda: _answers(port), STEP_SECONDS, "nginx answers")
        # A recorded session may still be starting: the pool is ready once its sessions answer
        # (the front's own first request to each was answered before ours).
        wait_until(lambda: all(_session_answers(front, sid) for sid in front.records()), 10,
                   "the pooled sessions answer")
        time.sleep(0.2)
        # Taken just before the visitor comes: a pooled session idle too long is replaced.
        waiting = set(front.records())
        visitor = Visitor("127.0.0.1", port)
        visitor.begin()
        check(visitor.sid in waiting, "a new visitor is given a session of the pool")
        check(visitor.text not in visitor.sees() and visitor.sees() != "",
              "the pooled session serves its visitor")
        wait_until(lambda: list(front.records().values()) == ["assigned"] * 3,
                   STEP_SECONDS, "the pool is filled again")
        # Sessions end themselves after two idle seconds: each is reaped, the pool refilled.
        wait_until(lambda: f"session {visitor.sid} ended (exited 0)" in front.log(), 10,
                   "an idle session ends and is reaped")
        status, _, page = visitor.page()
        check(status == 410 and "this session has ended" in page, "the idle session has ended")
        check(not os.path.exists(os.path.join(front.state, "pages", visitor.sid)),
              "the idle session's pages are removed")
        wait_until(lambda: list(front.records().values()) == ["assigned", "assigned"],
                   STEP_SECONDS, "pooled sessions that ended are replaced")
    finally:
        stop_machine(front, nginx)


def several_machines(work):
    port = free_port()
    machines = []
    for n in (1, 2, 3):
        address = f"127.0.0.{n + 1}"
        front = Front(PROGRAMS, work, f"front{n}", 20, prefix=f"/m{n}")
        nginx = Nginx(PROGRAMS, work, f"nginx{n}",
                      machine_block(SERVER_BLOCK, front, address, port, balancer="127.0.0.1"))
        machines.append((front, nginx))
    balancer_port = free_port()
    balancer = Nginx(PROGRAMS, work, "balancer", rewritten(BALANCER_BLOCK, [
        ("listen 80;", f"listen 127.0.0.1:{balancer_port};")] +
        [(f"10.0.0.{n}:80", f"127.0.0.{n + 1}:{port}") for n in (1, 2, 3)]))
    try:
        for front, _ in machines:
            wait_until(lambda: "serving" in front.log(), STEP_SECONDS, "a machine's front starts")
        wait_until(lambda: _answers(balancer_port), STEP_SECONDS, "the balancer answers")
        visitors = [Visitor("127.0.0.1", balancer_port) for _ in range(9)]
        for v in visitors:
            v.begin()
            v.type_text()
        on = {n: [v for v in visitors if v.location.startswith(f"/m{n}/")] for n in (1, 2, 3)}
        print("sessions per machine:", {n: len(vs) for n, vs in on.items()}, flush=True)
        check(all(on[n] for n in (1, 2, 3)), "new visitors are spread over the three machines")
        for n, front_nginx in enumerate(machines, 1):
            sessions = set(os.listdir(os.path.join(front_nginx[0].state, "sessions")))
            check(sessions == {v.sid for v in on[n]}, f"machine {n} runs exactly its sessions")
        stayed = sum(v.text in v.sees() for v in visitors for _ in range(3))
        check(stayed == 27, f"every request of a session reaches its machine ({stayed}/27)")

        # Machine 2 is lost: its front, nginx and sessions.
        front2, nginx2 = machines[1]
        nginx2.stop()
        front2.stop()
        front2.end_sessions()
        lost = [v for v in on[2] if "this session has ended" in v.sees()]
        kept = [v for n in (1, 3) for v in on[n] if v.text in v.sees()]
        print(f"machine 2 lost: {len(lost)} of its {len(on[2])} sessions ended, "
              f"{len(kept)} of {len(on[1]) + len(on[3])} others kept", flush=True)
        check(len(lost) == len(on[2]), "the lost machine's visitors get the ended page")
        check(len(kept) == len(on[1]) + len(on[3]), "the other machines' sessions go on")
        for _ in range(4):
            newcomer = Visitor("127.0.0.1", balancer_port)
            check(newcomer.begin() == 303 and not newcomer.location.startswith("/m2/"),
                  "new visitors go to the machines that are up")
    finally:
        balancer.stop()
        for front, nginx in machines:
            stop_machine(front, nginx)




def main():
    return run_scenarios("front-", (one_machine, pool_and_idle_sessions, several_machines))


if __name__ == "__main__":
    sys.exit(main())
