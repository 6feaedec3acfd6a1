"""Runs formlet-front and nginx for the front's test and its benchmark: nginx with a server
block shipped in deploy/nginx/ rewritten only for temporary paths and ports, and the front on a
Unix-domain socket handed to it at start, as systemd's socket unit does."""
import collections
import grp
import http.client
import itertools
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

AS_ROOT = os.getuid() == 0
# nginx's workers: an unprivileged user when run as root, as in production.
WORKER_GROUP = "nogroup" if AS_ROOT else grp.getgrgid(os.getgid()).gr_name

# nginx, formlet-front, the host program and its static files.
Programs = collections.namedtuple("Programs", "nginx front host static_files")

# How long a step of a machine (a front starting, nginx answering, a session reaped or started)
# is given: it takes well under a second alone, and several seconds under the sanitizers on a
# loaded machine.
STEP_SECONDS = 15

# The checks of a test script that failed.
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return condition


def wait_until(predicate, seconds, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return check(False, what)


def free_port(address="127.0.0.1"):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


# Source addresses of distinct clients: on Linux every 127.x.y.z address is the machine's own.
_CLIENT_ADDRESSES = (f"127.0.{high}.{low}" for high in itertools.count(1) for low in range(1, 255))


def client_address():
    """A source address no other client of this run has used: nginx limits new sessions per
    client address."""
    return next(_CLIENT_ADDRESSES)


def request(address, port, method, path, body=None, timeout=10, source=None, headers=None):
    """One request from a client bound to `source` (any 127.x address; the default is the
    system's choice, 127.0.0.1)."""
    connection = http.client.HTTPConnection(
        address, port, timeout=timeout, source_address=(source, 0) if source else None)
    headers = dict(headers or {})
    if body:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    connection.request(method, path, body=body, headers=headers)
    answer = connection.getresponse()
    result = (answer.status, dict(answer.getheaders()), answer.read().decode("latin-1"))
    connection.close()
    return result


def rewritten(path, replacements):
    """The shipped file with each replacement made; a replacement that finds nothing fails, so
    the test notices when the shipped file changes shape."""
    text = open(path).read()
    for old, new in replacements:
        if old not in text:
            raise ValueError(f"{os.path.basename(path)} no longer holds {old!r}")
        text = text.replace(old, new)
    return text


def machine_block(path, front, address, port, balancer=None):
    """The one-machine server block for `front`, listening on address:port; behind a balancer
    at the address `balancer`, trusting the visitor's address that balancer sends."""
    replacements = [("listen 80;", f"listen {address}:{port};"),
                    ("/run/formlet-front.sock", front.socket_path),
                    ("/var/lib/formlet-front", front.state)]
    if balancer:
        replacements += [("# set_real_ip_from BALANCER_ADDRESS;", f"set_real_ip_from {balancer};"),
                         ("# real_ip_header X-Real-IP;", "real_ip_header X-Real-IP;")]
    return rewritten(path, replacements)


class Nginx:
    def __init__(self, programs, work, name, server_block_text):
        self.directory = os.path.join(work, name)
        os.makedirs(self.directory)
        os.chmod(self.directory, 0o777)
        block = os.path.join(self.directory, "server.conf")
        open(block, "w").write(server_block_text)
        temp = "".join(f"    {kind}_temp_path {self.directory}/{kind};\n"
                       for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
        user = "user nobody nogroup;\n" if AS_ROOT else ""
        conf = os.path.join(self.directory, "nginx.conf")
        self.error_log_path = os.path.join(self.directory, "error.log")
        open(conf, "w").write(
            f"{user}daemon off;\nworker_processes 1;\npid {self.directory}/nginx.pid;\n"
            f"error_log {self.error_log_path};\nevents {{ worker_connections 1024; }}\n"
            f"http {{\n    access_log off;\n{temp}    include {block};\n}}\n")
        command = [programs.nginx, "-p", self.directory, "-c", conf]
        test = subprocess.run(command + ["-t"], capture_output=True, text=True)
        if test.returncode != 0:
            raise RuntimeError(f"nginx does not accept {name}'s configuration:\n{test.stderr}")
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)

    def error_log(self):
        return open(self.error_log_path).read() if os.path.exists(self.error_log_path) else ""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGQUIT)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()


_USER_BLOCKS = itertools.count((os.getpid() % 4096) * 64)


def session_users():
    """A range of 256 user ids for one front's sessions, which no other front of any test run at
    the same time shares: a front ending a session kills every process of its user."""
    first = 1879048192 + next(_USER_BLOCKS) * 256
    return first, first + 255


def host_for_sessions(host, work):
    """The host program where every user may run it, and the directory of the Formlet library it
    loads. Sessions run as users of their own, who may not reach the build tree (a checkout
    below /root, say), so the program and the library are copied into `work`, which every user
    can pass through; LD_LIBRARY_PATH, searched before the program's own run path, finds it."""
    directory = os.path.join(work, "host")
    copied = os.path.join(directory, os.path.basename(host))
    if not os.path.exists(copied):
        os.makedirs(directory)
        shutil.copy2(host, copied)
        for line in subprocess.check_output(["ldd", host], text=True).splitlines():
            found = re.match(r"\s*(libformlet\S*) => (\S+)", line)
            if found:
                shutil.copyfile(found.group(2), os.path.join(directory, found.group(1)))
        for name in os.listdir(directory):
            os.chmod(os.path.join(directory, name), 0o755)
        os.chmod(directory, 0o755)
    return copied, directory


class Front:
    """formlet-front on a Unix-domain socket handed to it at start, as systemd's socket unit
    does: the socket outlives a restart of the front."""

    def __init__(self, programs, work, name, limit, prefix="", pool=0, idle_seconds=120):
        self.idle_seconds = idle_seconds
        self.state = os.path.join(work, name)
        self.socket_path = os.path.join(work, name + ".sock")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.socket_path)
        os.chown(self.socket_path, -1, grp.getgrnam(WORKER_GROUP).gr_gid)
        os.chmod(self.socket_path, 0o660)
        self.listener.listen(64)
        host, self.library_path = host_for_sessions(programs.host, work)
        self.users = session_users()
        self.arguments = [programs.front, "--host", host, "--state", self.state,
                          "--users", "%d-%d" % self.users,
                          "--static", programs.static_files,
                          "--socket-group", WORKER_GROUP, "--max-sessions", str(limit)]
        if prefix:
            self.arguments += ["--prefix", prefix]
        if pool:
            self.arguments += ["--pool", str(pool)]
        self.log_path = os.path.join(work, name + ".log")
        self.start()

    def start(self):
        listener = self.listener.fileno()

        def hand_over():
            os.dup2(listener, 3)

        environment = dict(os.environ, FORMCAST_NO_BROWSER="1",
                           FORMCAST_IDLE_SECONDS=str(self.idle_seconds),
                           LD_LIBRARY_PATH=self.library_path)
        self.process = subprocess.Popen(
            ["/bin/sh", "-c", 'LISTEN_PID=$$ LISTEN_FDS=1 exec "$@"', "sh"] + self.arguments,
            # 3 is kept too: the descriptors not passed are closed after hand_over has run.
            env=environment, pass_fds=(listener, 3), preexec_fn=hand_over,
            stdout=subprocess.DEVNULL, stderr=open(self.log_path, "a"))

    def log(self):
        return open(self.log_path).read()

    def records(self):
        """Each recorded session, assigned or pooled; records come and go meanwhile."""
        directory = os.path.join(self.state, "sessions")
        found = {}
        for sid in os.listdir(directory) if os.path.isdir(directory) else []:
            try:
                if re.fullmatch("[0-9A-F]{20}", sid):
                    found[sid] = open(os.path.join(directory, sid)).read().split()[2]
            except FileNotFoundError:
                pass
        return found

    def session_pid(self, sid):
        return int(open(os.path.join(self.state, "sessions", sid)).read().split()[0])

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(5)

    def end_sessions(self):
        records = os.path.join(self.state, "sessions")
        for sid in os.listdir(records) if os.path.isdir(records) else []:
            if re.fullmatch("[0-9A-F]{20}", sid):
                try:
                    os.kill(self.session_pid(sid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass


def stop_machine(front, nginx):
    """Stops one machine's nginx, its front and the sessions the front started; prints the end
    of the front's log when a check has failed."""
    nginx.stop()
    front.stop()
    front.end_sessions()
    if failures:
        print(front.log()[-3000:])


def run_scenarios(prefix, scenarios):
    """Runs each scenario with a temporary directory that nginx's workers and the sessions'
    users may pass through, and tells how the checks went: the exit status of a test script."""
    with tempfile.TemporaryDirectory(prefix=prefix) as work:
        os.chmod(work, 0o711)
        for scenario in scenarios:
            print("--", scenario.__name__, flush=True)
            scenario(work)
    if failures:
        print(f"{len(failures)} check(s) failed", flush=True)
        return 1
    print("all checks passed", flush=True)
    return 0
