#!/usr/bin/env python3
"""Soak test of the demonstration site: many mixed requests against a running FormcastSite.

Copies the program and its page directory into a fresh temporary directory (the program
serves the directory it lives in, and writes its page files there), starts it on a free
loopback port, and sends REQUESTS requests in a fixed cycle: pages, posts that switch forms
and answer message boxes, pictures, files, misses and malformed requests. Every answer is
checked (status, form shown, Content-Length against the body). The program's resident
memory and open descriptors after the first WARMUP requests must equal those at the end:
descriptors exactly, memory within RSS_TOLERANCE_KB.

  soak.py PATH/TO/FormcastSite [--requests N] [--warmup N] [--rss-tolerance-kb N]

Prints the figures as "key: value" lines; exits 1 on any failure.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def exchange(port, request, timeout=10.0):
    """Sends one request on a fresh connection and reads until the server closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
        connection.sendall(request)
        chunks = []
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            chunks.append(chunk)
    return b"".join(chunks)


def split_response(answer):
    """(status line, headers dict in lower case, body); raises ValueError when malformed."""
    head, separator, body = answer.partition(b"\r\n\r\n")
    if not separator:
        raise ValueError("no blank line after the header block")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return lines[0], headers, body


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


class Cycle:
    """The fixed sequence of requests, each with what its answer must show."""

    def __init__(self, sid):
        self.page = f"/FMC1{sid}"
        self.sid = sid

    def post(self, fields, sid=None):
        body = (fields + "&sid=" + (self.sid if sid is None else sid)).encode()
        return (f"POST {self.page} HTTP/1.1\r\nHost: localhost\r\n"
                f"Content-Length: {len(body)}\r\n\r\n").encode() + body

    @staticmethod
    def get(target):
        return f"GET {target} HTTP/1.1\r\nHost: localhost\r\n\r\n".encode()

    def steps(self):
        option = "WSFrm1.OPTIONBUTTON.Option1.option="
        click = ".COMMANDBUTTON.Command1.click=x"
        # (kind, request, status, what the body must contain). A request that changes the
        # form is answered 303 to the page; the body checked is that of the page it leads to.
        return [
            ("page", self.get(self.page), 200, b'<FORM Name="WSFrm1"'),
            ("post", self.post(option + "Labels"), 303, b'<FORM Name="WSFrm1"'),
            ("post", self.post("WSFrm1" + click), 303, b'<FORM Name="LabelExampleForm"'),
            ("picture", self.get("/trees.png"), 200, b"\x89PNG"),
            ("post", self.post("LabelExampleForm" + click), 303, b'<FORM Name="WSFrm1"'),
            ("picture", self.get("/ImageTrees.bmp"), 200, b"BM"),
            ("miss", self.get("/missing.html"), 404, b""),
            ("post", self.post(option + "MsgBox"), 303, b'<FORM Name="WSFrm1"'),
            ("post", self.post("WSFrm1" + click), 303, b"You select MsgBox"),
            ("post", self.post("MsgBoxForm.COMMANDBUTTON.command2.click=Retry"), 303,
             b'<FORM Name="WSFrm1"'),
            ("post", self.post("WSFrm1" + click, sid="wrong"), 200, b'<FORM Name="WSFrm1"'),
            ("page", self.get(self.page + "?IMAGECLICK=WSFrm1.IMAGE.ImageTrees.click&sid="
                              + self.sid), 303, b"You clicked on ImageTrees."),
            ("post", self.post("MsgBoxForm.COMMANDBUTTON.Command3.click=Ignore"), 303,
             b'<FORM Name="WSFrm1"'),
            ("page", self.get(self.page + "?%zz=%&&==&a+b=c"), 200, b'<FORM Name="WSFrm1"'),
            ("file", self.get("/faq.htm"), 200, b""),
            ("miss", self.get("/../site.cpp"), 404, b""),
            ("post", self.post(option + "Option%20Buttons"), 303, b'<FORM Name="WSFrm1"'),
            ("picture", self.get("/sunset.png"), 200, b"\x89PNG"),
            ("miss", self.get("/%2e%2e/x"), 404, b""),
            ("bad", b"GET\r\n\r\n", 400, b""),
        ]


def desktop_libraries(pid):
    """The desktop face's libraries (ours, FLTK's, X's) that the process has mapped."""
    with open(f"/proc/{pid}/maps") as maps:
        names = {line.split()[-1] for line in maps if "/" in line}
    return sorted(os.path.basename(name) for name in names
                  if any(part in os.path.basename(name)
                         for part in ("libformlet-desktop", "libfltk", "libX11")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site")
    parser.add_argument("--requests", type=int, default=100000)
    parser.add_argument("--warmup", type=int, default=1000)
    parser.add_argument("--rss-tolerance-kb", type=int, default=1024)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="formlet-soak-")
    # The program and its page directory "pages" beside it, without earlier page files.
    site_dir = os.path.dirname(os.path.abspath(args.site))
    shutil.copy2(args.site, work)
    shutil.copytree(os.path.join(site_dir, "pages"), os.path.join(work, "pages"),
                    ignore=shutil.ignore_patterns("FMC1*", "fmc1*"))
    program = os.path.join(work, os.path.basename(args.site))

    port = free_port()
    sid = f"soak{os.getpid()}"
    env = dict(os.environ, FORMCAST_NO_BROWSER="1", FORMCAST_IDLE_SECONDS="3000")
    child = subprocess.Popen([program, f"{port}:0:{sid}:x"], env=env, stdout=subprocess.PIPE,
                             stderr=sys.stderr)
    failures = []
    figures = {}
    try:
        address = child.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("the site did not start")
        steps = Cycle(sid).steps()
        page_name = f"FMC1{sid}"
        counts = {}
        started = time.monotonic()
        for number in range(args.requests):
            kind, request, status, needle = steps[number % len(steps)]
            counts[kind] = counts.get(kind, 0) + 1
            try:
                answer = exchange(port, request)
                status_line, headers, body = split_response(answer)
                if not status_line.startswith(f"HTTP/1.1 {status} "):
                    raise ValueError(f"status {status_line!r}, expected {status}")
                if int(headers.get("content-length", "-1")) != len(body):
                    raise ValueError("Content-Length does not match the body")
                if status == 303:
                    if headers.get("location") != "./" + page_name:
                        raise ValueError(f"sent on to {headers.get('location')!r}")
                    status_line, headers, body = split_response(
                        exchange(port, Cycle.get("/" + page_name)))
                    if not status_line.startswith("HTTP/1.1 200 "):
                        raise ValueError(f"the page after the post: {status_line!r}")
                if needle and needle not in body:
                    raise ValueError(f"the answer lacks {needle!r}")
            except (OSError, ValueError) as failure:
                failures.append(f"request {number} ({kind}): {failure}")
                if len(failures) >= 20:
                    break
            if number + 1 == args.warmup:
                figures["rss_kb_after_warmup"] = resident_kb(child.pid)
                figures["fds_after_warmup"] = open_descriptors(child.pid)
        elapsed = time.monotonic() - started
        # Let anything still in flight settle before the last reading.
        time.sleep(0.2)
        figures["rss_kb_at_end"] = resident_kb(child.pid)
        figures["fds_at_end"] = open_descriptors(child.pid)
        # With the GUI flag 0 the desktop face is never loaded, even where a display is set.
        desktop = desktop_libraries(child.pid)
        if desktop:
            failures.append("the site without a desktop user loaded " + ", ".join(desktop))
        figures["requests"] = args.requests
        figures["failures"] = len(failures)
        figures["seconds"] = round(elapsed, 1)
        figures["requests_per_second"] = round(args.requests / elapsed)
        for kind in sorted(counts):
            figures[f"requests_{kind}"] = counts[kind]
        if child.poll() is not None:
            failures.append(f"the site ended with code {child.returncode}")
    finally:
        if child.poll() is None:
            child.terminate()
            child.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)

    for key, value in figures.items():
        print(f"{key}: {value}")
    if "rss_kb_after_warmup" in figures:
        growth = figures["rss_kb_at_end"] - figures["rss_kb_after_warmup"]
        print(f"rss_growth_kb: {growth}")
        if abs(growth) > args.rss_tolerance_kb:
            failures.append(f"resident memory moved by {growth} kB after the warm-up")
        if figures["fds_at_end"] != figures["fds_after_warmup"]:
            failures.append("open descriptors changed after the warm-up")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
