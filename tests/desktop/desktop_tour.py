#!/usr/bin/env python3
"""The demonstration site's desktop face under a real X server (Xvfb).

Starts Xvfb, then FormcastSite with the GUI flag 1 on it, and drives the desktop windows with
xdotool while reading and posting the web pages of the same session over loopback:
  - the "Main Page" window appears;
  - an option and "Demo Selected Control" clicked on the desktop switch the web page's form;
  - a text posted from the browser shows in the desktop widget (read back through the
    clipboard with xclip);
  - a text typed on the desktop shows on the web page;
  - a message box answered on the desktop runs the site's reply handler, which goes home.
Screenshots (xwd) of each step are left in the output directory.

  desktop_tour.py PATH/TO/FormcastSite OUTPUT_DIRECTORY

Prints "N passed, N failed"; exits 1 on any failure.
"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

SID = "45678"
PAGE = f"/FMC1{SID}"
SPAN = re.compile(r'<SPAN STYLE="position:absolute;top:(\d+)px;left:(\d+)px;width:(\d+)px'
                  r'(?:;height:(\d+))?[^"]*">(<[^>]*>)')


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def exchange(port, request):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(request)
        chunks = []
        while chunk := connection.recv(65536):
            chunks.append(chunk)
    return b"".join(chunks).decode("latin-1")


def get_page(port):
    return exchange(port, f"GET {PAGE} HTTP/1.1\r\nHost: x\r\n\r\n".encode())


def post_page(port, fields):
    body = urllib.parse.urlencode(dict(fields, sid=SID))
    return exchange(port, (f"POST {PAGE} HTTP/1.1\r\nHost: x\r\nContent-Length: {len(body)}"
                           f"\r\n\r\n{body}").encode())


def eventually(check, seconds=10.0):
    """Calls check() until it returns something true or the time is up; returns the last."""
    end = time.monotonic() + seconds
    while True:
        result = check()
        if result or time.monotonic() > end:
            return result
        time.sleep(0.1)


class Desktop:
    def __init__(self, display, shots):
        self.env = dict(os.environ, DISPLAY=display)
        self.shots = shots
        self.shot_count = 0

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=20, check=check).stdout.strip()

    def window(self, title):
        """The id of the visible window with exactly this title, or None."""
        found = self.run("xdotool", "search", "--onlyvisible", "--name",
                         "^" + re.escape(title) + "$", check=False)
        return found.splitlines()[0] if found else None

    def click(self, window, x, y):
        self.run("xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1")

    def keys(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def clipboard(self):
        return self.run("xclip", "-o", "-selection", "clipboard", check=False)

    def screenshot(self, name):
        self.shot_count += 1
        path = os.path.join(self.shots, f"{self.shot_count:02d}-{name}.xwd")
        self.run("xwd", "-root", "-silent", "-out", path, check=False)


def control_place(page, field):
    """Where the control posting `field` lies in its desktop window, in pixels.

    Pages place a control at left = twips / 14 and top = twips / 16 + 50 and draw its width at
    twips / 11 and its height at twips / 16; the desktop draws everything at twips / 15."""
    for top, left, width, height, tag in SPAN.findall(page):
        name = re.search(r'name="([^"]+)"', tag)
        value = re.search(r'value\s*=\s*"([^"]*)"', tag)
        if name is None:
            continue
        if field in (name[1], f"{name[1]}={value[1] if value else ''}"):
            x = int(left) * 14 / 15
            y = (int(top) - 50) * 16 / 15
            w = int(width) * 11 / 15
            h = int(height or 16) * 16 / 15
            return round(x + min(w / 2, 12)), round(y + h / 2)
    raise AssertionError(f"the page has no control {field}")


def form_of(page):
    names = re.findall(r'name="([A-Za-z0-9_]+)\.[A-Z]+\.', page)
    return names[0] if names else None


class Tour:
    def __init__(self, port, desktop):
        self.port = port
        self.desktop = desktop
        self.passed = 0
        self.failed = 0

    def step(self, name, function):
        try:
            function()
            print(f"ok: {name}")
            self.passed += 1
        except Exception as failure:  # noqa: BLE001 - every failure is reported alike
            print(f"FAILED: {name}: {failure}")
            self.failed += 1
        self.desktop.screenshot(re.sub(r"\W+", "-", name))

    def click_control(self, title, field):
        window = eventually(lambda: self.desktop.window(title))
        assert window, f"no window titled {title!r}"
        x, y = control_place(get_page(self.port), field)
        self.desktop.click(window, x, y)

    def wait_for_form(self, form):
        shown = eventually(lambda: form_of(get_page(self.port)) == form)
        assert shown, f"the web page shows {form_of(get_page(self.port))}, not {form}"

    def main_window_appears(self):
        assert eventually(lambda: self.desktop.window("Main Page")), "no Main Page window"
        assert form_of(get_page(self.port)) == "WSFrm1"

    def desktop_click_switches_the_web_form(self):
        self.click_control("Main Page", "WSFrm1.OPTIONBUTTON.Option1.option=Text Boxes")
        # The option's click handler has run when the web page shows it chosen.
        assert eventually(lambda: 'CHECKED name="WSFrm1.OPTIONBUTTON.Option1.option" '
                          'id="WSFrm1.OPTIONBUTTON.Option1.option" value="Text Boxes"'
                          in get_page(self.port)), "the option was not chosen"
        self.click_control("Main Page", "WSFrm1.COMMANDBUTTON.Command1.click")
        self.wait_for_form("TextBxExample")
        title = "TextBoxes, ComboBoxes, Labels and Frames"
        assert eventually(lambda: self.desktop.window(title)), f"no {title!r} window"
        # With GUIUser the old form stays on the desktop.
        assert self.desktop.window("Main Page"), "the main window went away"

    def web_text_reaches_the_desktop(self):
        post_page(self.port, {"TextBxExample.TEXTBOX.Text1.text": "Posted from the web"})

        def widget_text():
            self.click_control("TextBoxes, ComboBoxes, Labels and Frames",
                               "TextBxExample.TEXTBOX.Text1.text")
            self.desktop.keys("ctrl+a", "ctrl+c")
            return self.desktop.clipboard() == "Posted from the web"

        assert eventually(widget_text), f"the desktop widget holds {self.desktop.clipboard()!r}"

    def desktop_typing_reaches_the_web(self):
        self.click_control("TextBoxes, ComboBoxes, Labels and Frames",
                           "TextBxExample.TEXTBOX.Score1.text")
        self.desktop.keys("ctrl+a", "BackSpace")
        self.desktop.type("9.75")
        typed = 'name="TextBxExample.TEXTBOX.Score1.text" id="TextBxExample.TEXTBOX.Score1.text" ' \
                'value="9.75"'
        assert eventually(lambda: typed in get_page(self.port)), "the page lacks the typed text"

    def desktop_answer_runs_the_reply_handler(self):
        self.click_control("TextBoxes, ComboBoxes, Labels and Frames",
                           "TextBxExample.COMMANDBUTTON.TxtBxExampleFrm.click")
        self.wait_for_form("WSFrm1")
        self.click_control("Main Page", "WSFrm1.OPTIONBUTTON.Option1.option=MsgBox")
        time.sleep(0.3)
        self.click_control("Main Page", "WSFrm1.COMMANDBUTTON.Command1.click")
        self.wait_for_form("MsgBoxForm")
        assert eventually(lambda: self.desktop.window("MsgBox Form")), "no MsgBox Form window"
        self.desktop.screenshot("message-box")
        self.click_control("MsgBox Form", "MsgBoxForm.COMMANDBUTTON.command2.click")
        # The site's MsgboxReply goes home for every answer.
        self.wait_for_form("WSFrm1")


def main():
    site, output = sys.argv[1], sys.argv[2]
    for tool in ("Xvfb", "xdotool", "xclip", "xwd"):
        if shutil.which(tool) is None:
            print(f"FAILED: {tool} is not installed (tools/install-deps.sh installs it)")
            print("0 passed, 1 failed")
            return 1
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    work = tempfile.mkdtemp(prefix="formlet-desktop-")
    # The program and its page directory "pages" beside it, without earlier page files.
    site_dir = os.path.dirname(os.path.abspath(site))
    shutil.copy2(site, work)
    shutil.copytree(os.path.join(site_dir, "pages"), os.path.join(work, "pages"),
                    ignore=shutil.ignore_patterns("FMC1*", "fmc1*"))

    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    children = [xvfb]
    try:
        with os.fdopen(read_end) as displays:
            display = ":" + displays.readline().strip()
        desktop = Desktop(display, output)
        port = free_port()
        child = subprocess.Popen(
            [os.path.join(work, os.path.basename(site)), f"{port}:1:{SID}:default.asp"],
            env=dict(desktop.env, FORMCAST_NO_BROWSER="1", FORMCAST_IDLE_SECONDS="300"),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        children.append(child)
        child.stdout.readline()
        tour = Tour(port, desktop)
        tour.step("the main form shows as the Main Page window", tour.main_window_appears)
        tour.step("a desktop click switches the web page's form",
                  tour.desktop_click_switches_the_web_form)
        tour.step("a text posted from the browser shows in the desktop widget",
                  tour.web_text_reaches_the_desktop)
        tour.step("a text typed on the desktop shows on the web page",
                  tour.desktop_typing_reaches_the_web)
        tour.step("a message box answered on the desktop runs the reply handler",
                  tour.desktop_answer_runs_the_reply_handler)
        if child.poll() is not None:
            print(f"FAILED: the site ended with code {child.returncode}")
            tour.failed += 1
    finally:
        for process in reversed(children):
            if process.poll() is None:
                process.terminate()
                process.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    print(f"{tour.passed} passed, {tour.failed} failed")
    return 1 if tour.failed else 0


if __name__ == "__main__":
    sys.exit(main())
