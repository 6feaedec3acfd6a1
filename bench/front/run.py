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

Installs nginx from Debian when it is missing (tools/install-deps.sh). bench/front/scale.py
measures the same deployment with thousands of sessions, using the pieces below.
"""
import os
import re
import signal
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

SERVER_BLOCK = os.path.join(SOURCE, "deploy/nginx/formlet-front.conf")


def nginx_program():
    for candidate in ("/usr/sbin/nginx", "/sbin/nginx"):
        if os.path.exists(candidate):
            return candidate
    subprocess.run(["bash", os.path.join(SOURCE, "tools/install-deps.sh")], check=True)
    return "/usr/sbin/nginx"


def programs_of(build):
    return Programs(nginx_program(), os.path.join(build, "front/formlet-front"),
                    os.path.join(build, "site/FormcastSite"), os.path.join(SOURCE, "site/pages"))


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


def first_page(port, source=None):
    """Milliseconds from a new visitor's first request to the end of its page, the page's
    address, and the milliseconds of those the front's redirect took. Every visitor comes from
    an address of its own unless `source` is given, as nginx limits new sessions per address."""
    start = time.perf_counter()
    status, headers, _ = request("127.0.0.1", port, "GET", "/", timeout=30,
                                 source=source or client_address())
    if status != 303:
        raise RuntimeError(f"no session: {status}")
    redirected = time.perf_counter()
    status, _, page = request("127.0.0.1", port, "GET", headers["Location"], timeout=30)
    if status != 200 or "WSFrm1" not in page:
        raise RuntimeError(f"no page: {status}")
    return ((time.perf_counter() - start) * 1000, headers["Location"],
            (redirected - start) * 1000)


def raw_get(connect, path):
    """Seconds for one GET over a fresh connection, answer read to its end."""
    start = time.perf_counter()
    with connect() as s:
        s.sendall(f"GET {path} HTTP/1.0\r\nHost: bench\r\n\r\n".encode())
        while s.recv(65536):
            pass
    return time.perf_counter() - start


# User ids for a bench front's sessions, one range per bench process: above every block the
# tests' harness hands out (session_users(): 256 ids in one of 4096 × 64 blocks from
# 1879048192), so that a bench and the tests, run at once, never end each other's sessions (a
# front ending a session kills every process of its user).
BENCH_USERS_FIRST = 1879048192 + 4096 * 64 * 256
BENCH_USERS_EACH = 65536


def bench_users():
    first = BENCH_USERS_FIRST + (os.getpid() % 256) * BENCH_USERS_EACH
    return first, first + BENCH_USERS_EACH - 1


class BenchFront(Front):
    """The harness's front with a range of user ids wide enough for thousands of sessions (the
    harness gives each front 256)."""

    def start(self):
        self.users = bench_users()
        if "--users" in self.arguments:
            at = self.arguments.index("--users")
            del self.arguments[at:at + 2]
        self.arguments += ["--users", "%d-%d" % self.users]
        super().start()


class Deployment:
    """The front and nginx before it. `descriptors`: the front's descriptor limit, raised after
    its start (as root) as the systemd unit's LimitNOFILE does; None keeps this shell's."""

    def __init__(self, programs, work, name, limit, pool=0, idle_seconds=3600, descriptors=None):
        self.front = BenchFront(programs, work, name, limit, pool=pool,
                                idle_seconds=idle_seconds)
        self.nginx = None
        try:
            if descriptors:
                # Raising the hard limit takes CAP_SYS_RESOURCE, which a container may lack:
                # the front then keeps the limit it inherited, which descriptor_limit() shows.
                subprocess.run(["prlimit", "--pid", str(self.front.process.pid),
                                f"--nofile={descriptors}:{descriptors}"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
        except BaseException:
            self.stop()
            raise

    def descriptor_limit(self):
        """The front's limit on open descriptors (the soft one, which it runs into)."""
        limits = open(f"/proc/{self.front.process.pid}/limits").read()
        return int(re.search(r"^Max open files\s+(\d+)", limits, re.M).group(1))

    def session_pids(self):
        """The front's session processes: those its records name, and its children (a session
        being started may not be recorded yet)."""
        pids = set(children_of(self.front.process.pid)) if self.front.process.poll() is None \
            else set()
        for sid in self.front.records():
            try:
                pids.add(self.front.session_pid(sid))
            except (OSError, ValueError):
                pass  # ended meanwhile
        return pids

    def stop(self):
        """nginx and the front stopped, then every session killed and waited for. Runs to its
        end even when Ctrl-C is pressed again meanwhile."""
        interrupt = signal.signal(signal.SIGINT, signal.SIG_IGN)
        try:
            if self.nginx:
                self.nginx.stop()
            front = self.front.process
            if front.poll() is None:
                # Frozen, the front starts no session between the count of its children and its
                # end (one started then would have no record yet).
                front.send_signal(signal.SIGSTOP)
            sessions = self.session_pids()
            front.kill()
            front.wait()
            self.front.end_sessions()
            for pid in sessions:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            left = wait_for_end(sessions, 60)
            if left:
                print(f"- {len(left)} session processes still running after 60 s: "
                      f"{sorted(left)[:10]}", flush=True)
        finally:
            signal.signal(signal.SIGINT, interrupt)


def wait_for_end(pids, seconds):
    """The processes among `pids` still running after up to `seconds` (an ended process the
    system has not reaped yet counts as ended: it holds no memory)."""
    deadline = time.time() + seconds
    running = set(pids)
    while True:
        running = {pid for pid in running if is_running(pid)}
        if not running or time.time() >= deadline:
            return running
        time.sleep(0.2)


def is_running(pid):
    try:
        stat = open(f"/proc/{pid}/stat").read()
    except OSError:
        return False
    return stat[stat.rfind(")") + 2] not in "ZX"


def sessions_per_machine(programs, work, sessions):
    before = available_kib()
    deployment = Deployment(programs, work, "many", sessions + 10)
    try:
        started = time.perf_counter()
        for _ in range(sessions):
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
        print(f"## Sessions per machine ({sessions} sessions, each with one page view)")
        print(f"- started and viewed in {took:.1f} s ({took / sessions * 1000:.1f} ms each)")
        print(f"- session processes found: {len(hosts)}")
        print(f"- PSS per session: mean {statistics.mean(session_pss) / 1024:.2f} MiB, "
              f"median {statistics.median(session_pss) / 1024:.2f} MiB, "
              f"max {max(session_pss) / 1024:.2f} MiB")
        print(f"- per session for comparison: RSS mean {statistics.mean(rss) / 1024:.2f} MiB, "
              f"private mean {statistics.mean(private) / 1024:.2f} MiB")
        print(f"- PSS total: sessions {sum(session_pss) / 1024:.0f} MiB, front "
              f"{front_pss / 1024:.1f} MiB, nginx {nginx_pss / 1024:.1f} MiB")
        print(f"- machine's available memory fell by {fallen / 1024:.0f} MiB "
              f"({fallen / sessions / 1024:.2f} MiB per session, page files and page cache "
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
        _, location, _ = first_page(deployment.port)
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
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))
    sessions = int(sys.argv[2]) if len(sys.argv) > 2 else 500
    programs = programs_of(build)
    with tempfile.TemporaryDirectory(prefix="front-bench-") as work:
        os.chmod(work, 0o711)
        sessions_per_machine(programs, work, sessions)
        time_to_first_page(programs, work)
        nginx_against_straight(programs, work)


if __name__ == "__main__":
    main()
