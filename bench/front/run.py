#!/usr/bin/env python3
"""formlet-front behind nginx on this machine, measured (run by hand, not a test):

    python3 bench/front/run.py [BUILD_DIR] [SESSIONS]      defaults: build 500

1. Sessions per machine: SESSIONS visitors each start a session through nginx and view its
   page; then the proportional memory (PSS, /proc/PID/smaps_rollup) of every session process,
   of the front and of nginx, and how much the machine's available memory fell.
2. Time to first page of a new visitor (GET / through nginx, the redirect, the page), p50 and
   p99 over 200 visitors one after another, with no pool and with a pool of 8 (the pool is
   given 50 ms between visitors to start the next).
3. One page of a session, requested through nginx and straight from the session's socket,
   2000 times each over fresh connections: the ratio of the medians.

Installs nginx from Debian when it is missing (tools/install-deps.sh).
"""
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../.."))
sys.path.insert(0, os.path.join(SOURCE, "tests/front"))
from front_harness import (Front, Nginx, Programs, client_address, free_port,  # noqa: E402
                           machine_block, request)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
SESSIONS = int(sys.argv[2]) if len(sys.argv) > 2 else 500
SERVER_BLOCK = os.path.join(SOURCE, "deploy/nginx/formlet-front.conf")


def nginx_program():
    for candidate in ("/usr/sbin/nginx", "/sbin/nginx"):
        if os.path.exists(candidate):
            return candidate
    subprocess.run(["bash", os.path.join(SOURCE, "tools/install-deps.sh")], check=True)
    return "/usr/sbin/nginx"


def memory_kib(pid, field="Pss"):
    """A figure of /proc/PID/smaps_rollup: Pss, Rss, Private_Dirty..."""
    try:
        text = open(f"/proc/{pid}/smaps_rollup").read()
    except OSError:
        return 0
    return int(re.search(rf"^{field}:\s+(\d+) kB", text, re.M).group(1))


def pss_kib(pid):
    return memory_kib(pid)


def available_kib():
    return int(re.search(r"^MemAvailable:\s+(\d+) kB", open("/proc/meminfo").read(), re.M)
               .group(1))


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open(f"/proc/{entry}/stat").read()
            except OSError:
                continue
            if int(stat[stat.rfind(")") + 2:].split()[1]) == pid:
                found.append(int(entry))
    return found


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def first_page(port):
    """Milliseconds from a new visitor's first request to the end of its page. Every visitor
    comes from an address of its own, as nginx limits new sessions per address."""
    start = time.perf_counter()
    status, headers, _ = request("127.0.0.1", port, "GET", "/", timeout=30,
                                 source=client_address())
    if status != 303:
        raise RuntimeError(f"no session: {status}")
    status, _, page = request("127.0.0.1", port, "GET", headers["Location"], timeout=30)
    if status != 200 or "WSFrm1" not in page:
        raise RuntimeError(f"no page: {status}")
    return (time.perf_counter() - start) * 1000, headers["Location"]


def raw_get(connect, path):
    """Seconds for one GET over a fresh connection, answer read to its end."""
    start = time.perf_counter()
    with connect() as s:
        s.sendall(f"GET {path} HTTP/1.0\r\nHost: bench\r\n\r\n".encode())
        while s.recv(65536):
            pass
    return time.perf_counter() - start


class Deployment:
    def __init__(self, programs, work, name, limit, pool=0):
        self.front = Front(programs, work, name, limit, pool=pool, idle_seconds=3600)
        self.port = free_port()
        self.nginx = Nginx(programs, work, "nginx-" + name,
                           machine_block(SERVER_BLOCK, self.front, "127.0.0.1", self.port))
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                if request("127.0.0.1", self.port, "GET", "/nothing")[0] == 404:
                    break
            except OSError:
                time.sleep(0.05)

    def stop(self):
        self.nginx.stop()
        self.front.stop()
        self.front.end_sessions()


def sessions_per_machine(programs, work):
    before = available_kib()
    deployment = Deployment(programs, work, "many", SESSIONS + 10)
    try:
        started = time.perf_counter()
        for _ in range(SESSIONS):
            first_page(deployment.port)
        took = time.perf_counter() - started
        time.sleep(2)  # let the sessions settle after their first page
        hosts = children_of(deployment.front.process.pid)
        # Sessions of a front started through sh -c exec are its children.
        session_pss = [pss_kib(pid) for pid in hosts]
        front_pss = pss_kib(deployment.front.process.pid)
        nginx_pss = pss_kib(deployment.nginx.process.pid) + sum(
            pss_kib(pid) for pid in children_of(deployment.nginx.process.pid))
        fallen = before - available_kib()
        rss = [memory_kib(pid, "Rss") for pid in hosts]
        private = [memory_kib(pid, "Private_Dirty") + memory_kib(pid, "Private_Clean")
                   for pid in hosts]
        print(f"## Sessions per machine ({SESSIONS} sessions, each with one page view)")
        print(f"- started and viewed in {took:.1f} s ({took / SESSIONS * 1000:.1f} ms each)")
        print(f"- session processes found: {len(hosts)}")
        print(f"- PSS per session: mean {statistics.mean(session_pss) / 1024:.2f} MiB, "
              f"median {statistics.median(session_pss) / 1024:.2f} MiB, "
              f"max {max(session_pss) / 1024:.2f} MiB")
        print(f"- per session for comparison: RSS mean {statistics.mean(rss) / 1024:.2f} MiB, "
              f"private mean {statistics.mean(private) / 1024:.2f} MiB")
        print(f"- PSS total: sessions {sum(session_pss) / 1024:.0f} MiB, front "
              f"{front_pss / 1024:.1f} MiB, nginx {nginx_pss / 1024:.1f} MiB")
        print(f"- machine's available memory fell by {fallen / 1024:.0f} MiB "
              f"({fallen / SESSIONS / 1024:.2f} MiB per session, page files and page cache "
              f"included)")
    finally:
        deployment.stop()


def time_to_first_page(programs, work):
    print("## Time to first page of a new visitor (200 visitors one after another)")
    for pool in (0, 8):
        deployment = Deployment(programs, work, f"pool{pool}", 400, pool=pool)
        try:
            time.sleep(1.5)  # the pool fills
            times = []
            for _ in range(200):
                times.append(first_page(deployment.port)[0])
                time.sleep(0.05)
            print(f"- pool {pool}: p50 {percentile(times, 0.5):.1f} ms, "
                  f"p99 {percentile(times, 0.99):.1f} ms")
        finally:
            deployment.stop()


def nginx_against_straight(programs, work):
    deployment = Deployment(programs, work, "ratio", 4)
    try:
        _, location = first_page(deployment.port)
        sid = location.split("/")[2]
        page = "/" + location.split("/", 3)[3]
        socket_path = os.path.join(deployment.front.state, "sockets", sid + ".sock")

        def through_nginx():
            return socket.create_connection(("127.0.0.1", deployment.port))

        def straight():
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(socket_path)
            return s

        for connect, path in ((through_nginx, location), (straight, page)):
            for _ in range(200):  # warm up
                raw_get(connect, path)
        rounds = {"nginx": [], "straight": []}
        for _ in range(2000):
            rounds["nginx"].append(raw_get(through_nginx, location))
            rounds["straight"].append(raw_get(straight, page))
        nginx_ms = statistics.median(rounds["nginx"]) * 1000
        straight_ms = statistics.median(rounds["straight"]) * 1000
        print("## One page through nginx against straight from the session (2000 each)")
        print(f"- through nginx: median {nginx_ms:.3f} ms; straight: median {straight_ms:.3f} ms;"
              f" ratio {nginx_ms / straight_ms:.2f}")
    finally:
        deployment.stop()


def main():
    programs = Programs(nginx_program(), os.path.join(BUILD, "front/formlet-front"),
                        os.path.join(BUILD, "site/FormcastSite"), os.path.join(SOURCE, "site/pages"))
    with tempfile.TemporaryDirectory(prefix="front-bench-") as work:
        os.chmod(work, 0o711)
        sessions_per_machine(programs, work)
        time_to_first_page(programs, work)
        nginx_against_straight(programs, work)


if __name__ == "__main__":
    main()
