#!/usr/bin/env python3
"""formlet-front behind nginx with thousands of sessions, measured (run by hand as root, not a
test). It shares the deployment of bench/front/run.py: nginx with deploy/nginx/formlet-front.conf
rewritten only for temporary paths and a free port, the front on a handed-over Unix-domain
socket with its default settings (--first-page-seconds 10, --liveness-seconds 30) and the
systemd unit's descriptor limit (65536; where raising the hard limit is refused, as in a
container without CAP_SYS_RESOURCE, the front keeps the one it inherits, and the script says
so). Only --max-sessions is set, to what the mode needs, as the default follows the memory
available at 16 MiB a session, and --users, to a range wide enough (run.bench_users()).

    python3 bench/front/scale.py [--build DIR] first-page [LEVEL ...]   default 1000 5000 10000
    python3 bench/front/scale.py [--build DIR] hold [SESSIONS]          default 20000
    python3 bench/front/scale.py [--build DIR] per-minute

first-page: once with --pool 0 and once with --pool 8 (--pools), sessions are added until
    LEVEL of them are held, each started through the front's own socket and its page fetched
    once from the session's socket (8 clients at once, --workers). At each level it prints how
    long adding took, the memory figures below, then the time to first page of a new visitor:
    GET / through nginx from a fresh client address, the redirect followed, the page read;
    p50, p99 and max over 200 visitors (--visitors) one after another, 20 ms apart (--gap-ms),
    and the same of the part the front's redirect took (GET / to the end of the 303). Before
    the visitors it prints how much file data waits to be written to disk (Dirty + Writeback);
    with --write-back-first it syncs first, so that the visitors do not wait for the disk to
    take the files of the sessions just added (their page files and pictures, 1.4 GiB for
    10,000 sessions added in half a minute, which no real arrival of visitors writes as fast).
    The visitors' sessions stay, and count towards the next level.
hold: SESSIONS idle sessions started with --pool 16 (--hold-pool), so that starts overlap;
    prints how long filling took and the memory figures.
per-minute: one client address loops GET / through nginx for 60 s (--seconds), one request
    every 10 ms, following each redirect to its page; prints how many got a session (303) and
    how many were refused (429), when the sessions were given, and whether a second address
    got a session halfway through.

Memory figures, with N sessions held: PSS per held session (mean, median, max, from
/proc/PID/smaps_rollup), the front's RSS and open descriptors (/proc/PID/fd), nginx's PSS
(master and worker), and how far MemAvailable fell since before the front started, per
running session (pooled ones included).

Adding sessions stops early, with the reason printed, when MemAvailable falls below 1 GiB,
when fewer than 1000 process ids are left below kernel.pid_max, when the front has fewer than
200 descriptors left (a running session holds none of the front's, a question under way one),
or after 50 failed starts in a row. Whatever happens (a failure, Ctrl-C, SIGTERM), nginx and
the front are stopped and every session is killed before the script ends. Progress goes to
stderr, figures to stdout.
"""
import argparse
import collections
import contextlib
import os
import re
import shutil
import signal
import socket
import statistics
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run  # noqa: E402  (also puts tests/front on the path)
from front_harness import client_address, request  # noqa: E402

# LimitNOFILE of deploy/systemd/formlet-front.service.
DESCRIPTORS = 65536
# FormcastSite's idle limit is a 16-bit count of seconds: the largest keeps sessions while
# they are measured (over 9 hours).
IDLE_SECONDS = 32767
# Adding sessions stops before the machine runs out of memory or process ids.
MEMORY_RESERVE_KIB = 1024 * 1024
PID_RESERVE = 1000
# The front's descriptors are its own, its visitors' and its questions' under way; a running
# session holds none.
DESCRIPTOR_RESERVE = 200
FAILURES_IN_A_ROW = 50
SESSION_ADDRESS = re.compile(r"/s/([0-9A-F]{20})(/.*)$")


class Interrupted(Exception):
    """SIGTERM, turned into an exception so that the deployment is cleaned up."""


def on_sigterm(number, frame):
    raise Interrupted("SIGTERM")


def progress(text):
    print(text, file=sys.stderr, flush=True)


# ---- sessions started straight through the front's socket ------------------------------

def unix_get(path, target, timeout=30):
    """One GET over a fresh connection to a Unix-domain socket, read to its end: the status and
    the headers (names in lower case)."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(path)
        s.sendall(f"GET {target} HTTP/1.0\r\nHost: bench\r\n\r\n".encode())
        received = []
        while chunk := s.recv(65536):
            received.append(chunk)
    head, _, body = b"".join(received).partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = lines[0].split()
    if len(status) < 2 or not status[1].isdigit():
        raise RuntimeError(f"no answer from {path}")
    headers = {name.strip().lower(): value.strip()
               for name, _, value in (line.partition(":") for line in lines[1:])}
    return int(status[1]), headers, body


def start_session(front):
    """A session started as a visitor would start it, without nginx: GET / on the front's
    socket, then the page the redirect names, straight from the session's socket (so that the
    first-page deadline is met). Returns the session's identifier."""
    status, headers, _ = unix_get(front.socket_path, "/")
    found = SESSION_ADDRESS.search(headers.get("location", ""))
    if status != 303 or not found:
        raise RuntimeError(f"the front answered {status}")
    sid, page = found.groups()
    status, _, body = unix_get(os.path.join(front.state, "sockets", sid + ".sock"), page)
    if status != 200 or b"WSFrm1" not in body:
        raise RuntimeError(f"the session's page: {status}")
    return sid


def shortage(deployment):
    """Why no more sessions should be started on this machine, or None."""
    front_pid = deployment.front.process.pid
    left = deployment.descriptor_limit() - len(os.listdir(f"/proc/{front_pid}/fd"))
    if left < DESCRIPTOR_RESERVE:
        return f"the front has {left} descriptors left of {deployment.descriptor_limit()}"
    available = run.available_kib()
    if available < MEMORY_RESERVE_KIB:
        return f"MemAvailable down to {available // 1024} MiB"
    # Every thread takes a process id; /proc/loadavg counts them all.
    in_use = int(open("/proc/loadavg").read().split()[3].split("/")[1])
    pid_max = int(open("/proc/sys/kernel/pid_max").read())
    if in_use > pid_max - PID_RESERVE:
        return f"{in_use} process ids in use of kernel.pid_max {pid_max}"
    return None


Fill = collections.namedtuple("Fill", "added failed seconds stopped")


class Filler:
    """Adds sessions with several clients at once until `count` have been added, a start has
    failed FAILURES_IN_A_ROW times in a row, or the machine or the front runs short (checked
    every 100)."""

    def __init__(self, deployment, count, workers):
        self.deployment = deployment
        self.left = count
        self.added = self.failed = self.in_a_row = 0
        self.stopped = None
        self.lock = threading.Lock()
        self.done = threading.Event()
        self.threads = [threading.Thread(target=self.work, daemon=True) for _ in range(workers)]

    def take_one(self):
        with self.lock:
            if self.left <= 0 or self.done.is_set():
                return False
            self.left -= 1
            return True

    def work(self):
        while self.take_one():
            try:
                start_session(self.deployment.front)
                error = None
            except (OSError, RuntimeError) as failure:
                error = failure
            self.count(error)

    def count(self, error):
        with self.lock:
            if error is None:
                self.added += 1
                self.in_a_row = 0
                check = self.added % 100 == 0
            else:
                self.failed += 1
                self.in_a_row += 1
                self.left += 1  # tried again
                check = False
                if self.in_a_row >= FAILURES_IN_A_ROW:
                    self.stop(f"{self.in_a_row} failed starts in a row (last: {error})")
        if check and (reason := shortage(self.deployment)):
            self.stop(reason)

    def stop(self, reason):
        if not self.done.is_set():
            self.stopped = reason
            self.done.set()

    def run(self):
        started = time.perf_counter()
        shown = started
        for thread in self.threads:
            thread.start()
        try:
            while any(thread.is_alive() for thread in self.threads):
                time.sleep(0.2)  # in the main thread, so that Ctrl-C arrives here
                if time.perf_counter() - shown >= 10:
                    shown = time.perf_counter()
                    progress(f"  ... {self.added} added, {self.failed} failed, "
                             f"{shown - started:.0f} s")
        finally:
            # Interrupted, the clients are not waited for: they stop at their next session, and
            # what they start meanwhile is recorded by the front and killed with the rest.
            self.done.set()
        return Fill(self.added, self.failed, time.perf_counter() - started, self.stopped)


def add_sessions(deployment, count, workers):
    if count <= 0:
        return Fill(0, 0, 0.0, None)
    progress(f"adding {count} sessions through the front's socket ...")
    return Filler(deployment, count, workers).run()


def describe_fill(fill):
    if fill.added == fill.failed == 0 and not fill.stopped:
        return "no session added: the level was held already"
    rate = f" ({fill.added / fill.seconds:.1f} a second)" if fill.seconds > 0 else ""
    text = f"{fill.added} sessions added in {fill.seconds:.1f} s{rate}, {fill.failed} failed starts"
    if fill.stopped:
        text += f"; STOPPED EARLY: {fill.stopped}"
    return text


# ---- figures of the sessions held --------------------------------------------------------

def sessions_by_state(front):
    """The pids of the front's recorded sessions: "held" where the session's page has been
    asked for (its page file is written then), "pooled" for the others (a pooled session is
    recorded as given before it is offered, so its record does not tell)."""
    found = collections.defaultdict(list)
    for sid in front.records():
        page = os.path.join(front.state, "pages", sid, f"FMC1{sid}.html")
        try:
            found["held" if os.path.exists(page) else "pooled"].append(front.session_pid(sid))
        except (OSError, ValueError):
            pass  # ended meanwhile
    return found


def held_figures(deployment, baseline_kib):
    """Memory and descriptors with the sessions the deployment holds now."""
    sessions = sessions_by_state(deployment.front)
    held, pooled = sessions["held"], sessions["pooled"]
    pss = [kib for kib in (run.pss_kib(pid) for pid in held) if kib > 0]
    front_pid = deployment.front.process.pid
    nginx_pid = deployment.nginx.process.pid
    running = len(held) + len(pooled)
    available = run.available_kib()
    fallen = baseline_kib - available
    return {
        "held": len(held), "pooled": len(pooled), "running": running, "available": available,
        "pss_mean": statistics.mean(pss) / 1024 if pss else 0,
        "pss_median": statistics.median(pss) / 1024 if pss else 0,
        "pss_max": max(pss) / 1024 if pss else 0,
        "pss_total": sum(pss) / 1024,
        "front_rss": run.memory_kib(front_pid, "Rss") / 1024,
        "front_fds": len(os.listdir(f"/proc/{front_pid}/fd")),
        "nginx_pss": (run.pss_kib(nginx_pid) +
                      sum(run.pss_kib(pid) for pid in run.children_of(nginx_pid))) / 1024,
        "fallen": fallen / 1024,
        "fallen_each": fallen / running / 1024 if running else 0,
    }


def fall_between(before, after):
    """MiB of MemAvailable per session added between two sets of figures: the fixed costs (the
    front, nginx, the page cache of the program) cancel out."""
    added = after["running"] - before["running"]
    return (before["available"] - after["available"]) / added / 1024 if added > 0 else None


def print_figures(f):
    print(f"- sessions held: {f['held']} (and {f['pooled']} pooled)")
    print(f"- PSS per held session: mean {f['pss_mean']:.2f}, median {f['pss_median']:.2f}, "
          f"max {f['pss_max']:.2f} MiB ({f['pss_total']:.0f} MiB in all)")
    print(f"- front: RSS {f['front_rss']:.1f} MiB, {f['front_fds']} open descriptors; "
          f"nginx: PSS {f['nginx_pss']:.1f} MiB")
    print(f"- MemAvailable {fell(f['fallen'], '.0f')} MiB since before the front started: "
          f"{f['fallen_each']:.2f} MiB per running session", flush=True)


def fell(mib, form):
    """A fall of MemAvailable in words: on a shared machine, other work may free more than the
    sessions take."""
    return f"fell by {mib:{form}}" if mib >= 0 else f"rose by {-mib:{form}}"


def front_log_summary(front):
    """Why the front ended sessions on its own, and how often it ran out of descriptors."""
    reasons = collections.Counter()
    for line in front.log().splitlines():
        ended = re.search(r"session [0-9A-F]{20} (.*): ending it$", line)
        if ended:
            reasons[re.sub(r"\d+", "N", ended.group(1))] += 1
        elif "no descriptor left" in line or "could not be started" in line:
            reasons[line.split(": ", 1)[1]] += 1
    if not reasons:
        return "- the front ended no session on its own and logged no shortage"
    return "- the front's log: " + "; ".join(f"{n} × {why}" for why, n in reasons.items())


@contextlib.contextmanager
def deployed(programs, work, name, limit, pool):
    """nginx and the front (MemAvailable taken just before they start), stopped and every
    session killed on the way out, whatever happened."""
    settle()  # the memory of a deployment stopped just before is given back
    baseline_kib = run.available_kib()
    deployment = run.Deployment(programs, work, name, limit, pool=pool,
                                idle_seconds=IDLE_SECONDS, descriptors=DESCRIPTORS)
    deployment.baseline_kib = baseline_kib
    try:
        descriptors = deployment.descriptor_limit()
        print(f"- the front's descriptor limit: {descriptors}" + (
            "" if descriptors >= DESCRIPTORS else
            f" (not {DESCRIPTORS}, as the systemd unit sets: raising it was refused)"), flush=True)
        yield deployment
        print(front_log_summary(deployment.front), flush=True)
    finally:
        progress(f"stopping nginx and the front, killing the sessions of {name} ...")
        deployment.stop()
        # The sessions' page directories go too, so that the next baseline starts clean.
        shutil.rmtree(deployment.front.state, ignore_errors=True)


def unwritten_kib():
    """Dirty and Writeback of /proc/meminfo: the file data waiting to be written to disk."""
    meminfo = open("/proc/meminfo").read()
    return sum(int(re.search(rf"^{name}:\s+(\d+) kB", meminfo, re.M).group(1))
               for name in ("Dirty", "Writeback"))


def settle():
    """A pause before memory is read: sessions hand free memory back once their connections
    are gone, and the processes of a deployment just stopped are reaped."""
    time.sleep(3)


# ---- the modes ---------------------------------------------------------------------------

def first_pages(port, visitors, gap_seconds):
    """Milliseconds to the first page for each of `visitors` new visitors one after another
    through nginx, the milliseconds of each that the front's redirect took, and how many got no
    page."""
    times, redirects, failed = [], [], 0
    for _ in range(visitors):
        try:
            total, _, redirect = run.first_page(port)
            times.append(total)
            redirects.append(redirect)
        except (OSError, RuntimeError):
            failed += 1
        time.sleep(gap_seconds)
    return times, redirects, failed


def spread(times):
    """p50, p99 and the largest of `times` as texts in milliseconds."""
    if not times:
        return ["none"] * 3
    return [f"{ms:.1f} ms" for ms in (run.percentile(times, 0.5), run.percentile(times, 0.99),
                                      max(times))]


def first_page_mode(programs, work, arguments):
    levels = sorted(arguments.levels)
    rows = []
    for pool in arguments.pools:
        limit = levels[-1] + arguments.visitors * len(levels) + pool + 100
        print(f"## --pool {pool}, --max-sessions {limit}", flush=True)
        with deployed(programs, work, f"pool{pool}", limit, pool) as deployment:
            previous = {"running": 0, "available": deployment.baseline_kib}
            for level in levels:
                held = len(sessions_by_state(deployment.front)["held"])
                fill = add_sessions(deployment, level - held, arguments.workers)
                settle()
                figures = held_figures(deployment, deployment.baseline_kib)
                slope = fall_between(previous, figures)
                previous = figures
                print(f"### {figures['held']} sessions held (level {level})")
                print(f"- {describe_fill(fill)}")
                print_figures(figures)
                if slope is not None:
                    print(f"- MemAvailable {fell(slope, '.2f')} MiB per session added since the "
                          f"level before (or the start)")
                if arguments.write_back_first:
                    progress("waiting for the files of the sessions added to be written ...")
                    os.sync()
                print(f"- not yet written back: {unwritten_kib()} KiB (Dirty + Writeback)")
                progress(f"{arguments.visitors} new visitors through nginx ...")
                times, redirects, failed = first_pages(deployment.port, arguments.visitors,
                                                       arguments.gap_ms / 1000)
                p50, p99, most = spread(times)
                print(f"- first page of a new visitor ({arguments.visitors} visitors, "
                      f"{arguments.gap_ms} ms apart): p50 {p50}, p99 {p99}, max {most}; "
                      f"{failed} got no page", flush=True)
                print("- of which the front's redirect: p50 {}, p99 {}, max {}".format(
                    *spread(redirects)), flush=True)
                rows.append((pool, figures, f"{p50} | {p99} | {most}", failed, slope))
    print("## Summary")
    print("| pool | held | first page p50 | p99 | max | no page | PSS/session mean, median, "
          "max | front RSS | front fds | nginx PSS | MemAvailable fall/session: since start, "
          "since the level before |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for pool, f, timing, failed, slope in rows:
        since = f"{slope:.2f}" if slope is not None else "none"
        print(f"| {pool} | {f['held']:,} | {timing} | {failed} | {f['pss_mean']:.2f}, "
              f"{f['pss_median']:.2f}, {f['pss_max']:.2f} MiB | {f['front_rss']:.1f} MiB | "
              f"{f['front_fds']:,} | {f['nginx_pss']:.1f} MiB | {f['fallen_each']:.2f}, "
              f"{since} MiB |")


def hold_mode(programs, work, arguments):
    pool = arguments.hold_pool
    limit = arguments.sessions + pool + 100
    print(f"## {arguments.sessions} idle sessions held, --pool {pool}, --max-sessions {limit}",
          flush=True)
    with deployed(programs, work, "hold", limit, pool) as deployment:
        fill = add_sessions(deployment, arguments.sessions, arguments.workers)
        print(f"- filling: {describe_fill(fill)}", flush=True)
        settle()
        print_figures(held_figures(deployment, deployment.baseline_kib))


def per_minute_mode(programs, work, arguments):
    one, second = client_address(), client_address()
    print(f"## New sessions of one client address ({one}) in {arguments.seconds} s, "
          f"GET / every 10 ms, --pool 4 (the systemd unit's)", flush=True)
    with deployed(programs, work, "per-minute", 200, 4) as deployment:
        port = deployment.port
        progress(f"looping GET / from {one} for {arguments.seconds} s ...")
        given, refused, other, retry_after = [], 0, collections.Counter(), None
        second_result = None
        start = time.perf_counter()
        while (elapsed := time.perf_counter() - start) < arguments.seconds:
            if second_result is None and elapsed >= arguments.seconds / 2:
                second_result = second_address_tries(port, second, elapsed)
            status, headers, _ = request("127.0.0.1", port, "GET", "/", timeout=30, source=one)
            if status == 303:
                given.append(elapsed)
                request("127.0.0.1", port, "GET", headers["Location"], timeout=30, source=one)
            elif status == 429:
                refused += 1
                retry_after = headers.get("Retry-After")
            else:
                other[status] += 1
            time.sleep(0.01)
        total = len(given) + refused + sum(other.values())
        print(f"- {total} requests: {len(given)} sessions given (303), {refused} refused (429, "
              f"Retry-After: {retry_after}), other answers: {dict(other) or 'none'}")
        print("- sessions given at (s): " + ", ".join(f"{t:.1f}" for t in given))
        print(f"- {second_result}", flush=True)


def second_address_tries(port, address, elapsed):
    """A new visitor from another address, while the first is being refused."""
    try:
        took, _, _ = run.first_page(port, source=address)
        return (f"a second address ({address}), {elapsed:.0f} s in: got a session and its "
                f"page in {took:.1f} ms")
    except (OSError, RuntimeError) as failure:
        return f"a second address ({address}), {elapsed:.0f} s in: NO SESSION ({failure})"


def parse_arguments():
    parser = argparse.ArgumentParser(description="formlet-front with thousands of sessions")
    parser.add_argument("--build", default=os.path.join(run.SOURCE, "build"))
    parser.add_argument("--workers", type=int, default=8,
                        help="clients adding sessions at once (8)")
    modes = parser.add_subparsers(dest="mode", required=True)
    first = modes.add_parser("first-page", help="time to first page at levels of sessions held")
    first.add_argument("levels", type=int, nargs="*", default=[1000, 5000, 10000])
    first.add_argument("--pools", type=int, nargs="+", default=[0, 8])
    first.add_argument("--visitors", type=int, default=200)
    first.add_argument("--gap-ms", type=int, default=20)
    first.add_argument("--write-back-first", action="store_true",
                       help="sync before the visitors, so that they do not wait for the disk "
                            "to take the files of the sessions just added")
    hold = modes.add_parser("hold", help="memory with many idle sessions held")
    hold.add_argument("sessions", type=int, nargs="?", default=20000)
    hold.add_argument("--hold-pool", type=int, default=16)
    minute = modes.add_parser("per-minute", help="new sessions one client address gets")
    minute.add_argument("--seconds", type=int, default=60)
    return parser.parse_args()


def main():
    arguments = parse_arguments()
    if os.getuid() != 0:
        sys.exit("run as root: the front runs every session as a user of its own")
    signal.signal(signal.SIGTERM, on_sigterm)
    programs = run.programs_of(os.path.abspath(arguments.build))
    mode = {"first-page": first_page_mode, "hold": hold_mode,
            "per-minute": per_minute_mode}[arguments.mode]
    try:
        with tempfile.TemporaryDirectory(prefix="front-scale-",
                                         ignore_cleanup_errors=True) as work:
            os.chmod(work, 0o711)
            mode(programs, work, arguments)
    except (KeyboardInterrupt, Interrupted):
        sys.exit("interrupted: nginx, the front and every session have been stopped")


if __name__ == "__main__":
    main()
