#!/usr/bin/env python3
"""The demonstration site's desktop face under a real X server (Xvfb).

Starts Xvfb. Shows every form of FormcastSite (a fresh site for each) and checks that no control
of its page lies beyond its window or, starting in a frame, beyond that frame: the desktop
places controls exactly as the page does. Then starts FormcastSite with the GUI flag 1 and
drives the desktop windows with xdotool while reading and posting the web pages of the same
session over loopback:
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
  - the grid's columns are as wide as their text (read from the window's pixels);
  - with the probe host: a form destroyed by a desktop click's handler, with clicks still
    arriving at its window; ReadVal's box, which leaves the web served and closes itself; desktop
    typing that keeps an idle time-out from ending the program; a control's rectangle,
    visibility and MaxLength followed after a handler sets them; a window built anew (a control
    added, a text box made a text area) kept where it was moved; a web browser view's relative
    picture shown and its link followed;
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
SPAN = re.compile(r'<SPAN STYLE="position:absolute;top:([\d.]+)px;left:([\d.]+)px;'
                  r'width:([\d.]+)px(?:;height:(\d+))?[^"]*">(.*?)</SPAN>', re.S)
PICTURE = re.compile(r'<IMG [^>]*width="(\d+)" height="(\d+)"')
# A frame's caption band or body.
FRAME_BOX = re.compile(r"<DIV ID=\"divname\" STYLE=\"[^\"]*left:(\d+)px; top:(\d+)px; "
                        r"width:(\d+)px; height:(\d+)px;")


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

    def capture(self, window=None):
        """The pixels of the screen, or of the window; None when the X server gave none."""
        path = os.path.join(self.shots, "capture.xwd")
        where = ["-id", window] if window else ["-root"]
        self.run("xwd", *where, "-silent", "-out", path, check=False)
        try:
            return Shot(*read_xwd(path)) if os.path.getsize(path) > 100 else None
        except OSError:
            return None
        finally:
            if os.path.exists(path):
                os.remove(path)

    def screenshot(self, name, window=None):
        """Writes the screen, or the window, as the next numbered PNG file; returns its Shot."""
        self.shot_count += 1
        shot = self.capture(window)
        if shot:
            shot.write_png(os.path.join(self.shots, f"{self.shot_count:02d}-{name}.png"))
        return shot

    def geometry(self, window):
        """The window's place and size on the screen: (x, y, width, height)."""
        shell = dict(line.split("=", 1) for line in
                     self.run("xdotool", "getwindowgeometry", "--shell", window).splitlines())
        return tuple(int(shell[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def placed_controls(page):
    """(names, box, content) of every control the page places. The names are the field the
    control posts (and name=value for an option), or else its text; the box (x, y, width,
    height) is where the desktop draws it, in pixels from the window's client area: the desktop
    places and sizes every control exactly as the page does, whose controls start 50 pixels
    below its top, and an image is as large as its picture. The footer, placed after the rows
    of controls, is none."""
    for top, left, width, height, content in SPAN.findall(page[:page.rfind("</TR>")]):
        name = re.search(r'name="([^"]+)"', content)
        value = re.search(r'value\s*=\s*"([^"]*)"', content)
        if name:
            names = {name[1], f"{name[1]}={value[1] if value else ''}"}
        else:
            names = {re.sub(r"<[^>]*>", "", content).strip()}
        box = [float(left), float(top) - 50, float(width), float(height or 16)]
        picture = PICTURE.search(content)
        if picture:
            box[2:] = float(picture[1]), float(picture[2])
        yield names, tuple(box), content


def control_box(page, field):
    """Where the control posting `field` (or else the one showing the text `field`) lies in its
    desktop window: (x, y, width, height)."""
    for names, box, _ in placed_controls(page):
        if field in names:
            return box
    raise AssertionError(f"the page has no control {field}")


def control_place(page, field):
    """A point of the control to click: a little right of its left end, halfway down."""
    x, y, w, h = control_box(page, field)
    return round(x + min(w / 2, 12)), round(y + h / 2)


def read_xwd(xwd_path):
    """The 24-bit TrueColor xwd dump (as Xvfb gives) as (width, height, rows of RGB bytes)."""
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
        rows.append(bytes(rgb))
    return width, height, rows


class Shot:
    """The pixels of a window or of the screen."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        return tuple(self.rows[y][3 * x:3 * x + 3])

    def find(self, color):
        """The box (x, y, width, height) of all pixels of exactly this colour, or None."""
        found = [(x, y) for y in range(self.height) for x in range(self.width)
                 if self.pixel(x, y) == color]
        if not found:
            return None
        xs, ys = [x for x, _ in found], [y for _, y in found]
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def write_png(self, png_path):
        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        image = zlib.compress(b"".join(b"\0" + row for row in self.rows), 6)
        with open(png_path, "wb") as png:
            png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", image) +
                      chunk(b"IEND", b""))


def dark(pixel):
    return max(pixel) < 110


def text_against_borders(shot, box, columns):
    """The first `columns` columns of the grid drawn in `box` (x, y, width, height), each as
    (its last pixel column that holds text, or None, and its right border). Borders are the
    pixel columns dark nearly all the way down; within a column, its horizontal lines (rows
    dark nearly all the way across) are left out before text is looked for."""
    x0, y0, w, h = (round(value) for value in box)
    xs = range(max(x0, 0), min(x0 + w, shot.width))
    ys = range(max(y0, 0), min(y0 + h, shot.height))
    darkness = [[dark(shot.pixel(x, y)) for x in xs] for y in ys]
    runs = []
    for i in range(len(xs)):
        if sum(row[i] for row in darkness) >= 0.8 * len(ys):
            if runs and runs[-1][1] == i - 1:
                runs[-1][1] = i
            else:
                runs.append([i, i])
    cells, left = [], 0
    for first, last in runs:
        if first > left + 1:
            width = first - left
            rows = [row[left:first] for row in darkness if sum(row[left:first]) < 0.8 * width]
            down = [sum(row[i] for row in rows) for i in range(first - left)]
            text = [i for i, count in enumerate(down) if 0 < count < 0.6 * len(rows)]
            cells.append((xs[left + text[-1]] if text else None, xs[first]))
        left = last + 1
    return cells[:columns]


def last_menu_item(shot, bar_height=25):
    """Where the last item of a window's menu bars is drawn: the middle of the last run of text
    on the lowest bar, the bars being the rows at the top not of the window's own colour (words
    are set apart by narrower gaps than items)."""
    background = shot.pixel(shot.width - 2, shot.height - 2)
    bars = 0
    while shot.pixel(shot.width // 2, bars * bar_height + 2) != background:
        bars += 1
    assert bars, "the window has no menu bar"
    top = (bars - 1) * bar_height
    inked = [x for x in range(4, shot.width - 4)
             if any(dark(shot.pixel(x, y)) for y in range(top + 4, top + bar_height - 4))]
    start = inked[-1]
    for x in reversed(inked):
        if start - x > 10:
            break
        start = x
    return (start + inked[-1]) // 2, top + bar_height // 2


def frame_boxes(page):
    """Every frame's box as the page draws it: its caption band of 20 pixels and its body
    below, each with a border of one pixel (the page writes the band, then the body)."""
    boxes = FRAME_BOX.findall(page)
    return [(float(left), float(top) - 50, float(width) + 2, 20 + float(body[3]) + 2)
            for (left, top, width, _), body in zip(boxes[0::2], boxes[1::2])]


def sanitizer_report(errors):
    return "Sanitizer" in errors or "runtime error" in errors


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
        # The list's button at the right end of Combo1: the desktop's box is as wide as the
        # control, whose text field the page draws half as wide.
        x, y, w, _ = control_box(get_page(self.port), "TextBxExample.COMBOBOX.Combo1.text")
        self.desktop.click(window, round(x + 2 * w - 8), round(y + 8))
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
        self.desktop.click(window, 100, 70)
        self.desktop.keys("Escape")
        time.sleep(0.5)
        assert self.desktop.window("Menus Example Form"), "Escape closed the window"

    def line_ends_are_alike_on_both_faces(self):
        # "Main Menu" is the last item of the menu bars.
        window = self.desktop.window("Menus Example Form")
        self.desktop.click(window, *last_menu_item(self.desktop.capture(window)))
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


    def grid_columns_fit_their_text(self):
        window = self.go_to("HFlexGrid", "HFgridFrm1", "Form1")
        page = get_page(self.port)
        grid = next(box for _, box, content in placed_controls(page)
                    if content.lower().startswith("<table"))
        try:
            columns = text_against_borders(self.desktop.screenshot("grid", window), grid, 4)
            assert len(columns) == 4 and None not in (text for text, _ in columns), \
                f"the grid's four columns are not found: {columns}"
            assert all(border - text >= 3 for text, border in columns), \
                f"a column's text runs into its border (last text pixel, border): {columns}"
        finally:
            self.click_control("Form1", "HFgridFrm1.COMMANDBUTTON.Command2.click")
            self.wait_for_form("WSFrm1")


# Every form of the site: its window's title, and the option of the main page that reaches it
# through "Demo Selected Control", or the main page's button that does.
FORMS = [
    ("WSFrm1", "Main Page", None),
    ("OptionBoxDemoFrm1", "Fast Freddies Milkshake Factory", "Option Buttons"),
    ("TextBxExample", "TextBoxes, ComboBoxes, Labels and Frames", "Text Boxes"),
    ("LabelExampleForm", "Label Examples:", "Labels"),
    ("PbForm1", "Progress Bar & Image Demo", "Progress Bar"),
    ("WebLinks1", "Web Links, Command Buttons, Form Redirection", "Web Links"),
    ("ImageDemo", "Image Form Demo", "Images"),
    ("Win32TestForm", "Win32 Control - XML Test Form", "Win32 Controls w/o GUI"),
    ("MenusExample1", "Menus Example Form", "Menus"),
    ("MsgBoxForm", "MsgBox Form", "MsgBox"),
    ("TextAreaFrm1", "Text Area Example Form", "Text Area"),
    ("HFgridFrm1", "Form1", "HFlexGrid"),
    ("IncludePageForm", "Sample Include Page Form", "Includes Page"),
    ("Download1", "Download Form", "WSFrm1.COMMANDBUTTON.Command2.click"),
]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def start_serving(start):
    """Runs start(port) on a free port until the program it starts accepts connections there,
    and returns the program and the port. A port found free may be taken by another test's
    program before this one listens on it: the program is then ended and tried on another."""
    for _ in range(5):
        port = free_port()
        child = start(port)
        if eventually(lambda: child.poll() is None and accepts(port), 10):
            return child, port
        child.kill()
        child.wait()
    raise AssertionError("the program did not come to serve on any of five free ports")


def start_site(program, desktop):
    """The site with the GUI flag 1, once it serves, and its port."""
    def start(port):
        child = subprocess.Popen(
            [program, f"{port}:1:{SID}:default.asp"],
            env=dict(desktop.env, FORMCAST_NO_BROWSER="1", FORMCAST_IDLE_SECONDS="300"),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        child.stdout.readline()
        return child
    return start_serving(start)


def cut_off(page, width, height):
    """What of the page's controls the desktop would cut off: a box beyond the window's
    `width` and `height`, or one whose corner lies in a frame but that reaches beyond it."""
    found = []
    frames = frame_boxes(page)
    for names, (x, y, w, h), _ in placed_controls(page):
        name = min(names)
        if ".MENU." in name:
            continue  # the desktop shows menus in its menu bars
        if x < 0 or y < 0 or x + w > width or y + h > height:
            found.append(f"{name} beyond the window")
        for fx, fy, fw, fh in frames:
            inside = fx <= x < fx + fw and fy <= y < fy + fh
            if inside and (x + w > fx + fw or y + h > fy + fh):
                found.append(f"{name} beyond its frame")
    return found


def every_form_shows_whole(program, desktop):
    problems = []
    for form, title, way in FORMS:
        site, port = start_site(program, desktop)
        try:
            if way and way.startswith("WSFrm1."):
                post_page(port, {way: "x"})
            elif way:
                post_page(port, {"WSFrm1.OPTIONBUTTON.Option1.option": way})
                post_page(port, {"WSFrm1.COMMANDBUTTON.Command1.click": "Demo Selected Control"})
            page = get_page(port)
            assert form_of(page) == form, f"the site shows {form_of(page)}, not {form}"
            window = eventually(lambda: desktop.window(title))
            assert window, f"no {title!r} window"
            time.sleep(0.5)
            desktop.screenshot(f"form-{form}", window)
            problems += [f"{form}: {found}"
                         for found in cut_off(page, *desktop.geometry(window)[2:])]
        finally:
            site.terminate()
            site.wait(timeout=10)
        eventually(lambda: desktop.window(title) is None and desktop.window("Main Page") is None,
                   5)
    assert not problems, problems


class Probe:
    """The probe host on the same display, started for one step."""

    def __init__(self, program, desktop, idle_seconds, env=None):
        self.desktop = desktop

        def start(port):
            child = subprocess.Popen([program, str(port), str(idle_seconds)],
                                     env=env or desktop.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
            child.stdout.readline()
            return child
        self.process, self.port = start_serving(start)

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

    def click(self, window, field):
        """Clicks the control of the form Probe that posts `field` (or the label so captioned)."""
        self.desktop.click(window, *control_place(self.page(), field))

    def typed_shows(self, window, box, shown, *typing):
        """Clicks the text box `box` of the form Probe, types the texts (a list: keys to press)
        and tells whether the page then shows `shown` right after the box's id."""
        self.click(window, f"Probe.TEXTBOX.{box}.text")
        for text in typing:
            if isinstance(text, list):
                self.desktop.keys(*text)
            else:
                self.desktop.type(text)
        return eventually(lambda: f'id="Probe.TEXTBOX.{box}.text"{shown}' in self.page(), 5)

    def finish(self):
        """Ends the host; fails when a sanitizer reported a fault (in the sanitizer build)."""
        if self.process.poll() is None:
            self.process.terminate()
        errors = self.process.communicate(timeout=20)[1]
        assert not sanitizer_report(errors), errors


def destroyed_form_leaves_no_widget_behind(program, desktop):
    probe = Probe(program, desktop, 300)
    try:
        probe_window, doomed = probe.windows()
        probe.click(probe_window, "Probe.COMMANDBUTTON.Destroy1.click")
        # Clicks keep arriving at the gone form's window while its destroyer waits in pause.
        for _ in range(10):
            desktop.run("xdotool", "mousemove", "--window", doomed, "100", "60", "click", "1",
                        check=False)
            time.sleep(0.05)
        assert eventually(lambda: desktop.window("Doomed") is None), "the window stayed"
        assert probe.page().startswith("HTTP/1.1 200")
        assert probe.process.poll() is None, "the probe host ended"
    finally:
        probe.finish()


def read_val_box_leaves_the_web_served(program, desktop):
    probe = Probe(program, desktop, 300)
    try:
        window = probe.windows()[0]
        probe.click(window, "Probe.COMMANDBUTTON.Ask1.click")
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
            probe.click(window, "Probe.TEXTBOX.Text1.text")
            desktop.type("x")
            time.sleep(0.5)
        assert probe.process.poll() is None, "the idle time-out ended a program in use"
        end = time.monotonic() + 10
        while probe.process.poll() is None and time.monotonic() < end:
            time.sleep(0.2)
        assert probe.process.poll() is not None, "the unused program did not end"
    finally:
        probe.finish()


RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 200, 0)


def centre(box):
    x, y, w, h = box
    return round(x + w / 2), round(y + h / 2)


def widgets_follow_their_setters(program, desktop):
    probe = Probe(program, desktop, 300)
    try:
        window = probe.windows()[0]
        page = probe.page()
        red, blue = control_box(page, "red"), control_box(page, "blue")
        shot = desktop.screenshot("probe-before-change", window)
        assert shot.pixel(*centre(red)) == RED and shot.pixel(*centre(blue)) == BLUE, \
            "the boxes are not where the page puts them"
        probe.click(window, "Probe.COMMANDBUTTON.Change1.click")
        moved = eventually(lambda: control_box(probe.page(), "red") != red)
        assert moved, "the click's handler did not run"
        moved_to = control_box(probe.page(), "red")

        def followed():
            shot = desktop.capture(window)
            return (shot.pixel(*centre(moved_to)) == RED and
                    shot.pixel(*centre(red)) != RED and shot.pixel(*centre(blue)) != BLUE)

        assert eventually(followed, 5), "the red box did not move or the blue one stayed"
        desktop.screenshot("probe-after-change", window)
        assert probe.typed_shows(window, "Limit1", ' value="abc"', "abcdefgh"), \
            "MaxLength 3 did not hold"
    finally:
        probe.finish()


def rebuilt_window_keeps_its_place(program, desktop):
    probe = Probe(program, desktop, 300)
    try:
        window = probe.windows()[0]
        desktop.run("xdotool", "windowmove", window, "150", "420")
        time.sleep(0.3)
        probe.click(window, "Probe.COMMANDBUTTON.Grow1.click")
        assert eventually(lambda: ">added<" in probe.page()), "the click's handler did not run"
        assert eventually(lambda: desktop.window("Probe") not in (None, window), 5), \
            "the window was not built anew"
        rebuilt = desktop.window("Probe")
        assert desktop.geometry(rebuilt)[:2] == (150, 420), \
            f"the window moved to {desktop.geometry(rebuilt)[:2]}"
        desktop.screenshot("probe-rebuilt", rebuilt)
        # The text box became a text area: Return starts a second line.
        assert probe.typed_shows(rebuilt, "Lines1", ">a\r\nb</TEXTAREA>", "a", ["Return"], "b"), \
            "the text area did not take two lines"
    finally:
        probe.finish()


def browser_view_shows_pictures_and_follows_links(program, desktop):
    # An xdg-open that notes the address it is asked to open.
    bin_dir = tempfile.mkdtemp(prefix="formlet-opener-")
    opened = os.path.join(bin_dir, "opened")
    opener = os.path.join(bin_dir, "xdg-open")
    with open(opener, "w") as script:
        script.write(f'#!/bin/sh\necho "$1" >> "{opened}"\n')
    os.chmod(opener, 0o755)
    env = dict(desktop.env, PATH=bin_dir + os.pathsep + desktop.env.get("PATH", ""))
    probe = Probe(program, desktop, 300, env)
    try:
        window = probe.windows()[0]
        picture = eventually(lambda: desktop.capture(window).find(GREEN), 5)
        desktop.screenshot("probe-browser-view", window)
        assert picture and picture[2:] == (40, 30), f"the picture is not shown whole: {picture}"
        desktop.click(window, *centre(picture))

        def opened_address():
            return os.path.exists(opened) and open(opened).read().strip()

        address = eventually(opened_address, 5)
        assert address == f"http://127.0.0.1:{probe.port}/next.html", repr(address)
    finally:
        probe.finish()
        shutil.rmtree(bin_dir, ignore_errors=True)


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
        program = os.path.join(work, os.path.basename(site))
        tour = Tour(None, desktop)
        tour.step("every form of the site shows whole on the desktop",
                  lambda: every_form_shows_whole(program, desktop))
        child, tour.port = start_site(program, desktop)
        children.append(child)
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
        tour.step("grid columns are as wide as their text", tour.grid_columns_fit_their_text)
        tour.step("a form destroyed from a desktop click leaves no widget behind",
                  lambda: destroyed_form_leaves_no_widget_behind(probe_host, desktop))
        tour.step("ReadVal's box leaves the web served and closes itself",
                  lambda: read_val_box_leaves_the_web_served(probe_host, desktop))
        tour.step("typing on the desktop counts against the idle time-out",
                  lambda: desktop_typing_is_activity(probe_host, desktop))
        tour.step("a widget follows its control's rectangle, visibility and MaxLength",
                  lambda: widgets_follow_their_setters(probe_host, desktop))
        tour.step("a window built anew for a new control or MultiLine keeps its place",
                  lambda: rebuilt_window_keeps_its_place(probe_host, desktop))
        tour.step("a web browser view shows relative pictures and follows links",
                  lambda: browser_view_shows_pictures_and_follows_links(probe_host, desktop))
        if child.poll() is not None:
            print(f"FAILED: the site ended with code {child.returncode}")
            tour.failed += 1

        def display_lost_leaves_the_web_served():
            assert child.poll() is None, f"the site ended with code {child.returncode}"
            xvfb.terminate()
            xvfb.wait(timeout=10)
            time.sleep(1)
            assert child.poll() is None, f"the site ended with code {child.returncode}"
            assert form_of(get_page(tour.port)) == "WSFrm1"
            post_page(tour.port, {"WSFrm1.OPTIONBUTTON.Option1.option": "Labels"})
            post_page(tour.port, {"WSFrm1.COMMANDBUTTON.Command1.click": "Demo Selected Control"})
            assert form_of(get_page(tour.port)) == "LabelExampleForm", "the tour did not go on"
            child.terminate()
            errors = child.communicate(timeout=20)[1].decode()
            assert not sanitizer_report(errors), errors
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
