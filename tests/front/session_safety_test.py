#!/usr/bin/env python3
"""formlet-front tried as an attacker and as bad luck would, on its own socket and the sessions'
sockets (no web server is needed for these):

    session_safety_test.py FRONT SITE SOURCE_DIR        (as root: sessions get users of their own)

- Records: a session that cannot be recorded as given (a full disk) is offered to no one, and
  its visitor gets 503; a session given before the front crashed is given to no one else by the
  front started again.
- Isolation: every session runs as a user of its own; as one session's user, the records, another
  session's pages and another session's socket are refused by the system. A planted record
  naming a process the front did not start is not taken over.
- Liveness: a stopped host, a visitor who never asks for the page and a session past its
  lifetime are ended; the questions the front asks do not keep an idle session alive.
- Descriptors: out of them, the front does not spin, and serves again once they are freed.
- Leftovers: temporary and unreadable records and orphaned page directories are removed at start;
  --listen unix:PATH does not replace a regular file.
"""
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

from front_harness import (STEP_SECONDS, check, host_for_sessions, run_scenarios, session_users,
                           wait_until)

FRONT, SITE, SOURCE = sys.argv[1:4]
STATIC = os.path.join(SOURCE, "site/pages")
SID = re.compile(r"^/s/([0-9A-F]{20})/FMC1\1$")


class UnixConnection(http.client.HTTPConnection):
    def __init__(self, path, timeout):
        super().__init__("localhost", timeout=timeout)
        self.socket_path = path

    def connect(self):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(self.timeout)
        self.sock.connect(self.socket_path)


def ask(path, method="GET", target="/", timeout=10):
    connection = UnixConnection(path, timeout)
    connection.request(method, target)
    answer = connection.getresponse()
    result = (answer.status, dict(answer.getheaders()), answer.read().decode("latin-1"))
    connection.close()
    return result


class Front:
    def __init__(self, work, name, *options, idle_seconds=100, nofile=None, run_as=(),
                 front=FRONT, static=STATIC):
        self.state = os.path.join(work, name)
        self.socket = os.path.join(work, name + ".sock")
        self.log_path = os.path.join(work, name + ".log")
        self.idle_seconds = idle_seconds
        limit = ["prlimit", f"--nofile={nofile}:{nofile}"] if nofile else []
        host, self.library_path = host_for_sessions(SITE, work)
        self.users = session_users()
        self.arguments = limit + list(run_as) + [
                                  front, "--host", host, "--state", self.state, "--static", static,
                                  "--users", "%d-%d" % self.users,
                                  "--listen", "unix:" + self.socket, "--socket-group", "nogroup",
                                  *options]
        self.process = None

    def start(self):
        started = self.log().count("serving")
        environment = dict(os.environ, FORMCAST_NO_BROWSER="1",
                           FORMCAST_IDLE_SECONDS=str(self.idle_seconds),
                           LD_LIBRARY_PATH=self.library_path)
        self.process = subprocess.Popen(self.arguments, env=environment,
                                        stdout=subprocess.DEVNULL,
                                        stderr=open(self.log_path, "a"))
        return wait_until(lambda: self.log().count("serving") > started, STEP_SECONDS,
                          "the front starts")

    def log(self):
        return open(self.log_path).read() if os.path.exists(self.log_path) else ""

    def visit(self):
        """A new visitor: the status and the session it is sent to, if any."""
        status, headers, _ = ask(self.socket)
        match = SID.match(headers.get("Location", ""))
        return status, match.group(1) if match else None

    def page(self, sid):
        return ask(self.session_socket(sid), target=f"/FMC1{sid}")

    def session_socket(self, sid):
        return os.path.join(self.state, "sockets", sid + ".sock")

    def record(self, sid):
        try:
            return open(os.path.join(self.state, "sessions", sid)).read().split()
        except FileNotFoundError:
            return None

    def records(self):
        directory = os.path.join(self.state, "sessions")
        return [name for name in os.listdir(directory) if re.fullmatch("[0-9A-F]{20}", name)]

    def ended(self, sid):
        return f"session {sid} ended" in self.log()

    def stop(self, how=signal.SIGTERM):
        if self.process and self.process.poll() is None:
            self.process.send_signal(how)
            self.process.wait(5)

    def end_sessions(self):
        for sid in self.records():
            record = self.record(sid)
            if record:
                try:
                    os.kill(int(record[0]), signal.SIGKILL)
                except ProcessLookupError:
                    pass


def alive(pid):
    try:
        state = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0]
        return state != "Z"
    except FileNotFoundError:
        return False


def session_answers(front, sid):
    try:
        return ask(front.session_socket(sid), target="/nothing", timeout=2)[0] == 404
    except OSError:
        return False


def unrecorded_sessions_are_never_offered(work):
    """The records' disk has room for one record and no second file. A session's first record
    (starting) is written, but its record as given, written beside it before it replaces it, is
    not: such a session is ended and offered to no one, and its visitor gets 503."""
    front = Front(work, "full", "--pool", "1", "--max-sessions", "4")
    records = os.path.join(front.state, "sessions")
    os.makedirs(records)
    # The directory itself takes one of the two inodes.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "nr_inodes=2,size=64k", "tmpfs", records],
                   check=True)
    why = "could not be recorded as given to a visitor"
    try:
        front.start()
        wait_until(lambda: why in front.log(), STEP_SECONDS,
                   "the pool's session cannot be recorded as given")
        status, headers, _ = ask(front.socket)
        check(status == 503 and headers.get("Retry-After", "").isdigit() and
              "Location" not in headers, f"a session that cannot be recorded is not given ({status})")
        check(front.log().count(why) == 2, "the visitor's session could not be recorded either")
        sockets = os.path.join(front.state, "sockets")
        wait_until(lambda: not os.listdir(sockets) and not front.records(), STEP_SECONDS,
                   "the sessions are ended, their sockets and records removed")
        time.sleep(1)
        check(front.log().count(why) == 2 and not os.listdir(sockets),
              "sessions that cannot be recorded are not started again and again")
    finally:
        front.stop()
        front.end_sessions()
        subprocess.run(["umount", "-l", records])


def given_once_then_restart(work):
    """A session given to a visitor is given to no other, even by a front started again after a
    crash just after the redirect; a given session whose page is never asked for is ended."""
    front = Front(work, "restart", "--pool", "1", "--max-sessions", "8", "--first-page-seconds", "2")
    try:
        front.start()
        wait_until(lambda: [front.record(sid)[2] for sid in front.records()] == ["assigned"],
                   STEP_SECONDS, "the pool's session is recorded as given before it is offered")
        status, asked = front.visit()
        check(status == 303 and front.page(asked)[0] == 200, "a visitor gets a session and its page")
        status, unasked = front.visit()
        check(status == 303 and unasked and unasked != asked,
              "a second visitor gets a session of its own and never asks for its page")
        pids = {sid: int(front.record(sid)[0]) for sid in (asked, unasked)}

        # The front crashes at once, and comes back.
        front.stop(signal.SIGKILL)
        front.start()
        given = set()
        for _ in range(3):
            status, sid = front.visit()
            check(status == 303 and sid, f"after the restart visitors get sessions ({status})")
            given.add(sid)
        check(not given & {asked, unasked}, "no session given before the crash is given again")
        check(session_answers(front, asked) and alive(pids[asked]),
              "the session whose page was asked for is taken over and serves on")
        wait_until(lambda: not alive(pids[unasked]), STEP_SECONDS,
                   "the given session whose page is never asked for is ended")
        check(f"session {unasked} was not asked for its page within 2 s" in front.log() and
              front.record(unasked) is None, "the log says why, and its record is gone")
    finally:
        front.stop()
        front.end_sessions()


def as_user(uid, command):
    """Runs `command` as the session user `uid`, as the host itself could."""
    return subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *command],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def isolation(work):
    front = Front(work, "isolated", "--max-sessions", "4")
    try:
        front.start()
        sids = [front.visit()[1] for _ in range(2)]
        if not check(all(sids), "two visitors get sessions"):
            return
        a, b = sids
        for sid in sids:
            front.page(sid)
        users = [int(front.record(sid)[3]) for sid in sids]
        front_user = int(re.search(r"^Uid:\s+(\d+)", open(f"/proc/{front.process.pid}/status")
                                   .read(), re.M).group(1))
        first, last = front.users
        check(len(set(users)) == 2 and all(first <= u <= last for u in users)
              and front_user not in users, f"each session has a user of its own: {users}")
        for sid, user in zip(sids, users):
            pid = int(front.record(sid)[0])
            status = open(f"/proc/{pid}/status").read()
            check(re.search(rf"^Uid:\s+{user}\s+{user}\s+{user}\s+{user}$", status, re.M),
                  f"the host of {sid} runs as {user}")
            check(re.search(r"^CapEff:\s+0+$", status, re.M), "the host has no capabilities")
            check(os.stat(front.session_socket(sid)).st_uid == user and
                  os.stat(os.path.join(front.state, "pages", sid)).st_uid == user,
                  "the session's socket and pages are its user's")
        check(os.stat(os.path.join(front.state, "sockets")).st_mode & 0o7777 == 0o2710,
              "the sockets cannot be listed by the web server's group")

        # What session a's user may do: its own pages, nothing of the front's or of b's.
        ua = users[0]
        own = as_user(ua, ["sh", "-c", f"echo mine > {front.state}/pages/{a}/mine.txt"])
        check(own.returncode == 0, f"a session writes its own pages ({own.stderr.strip()})")
        attempts = {
            "plant a record": ["sh", "-c", f"echo 1 1 pooled {ua} > {front.state}/sessions/{b}"],
            "change a record": ["sh", "-c", f"echo x >> {front.state}/sessions/{a}"],
            "list the sessions": ["ls", f"{front.state}/sessions"],
            "list the page directories": ["ls", f"{front.state}/pages"],
            "read another session's page": ["cat", f"{front.state}/pages/{b}/FMC1{b}.html"],
            "write into another session's pages": ["sh", "-c",
                                                   f"echo x > {front.state}/pages/{b}/x.html"],
            "replace another session's socket": ["rm", "-f", front.session_socket(b)],
            "connect to another session": [sys.executable, "-c",
                                           "import socket,sys; s=socket.socket(socket.AF_UNIX); "
                                           f"s.connect({front.session_socket(b)!r})"],
        }
        for what, command in attempts.items():
            result = as_user(ua, command)
            check(result.returncode != 0 and re.search("ermission denied|PermissionError",
                                                       result.stderr),
                  f"a session's user cannot {what}: {result.returncode} {result.stderr.strip()}")
        check(front.record(b) is not None and len(front.record(b)) == 4, "b's record is intact")

        # Records planted in the front's own directory (as only root could), naming processes
        # the front did not start: one runs as a user of the front's range, another as nobody.
        # Neither is taken over; the first is ended, as its user belongs to no session, and the
        # second left alone.
        planted = {"1234567890ABCDEF1234": last - 1, "2234567890ABCDEF1234": 65534}
        strangers = {sid: subprocess.Popen(["setpriv", f"--reuid={user}", f"--regid={user}",
                                            "--clear-groups", "sleep", "60"])
                     for sid, user in planted.items()}
        try:
            for stranger in strangers.values():
                wait_until(lambda: "sleep" in open(f"/proc/{stranger.pid}/cmdline").read(), 5,
                           "the stranger runs")
            front.stop()
            for sid, user in planted.items():
                stat = open(f"/proc/{strangers[sid].pid}/stat").read()
                start_time = stat.rsplit(")", 1)[1].split()[19]
                with open(os.path.join(front.state, "sessions", sid), "w") as record:
                    record.write(f"{strangers[sid].pid} {start_time} pooled {user}\n")
            front.start()
            for sid in planted:
                check(f"session {sid} ended while the front was stopped" in front.log(),
                      "a record of a process the front did not start is not taken over")
                check(front.record(sid) is None, "the planted record is removed")
            in_range, nobody = strangers.values()
            wait_until(lambda: in_range.poll() is not None, 5,
                       "a process of the front's users that belongs to no session is ended")
            check(f"ended the processes of user {last - 1}" in front.log(), "the log says so")
            check(nobody.poll() is None, "a process of another user is left alone")
            status, sid = front.visit()
            check(status == 303 and sid not in planted, "no visitor is sent to a planted session")
        finally:
            for stranger in strangers.values():
                stranger.kill()
                stranger.wait()
    finally:
        front.stop()
        front.end_sessions()


def liveness(work):
    front = Front(work, "liveness", "--liveness-seconds", "1", "--first-page-seconds", "2",
                  "--max-lifetime-seconds", "7", "--max-sessions", "6", idle_seconds=4)
    try:
        front.start()
        stopped, unvisited, idle, busy = (front.visit()[1] for _ in range(4))
        if not check(all((stopped, unvisited, idle, busy)), "four visitors get sessions"):
            return
        began = time.time()
        for sid in (stopped, idle, busy):
            check(front.page(sid)[0] == 200, "the visitor's page is served")
        os.kill(int(front.record(stopped)[0]), signal.SIGSTOP)
        wait_until(lambda: front.ended(stopped), STEP_SECONDS, "a stopped host is ended")
        check(re.search(f"session {stopped} did not answer within 1 s", front.log()),
              "the log says the stopped session did not answer")
        wait_until(lambda: front.ended(unvisited), STEP_SECONDS,
                   "a session whose page is never asked for is ended")
        check(f"session {unvisited} was not asked for its page within 2 s" in front.log(),
              "the log says the page was not asked for")
        # The busy visitor asks every half second; the idle one never again.
        while time.time() - began < 6 and not front.ended(idle):
            front.page(busy)
            time.sleep(0.5)
        wait_until(lambda: f"session {idle} ended (exited 0)" in front.log(), STEP_SECONDS,
                   "an idle session ends itself although the front keeps asking it")
        check(not front.ended(busy), "a busy session lives on")
        wait_until(lambda: front.ended(busy), STEP_SECONDS, "a session past its lifetime is ended")
        check(f"session {busy} lived 7 s, its most" in front.log(), "the log says why")
        for sid in (stopped, unvisited, idle, busy):
            check(not os.path.exists(os.path.join(front.state, "pages", sid)) and
                  not os.path.exists(front.session_socket(sid)) and front.record(sid) is None,
                  f"what was left of {sid} is removed")
    finally:
        front.stop()
        front.end_sessions()


# The capabilities the systemd unit gives the front, and nothing else.
FRONT_CAPABILITIES = "+setuid,+setgid,+chown,+kill"


def unprivileged_front(work):
    """The front as the systemd unit runs it: not root, only four capabilities. Its program,
    the host and the static files are where that user can read them."""
    home = os.path.join(work, "unprivileged")
    os.makedirs(home)
    shutil.chown(home, "nobody", "nogroup")
    _, library_path = host_for_sessions(SITE, home)
    front_program = os.path.join(library_path, "formlet-front")
    shutil.copy2(FRONT, front_program)
    static = shutil.copytree(STATIC, os.path.join(home, "static"))
    subprocess.run(["chmod", "-R", "a+rX", static, library_path], check=True)
    run_as = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--init-groups",
              f"--inh-caps={FRONT_CAPABILITIES}", f"--ambient-caps={FRONT_CAPABILITIES}",
              f"--bounding-set=-all,{FRONT_CAPABILITIES}"]
    front = Front(home, "state", "--first-page-seconds", "2", run_as=run_as, front=front_program,
                  static=static)
    try:
        if not front.start():
            print(front.log())
            return
        status = open(f"/proc/{front.process.pid}/status").read()
        check(re.search(r"^Uid:\s+65534\s", status, re.M) and
              re.search(r"^CapEff:\s+0*e1$", status, re.M),
              "the front runs as nobody with CAP_CHOWN, CAP_KILL, CAP_SETGID and CAP_SETUID only")
        served, unvisited = front.visit()[1], front.visit()[1]
        if not check(served and unvisited, "visitors get sessions from an unprivileged front"):
            print(front.log())
            return
        check(front.page(served)[0] == 200, "the session serves its page")
        user = int(front.record(served)[3])
        check(re.search(rf"^Uid:\s+{user}\s", open(f"/proc/{front.record(served)[0]}/status")
                        .read(), re.M), "the host runs as its own user")
        # The front ends a session itself (its page is never asked for) and takes its files back.
        wait_until(lambda: front.ended(unvisited), STEP_SECONDS,
                   "the unprivileged front ends a session")
        check(f"session {unvisited} ended (killed by signal 9)" in front.log(),
              "it kills the session's host")
        check(not os.path.exists(os.path.join(front.state, "pages", unvisited)) and
              not os.path.exists(front.session_socket(unvisited)),
              "it removes the files the session's user owned")
    finally:
        front.stop()
        front.end_sessions()


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def descriptors(work):
    front = Front(work, "descriptors", nofile=100)
    try:
        front.start()
        # A running session holds no descriptor of the front's: more sessions run than the 36
        # descriptors beyond the front's own 64 could hold at one each.
        started = [front.visit() for _ in range(40)]
        check(all(status == 303 and sid for status, sid in started),
              f"100 descriptors run 40 sessions: {[status for status, _ in started]}")
        check(all(front.page(sid)[0] == 200 for _, sid in started[-3:]), "they serve")
        silent = []
        for _ in range(120):
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(front.socket)
            silent.append(s)
        wait_until(lambda: "no descriptor left" in front.log(), STEP_SECONDS,
                   "the front notices it has no descriptor left")
        pid = front.process.pid  # prlimit execs the front
        used = cpu_seconds(pid)
        time.sleep(2)
        used = cpu_seconds(pid) - used
        check(used < 0.5, f"without descriptors the front waits instead of spinning ({used:.2f} s "
                          "of processor time in 2 s)")
        for s in silent:
            s.close()
        status, sid = front.visit()
        check(status == 303 and sid, f"once descriptors are freed, visitors get sessions ({status})")
        pages = set(os.listdir(os.path.join(front.state, "pages")))
        check(pages == set(front.records()), f"no page directory without a session: {pages}")
        check(not [n for n in os.listdir(os.path.join(front.state, "sessions"))
                   if n.endswith(".part")], "no temporary record is left")
    finally:
        front.stop()
        front.end_sessions()


def questions_wait_their_turn(work):
    # 66 descriptors leave room for one question at a time. A pool of 6 starts 6 sessions at
    # once, whose first questions wait their turn but are all asked before the start deadline
    # (10 s: hosts built with the sanitizers take seconds to start on a busy machine).
    front = Front(work, "questions", "--pool", "6", "--liveness-seconds", "2",
                  "--start-seconds", "10", nofile=66)
    try:
        front.start()
        wait_until(lambda: len(front.records()) == 6, STEP_SECONDS, "the pool is started")
        time.sleep(11)
        check("ended" not in front.log(), "every session answers in turn:\n" + front.log())
        # A stopped host holds the only turn until its time to answer is up; the time of the
        # others counts from their own turn, so only the stopped one is ended.
        stopped = front.records()[0]
        os.kill(int(front.record(stopped)[0]), signal.SIGSTOP)
        wait_until(lambda: front.ended(stopped), STEP_SECONDS, "the stopped session is ended")
        time.sleep(4)
        ended = re.findall(r"session ([0-9A-F]{20}) did not answer", front.log())
        check(ended == [stopped], f"only the stopped session is ended: {ended}\n" + front.log())
        given = [front.visit() for _ in range(5)]
        check(all(status == 303 for status, _ in given), f"visitors are given sessions: {given}")
    finally:
        front.stop()
        front.end_sessions()


def leftovers(work):
    front = Front(work, "leftovers")
    for directory in ("sessions", "pages/0A0B0C0D0E0F0A0B0C0D"):
        os.makedirs(os.path.join(front.state, directory))
    open(os.path.join(front.state, "pages/0A0B0C0D0E0F0A0B0C0D/page.html"), "w").write("old")
    planted = {"1A1A1A1A1A1A1A1A1A1A.part": "1 1 pooled 1\n", "2B2B2B2B2B2B2B2B2B2B": "garbage\n",
               "notes.txt": "kept\n"}
    for name, text in planted.items():
        open(os.path.join(front.state, "sessions", name), "w").write(text)
    try:
        front.start()
        check(sorted(os.listdir(os.path.join(front.state, "sessions"))) == ["notes.txt"],
              "temporary and unreadable records are removed; other files stay")
        check(os.listdir(os.path.join(front.state, "pages")) == [],
              "a page directory without a record is removed")
        check(front.log().count("which is no record") == 2, "each removed record is logged")
    finally:
        front.stop()
    regular = os.path.join(work, "not-a-socket")
    open(regular, "w").write("precious")
    result = subprocess.run([FRONT, "--host", host_for_sessions(SITE, work)[0],
                             "--state", os.path.join(work, "other"),
                             "--listen", "unix:" + regular], stderr=subprocess.PIPE, text=True,
                            timeout=STEP_SECONDS)
    check(result.returncode != 0 and "is no socket" in result.stderr and
          open(regular).read() == "precious", "--listen unix: never replaces a regular file")


def main():
    if os.getuid() != 0:
        print("this test gives sessions users of their own, which takes the superuser")
        return 1
    return run_scenarios("front-safety-", (unrecorded_sessions_are_never_offered,
                                           given_once_then_restart, isolation,
                                           unprivileged_front, liveness, descriptors,
                                           questions_wait_their_turn, leftovers))


if __name__ == "__main__":
    sys.exit(main())
