#!/usr/bin/env python3
"""Makes the README's screenshot docs/desktop-and-browser.png from a build: FormcastSite with
the GUI flag 1 under Xvfb, its "Main Page" window captured beside the same page in headless
Chromium, under a line of title. Needs Xvfb, xdotool, xwd (tools/install-deps.sh installs them)
and Chromium at /usr/bin/chromium (or CHROMIUM).

    tools/make-readme-screenshot.py [PATH/TO/FormcastSite]    (build/site/FormcastSite)"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop_tour import SID, Desktop, eventually, free_port, start_site  # noqa: E402

OUT = os.path.join(ROOT, "docs", "desktop-and-browser.png")
TITLE = "The main form as a desktop window (FLTK, left) and the same form in Chromium (right)"
BROWSER_SIZE = (1000, 610)


def chromium(address, png_path, width, height):
    subprocess.run([os.environ.get("CHROMIUM", "/usr/bin/chromium"), "--headless",
                    "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                    f"--screenshot={png_path}", f"--window-size={width},{height}", address],
                   check=True, capture_output=True, timeout=60)


def main():
    site = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "site",
                                                              "FormcastSite")
    work = tempfile.mkdtemp(prefix="formlet-screenshot-")
    shutil.copy2(site, work)
    shutil.copytree(os.path.join(os.path.dirname(os.path.abspath(site)), "pages"),
                    os.path.join(work, "pages"), ignore=shutil.ignore_patterns("FMC1*", "fmc1*"))
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    child = None
    try:
        with os.fdopen(read_end) as displays:
            desktop = Desktop(":" + displays.readline().strip(), work)
        port = free_port()
        child = start_site(os.path.join(work, os.path.basename(site)), desktop, port)
        window = eventually(lambda: desktop.window("Main Page"))
        if not window:
            sys.exit("the Main Page window did not appear")
        time.sleep(1)
        shot = desktop.capture(window)
        desktop_png = os.path.join(work, "desktop.png")
        shot.write_png(desktop_png)
        browser_png = os.path.join(work, "browser.png")
        chromium(f"http://127.0.0.1:{port}/FMC1{SID}", browser_png, *BROWSER_SIZE)
        width = shot.width + BROWSER_SIZE[0]
        height = 30 + max(shot.height, BROWSER_SIZE[1])
        composed = os.path.join(work, "composed.html")
        with open(composed, "w") as page:
            page.write(
                "<!DOCTYPE html><body style='margin:0;background:#fff;font:16px sans-serif'>"
                f"<div style='height:30px;line-height:30px;text-align:center'>{TITLE}</div>"
                "<div style='display:flex;align-items:flex-start'>"
                f"<img src='desktop.png' style='border-right:1px solid #888'>"
                f"<img src='browser.png'></div></body>")
        chromium("file://" + composed, OUT, width + 1, height)
        print(f"wrote {os.path.normpath(OUT)} ({width + 1} x {height})")
    finally:
        if child and child.poll() is None:
            child.terminate()
            child.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
