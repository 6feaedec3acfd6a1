#!/usr/bin/env python3
"""The demonstration site's desktop face under a real X server (Xvfb).

Starts Xvfb, then FormcastSite with the GUI flag 1 on it, and drives the desktop windows with
xdotool while reading and posting the web pages of the same session over loopback:
  - the "Main Page" window appears;
  - an option and "Demo Selected Control" clicked on the desktop switch the web page's form;
  - a text posted from the browser shows in the desktop widget (read back through the
    clipboard with xclip);
  - a text typed on the desktop shows on the web page;
  - a message box answered on the desktop runs the site's reply handler, which goes home;
  - with a drop-down list held open, and with a menu held down, 20 page requests are each
    answered within 100 ms;
  - Escape leaves a form's window open;
  - a CR LF posted from the web shows as two lines in the desktop's text area, and two lines
    typed there reach the site's handler as CR LF;
  - with the probe host: a form destroyed by a desktop click's handler, with clicks still
    arriving at its window; ReadVal's box, which leaves the web served and closes itself; desktop
    typing that keeps an idle time-out from ending the program;
  - the X server killed: the site says so in one line and goes on serving.
Screenshots (xwd) of each step are left in the output directory.

  desktop_tour.py PATH/TO/FormcastSite OUTPUT_DIRECTORY PATH/TO/desktop_probe_host

Prints "N passed, N failed"; exits 1 on any failure.
"""

import os
import re
import struct
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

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


def get_page(port, page=PAGE):
    return exchange(port, f"GET {page} HTTP/1.1\r\nHost: x\r\n\r\n".encode())


def slowest_of_pages(port, count=20, page=PAGE):
    """Fetches the page `count` times; returns the longest answer time in seconds."""
    slowest = 0.0
    for _ in range(count):
        start = time.monotonic()
        answer = get_page(port, page)
        slowest = max(slowest, time.monotonic() - start)
        assert answer.startswith("HTTP/1.1 200"), answer[:80]
    return slowest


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

    def press(self, window, x, y):
        """Moves to the place and holds the mouse button down."""
        self.run("xdotool", "mousemove", "--window", window, str(x), str(y), "mousedown", "1")

    def release_at(self, window, x, y):
        self.run("xdotool", "mousemove", "--window", window, str(x), str(y), "mouseup", "1")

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
        if os.path.exists(path) and os.path.getsize(path) > 100:
            xwd_to_png(path, path[:-4] + ".png")
            os.remove(path)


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


def xwd_to_png(xwd_path, png_path):
    """Writes the 24-bit TrueColor xwd dump (as Xvfb gives) as a PNG file."""
    with open(xwd_path, "rb") as dump:
        data = dump.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    colors = fields[19]
    pixels = data[header_size + colors * 12:]
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        rgb = bytearray(width * 3)
        # Least significant byte first: blue, green, red.
        order = (2, 1, 0) if byte_order == 0 else (step - 3, step - 2, step - 1)
        for channel, at in enumerate(order):
            rgb[channel::3] = line[at::step]
        rows.append(b"\0" + bytes(rgb))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(png_path, "wb") as png:
        png.write(b"\x89PNG\r\n\x1a\n" +
                  chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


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

    def go_to(self, option, form, title):
        self.click_control("Main Page", f"WSFrm1.OPTIONBUTTON.Option1.option={option}")
        time.sleep(0.3)
        self.click_control("Main Page", "WSFrm1.COMMANDBUTTON.Command1.click")
        self.wait_for_form(form)
        window = eventually(lambda: self.desktop.window(title))
        assert window, f"no {title!r} window"
        time.sleep(0.3)
        return window

    def open_drop_down_leaves_the_web_served(self):
        title = "TextBoxes, ComboBoxes, Labels and Frames"
        window = self.go_to("Text Boxes", "TextBxExample", title)
        # The list's button at the right end of Combo1 (the frame at 20, 70 and the box at 200,
        # 110 in it, 300 pixels wide, all as the desktop draws them).
        self.desktop.click(window, 414, 148)
        time.sleep(0.5)
        self.desktop.screenshot("drop-down-open")
        slowest = slowest_of_pages(self.port)
        self.desktop.keys("Escape")
        assert slowest < 0.1, f"a page took {slowest * 1000:.0f} ms with the list open"

    def held_menu_leaves_the_web_served(self):
        self.click_control("TextBoxes, ComboBoxes, Labels and Frames",
                           "TextBxExample.COMMANDBUTTON.TxtBxExampleFrm.click")
        self.wait_for_form("WSFrm1")
        window = self.go_to("Menus", "MenusExample1", "Menus Example Form")
        self.desktop.press(window, 40, 12)
        time.sleep(0.5)
        self.desktop.screenshot("menu-held")
        try:
            slowest = slowest_of_pages(self.port)
        finally:
            # Let go away from every item: nothing is chosen.
            self.desktop.release_at(window, 400, 300)
        assert slowest < 0.1, f"a page took {slowest * 1000:.0f} ms with the menu held"
        assert form_of(get_page(self.port)) == "MenusExample1"

    def escape_leaves_the_window_open(self):
        window = self.desktop.window("Menus Example Form")
        assert window, "no Menus Example Form window"
        # An empty place of the window, below its menu bars.
        self.desktop.click(window, 600, 70)
        self.desktop.keys("Escape")
        time.sleep(0.5)
        assert self.desktop.window("Menus Example Form"), "Escape closed the window"

    def line_ends_are_alike_on_both_faces(self):
        # "Main Menu" is on the second row of menu bars: the items do not fit in one.
        self.desktop.click(self.desktop.window("Menus Example Form"), 200, 36)
        self.wait_for_form("WSFrm1")
        title = "Text Area Example Form"
        window = self.go_to("Text Area", "TextAreaFrm1", title)
        post_page(self.port, {"TextAreaFrm1.TEXTBOX.Text1.text": "one\r\ntwo"})

        def widget_text():
            self.click_control(title, "TextAreaFrm1.TEXTBOX.Text1.text")
            self.desktop.keys("ctrl+a", "ctrl+c")
            return self.desktop.clipboard() == "one\ntwo"

        assert eventually(widget_text), f"the desktop text area holds {self.desktop.clipboard()!r}"
        self.desktop.keys("ctrl+a", "BackSpace")
        self.desktop.type("alpha")
        self.desktop.keys("Return")
        self.desktop.type("beta")
        self.click_control(title, "TextAreaFrm1.COMMANDBUTTON.Command2.click")
        assert eventually(lambda: "alpha<br>" in get_page(self.port)), \
            "the typed lines did not reach the page as lines"
        self.desktop.screenshot("text-area")
        self.click_control(title, "TextAreaFrm1.COMMANDBUTTON.Command1.click")
        self.wait_for_form("WSFrm1")
        assert window


class Probe:
    """The probe host on the same display, started for one step."""

    def __init__(self, program, desktop, idle_seconds):
        self.port = free_port()
        self.desktop = desktop
        self.process = subprocess.Popen([program, str(self.port), str(idle_seconds)],
                                        env=desktop.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.process.stdout.readline()

    def windows(self):
        """The ids of the windows Probe and Doomed, side by side: without a window manager both
        open at the screen's corner."""
        probe = eventually(lambda: self.desktop.window("Probe"))
        doomed = eventually(lambda: self.desktop.window("Doomed"))
        assert probe and doomed, "the probe's windows did not appear"
        self.desktop.run("xdotool", "windowmove", doomed, "600", "0")
        time.sleep(0.3)
        return probe, doomed

    def page(self):
        return get_page(self.port, "/FMC1probe")

    def finish(self):
        """Ends the host; returns what it wrote on standard error."""
        if self.process.poll() is None:
            self.process.terminate()
        return self.process.communicate(timeout=20)[1]


def destroyed_form_leaves_no_widget_behind(program, desktop):
    probe = Probe(program, desktop, 300)
    try:
        probe_window, doomed = probe.windows()
        desktop.click(probe_window, 60, 35)
        # Clicks keep arriving at the gone form's window while its destroyer waits in pause.
        for _ in range(10):
            desktop.run("xdotool", "mousemove", "--window", doomed, "100", "60", "click", "1",
                        check=False)
            time.sleep(0.05)
        assert eventually(lambda: desktop.window("Doomed") is None), "the window stayed"
        assert probe.page().startswith("HTTP/1.1 200")
        assert probe.process.poll() is None, "the probe host ended"
    finally:
        errors = probe.finish()
    assert "AddressSanitizer" not in errors and "runtime error" not in errors, errors


def read_val_box_leaves_the_web_served(program, desktop):
    probe = Probe(program, desktop, 300)
    try:
        window = probe.windows()[0]
        desktop.click(window, 60, 75)
        assert eventually(lambda: desktop.window("Formlet")), "no box"
        desktop.screenshot("read-val-box")
        slowest = slowest_of_pages(probe.port, page="/FMC1probe")
        assert slowest < 0.1, f"a page took {slowest * 1000:.0f} ms with the box up"
        assert eventually(lambda: desktop.window("Formlet") is None, 5), "the box stayed"
        assert eventually(lambda: ">empty<" in probe.page()), "ReadVal did not return empty"
    finally:
        probe.finish()


def desktop_typing_is_activity(program, desktop):
    probe = Probe(program, desktop, 3)
    try:
        window = probe.windows()[0]
        for _ in range(12):
            desktop.click(window, 100, 150)
            desktop.type("x")
            time.sleep(0.5)
        assert probe.process.poll() is None, "the idle time-out ended a program in use"
        end = time.monotonic() + 10
        while probe.process.poll() is None and time.monotonic() < end:
            time.sleep(0.2)
        assert probe.process.poll() is not None, "the unused program did not end"
    finally:
        probe.finish()


def main():
    site, output, probe_host = sys.argv[1], sys.argv[2], sys.argv[3]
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
        tour.step("with a drop-down list open the web is served",
                  tour.open_drop_down_leaves_the_web_served)
        tour.step("with a menu held down the web is served", tour.held_menu_leaves_the_web_served)
        tour.step("Escape leaves a form's window open", tour.escape_leaves_the_window_open)
        tour.step("line ends are alike on both faces", tour.line_ends_are_alike_on_both_faces)
        tour.step("a form destroyed from a desktop click leaves no widget behind",
                  lambda: destroyed_form_leaves_no_widget_behind(probe_host, desktop))
        tour.step("ReadVal's box leaves the web served and closes itself",
                  lambda: read_val_box_leaves_the_web_served(probe_host, desktop))
        tour.step("typing on the desktop counts against the idle time-out",
                  lambda: desktop_typing_is_activity(probe_host, desktop))
        if child.poll() is not None:
            print(f"FAILED: the site ended with code {child.returncode}")
            tour.failed += 1

        def display_lost_leaves_the_web_served():
            assert child.poll() is None, f"the site ended with code {child.returncode}"
            xvfb.terminate()
            xvfb.wait(timeout=10)
            time.sleep(1)
            assert child.poll() is None, f"the site ended with code {child.returncode}"
            assert form_of(get_page(port)) == "WSFrm1"
            post_page(port, {"WSFrm1.OPTIONBUTTON.Option1.option": "Labels"})
            post_page(port, {"WSFrm1.COMMANDBUTTON.Command1.click": "Demo Selected Control"})
            assert form_of(get_page(port)) == "LabelExampleForm", "the tour did not go on"
            child.terminate()
            errors = child.communicate(timeout=20)[1].decode()
            lost = [line for line in errors.splitlines() if "display" in line]
            assert lost == ["Formlet: the desktop face is closed: the connection to the display "
                            "was lost"], repr(errors)

        tour.step("the X server gone, the site says so once and goes on serving",
                  display_lost_leaves_the_web_served)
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
