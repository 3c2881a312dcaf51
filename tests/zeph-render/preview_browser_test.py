#!/usr/bin/env python3
"""The preview page in a real browser (headless Chromium through chromium-driver): the page is
opened from the address zeph-render prints, its picture is read at two times, the graph file is
edited and the new colour seen, a broken graph shows its error with its place while the last
good picture stays, and a screenshot is taken for docs/zeph-render.md.

    preview_browser_test.py ZEPH_RENDER SCRATCH_FOLDER SCREENSHOT_PNG [LAUNCHER...]

With a launcher (wine), the tool is started through it: the Windows build's zeph-render.exe
under Wine, serving the Linux browser on 127.0.0.1. It is stopped by SIGINT, as Ctrl+C stops it
(Wine passes SIGINT to the program's Ctrl+C handler).
"""
import json
import math
import os
import re
import shutil
import signal
import subprocess
import struct
import sys
import tempfile
import time
import wave

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def graph_text(green, broken=False, spares=0):
    """A title over a background whose red goes from 0 at 0 s to 200 at 2 s; 2 s long. At
    960 x 540 the page asks for every second pixel while the cursor is dragged. `spares` more
    nodes make a node list as long as a timeline's, longer than the window."""
    nodes = {
        "background": {"type": "VOColor", "width": 960, "height": 540,
                       "red": {"keyframes": [[0, 0], [2, 200]]}, "green": green, "blue": 90},
        "title": {"type": "VOText", "text": "Live preview", "font-path": FONT, "font-size": 90,
                  "width": 960, "height": 540, "red": 255, "green": 255, "blue": 255},
        "card": {"type": "VOParallelCombination", "input": ["background", "title"]},
        "shown": {"type": "VORepeaterFilter", "input": "card", "duration": 2},
    }
    for k in range(spares):
        nodes["spare %d" % k] = {"type": "VOColor", "width": 8, "height": 8}
    text = json.dumps({"nodes": nodes, "output": "shown", "audio": [{"path": "tone.wav"}]},
                      indent=2)
    if broken:
        # An unknown parameter on line 5 or so: the page must give its line and column.
        text = text.replace('"blue": 90', '"blue": 90,\n      "bleu": 1')
    return text


# Three scenes, at 0-2, 1-4 and 4-6 s (a dissolve between the first two), 6 s at 10 frames/s.
TIMELINE = json.dumps({"canvas": {"width": 96, "height": 54, "fps": 10}, "timeline": [
    {"duration": 2, "layers": [{"type": "VOColor", "color": "#FF0000"}]},
    {"transition": "dissolve", "duration": 1},
    {"duration": 3, "layers": [{"type": "VOColor", "color": "#00FF00"}]},
    {"duration": 2, "layers": [{"type": "VOColor", "color": "#0000FF"}]}]})


def write_tone(path):
    """Two seconds of a 440 Hz tone, the graph's sound."""
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(48000)
        samples = (int(8000 * math.sin(2 * math.pi * 440 * n / 48000)) for n in range(96000))
        out.writeframes(b"".join(struct.pack("<hh", v, v) for v in samples))


def write_graph(path, text):
    # Written beside and renamed into place, as editors save: the preview never reads half a file.
    with open(path + ".new", "w") as out:
        out.write(text)
    os.replace(path + ".new", path)


STARTED = time.monotonic()
WAITS = []  # (what, seconds since the start), printed at the end


def check(condition, detail="check failed"):
    """A check that holds under python3 -O too, which drops assert statements."""
    if not condition:
        raise AssertionError(detail)


def wait_for(what, condition, timeout=10.0):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            WAITS.append((what, time.monotonic() - STARTED))
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--window-size=1280,720",
                 "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(driver), options=options)


def main():
    tool, scratch, screenshot = sys.argv[1:4]
    launcher = sys.argv[4:]
    os.makedirs(scratch, exist_ok=True)
    folder = tempfile.mkdtemp(dir=scratch)
    graph = os.path.join(folder, "title.json")
    write_tone(os.path.join(folder, "tone.wav"))
    write_graph(graph, graph_text(green=40))
    out = open(os.path.join(folder, "stdout"), "w+")
    err = open(os.path.join(folder, "stderr"), "w+")
    # Run beside the graph, which it names as a user would: the page shows "title.json".
    command = launcher + [os.path.abspath(tool), "title.json", "--preview", "-j", "2"]
    server = subprocess.Popen(command, stdout=out, stderr=err, cwd=folder)
    browser = None
    try:
        def address():
            out.seek(0)
            found = re.search(r"http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{32}", out.read())
            return found.group(0) if found else None
        url = wait_for("the printed address", address)
        browser = start_browser(os.path.join(folder, "profile"))
        browser.get(url)
        picture = browser.find_element(By.ID, "picture")

        def shown(frame, load):
            return (picture.get_attribute("data-frame") == str(frame) and
                    picture.get_attribute("data-step") == "1" and
                    picture.get_attribute("data-load") == str(load))

        def pixel(x, y):
            return browser.execute_script(
                "return Array.from(document.getElementById('picture').getContext('2d')"
                ".getImageData(arguments[0], arguments[1], 1, 1).data);", x, y)

        # The node's frames as a 2 s video file has them at the graph's 25 frames a second:
        # 0 to 49. Two times: frame 0 (t = 0 s, red 0) and, after End, frame 49 (t = 1.96 s,
        # red 196), timed by the server.
        wait_for("frame 0", lambda: shown(0, 1))
        check(pixel(4, 4) == [0, 40, 90, 255], pixel(4, 4))
        where = browser.find_element(By.ID, "where").text
        check(where.startswith("frame 0 (0–49)"), where)
        check(browser.find_element(By.ID, "rate").text == "25 frames/s")
        body = browser.find_element(By.TAG_NAME, "body")
        body.send_keys(Keys.END)
        wait_for("frame 49", lambda: shown(49, 1))
        check(picture.get_attribute("data-t") == "1.96", picture.get_attribute("data-t"))
        check(pixel(4, 4) == [196, 40, 90, 255], pixel(4, 4))
        # Shift+Left goes back a second: frame 24, t = 0.96 s, red 96.
        body.send_keys(Keys.SHIFT, Keys.ARROW_LEFT)
        wait_for("frame 24", lambda: shown(24, 1))
        check(pixel(4, 4) == [96, 40, 90, 255], pixel(4, 4))

        # Dragging: quick frames of every second pixel, sharpened when the cursor stops.
        browser.execute_script(
            "const t = document.getElementById('timeline'); t.value = '10';"
            "t.dispatchEvent(new Event('input'));")
        wait_for("a quick frame", lambda: picture.get_attribute("data-frame") == "10" and
                 picture.get_attribute("data-step") == "2")
        browser.execute_script("document.getElementById('timeline')"
                               ".dispatchEvent(new Event('change'));")
        wait_for("the sharp frame", lambda: shown(10, 1))
        check(pixel(4, 4) == [40, 40, 90, 255], pixel(4, 4))

        # Playing: the frames go by with the graph's sound, with the rate reached; space pauses.
        body.send_keys(" ")
        wait_for("the sound's first piece", lambda: int(
            browser.find_element(By.ID, "play").get_attribute("data-sound-pieces") or 0) >= 1)
        wait_for("frames played", lambda: int(picture.get_attribute("data-frame")) > 20)
        rate = wait_for("the rate reached", lambda: re.search(
            r"(\d+) of 25 frames/s", browser.find_element(By.ID, "rate").text))
        body.send_keys(" ")
        wait_for("the pause", lambda: browser.find_element(By.ID, "play").text == "Play")
        played_rate = rate.group(1)

        # Another node: the title alone, transparent around its letters.
        browser.find_element(By.CSS_SELECTOR, '#nodes li[data-node="title"]').click()
        wait_for("the title node", lambda: picture.get_attribute("data-node") == "title" and
                 picture.get_attribute("data-step") == "1")
        check(pixel(4, 4) == [0, 0, 0, 0], pixel(4, 4))
        browser.find_element(By.CSS_SELECTOR, '#nodes li[data-node="shown"]').click()
        body.send_keys(Keys.HOME)
        body.send_keys(Keys.ARROW_RIGHT)
        wait_for("frame 1", lambda: shown(1, 1))
        body.send_keys(Keys.SHIFT, Keys.ARROW_RIGHT)
        body.send_keys(Keys.ARROW_LEFT)
        wait_for("frame 25 again", lambda: shown(25, 1) and
                 picture.get_attribute("data-node") == "shown")
        check(pixel(4, 4) == [100, 40, 90, 255], pixel(4, 4))

        # The graph file edited: the same frame comes with the new green within a second or so.
        edited = time.monotonic()
        write_graph(graph, graph_text(green=160, spares=40))
        wait_for("the edited graph's frame", lambda: shown(25, 2))
        reload_seconds = time.monotonic() - edited
        check(pixel(4, 4) == [100, 160, 90, 255], pixel(4, 4))

        # A broken graph: its error with file, line and column; the last good picture stays.
        write_graph(graph, graph_text(green=250, broken=True, spares=40))
        error = wait_for("the error shown", lambda: [
            e.text for e in browser.find_elements(By.CSS_SELECTOR, "#messages li.error")])
        check(re.search(r"title\.json:\d+:\d+", error[0]), error)
        check("bleu" in error[0], error)
        # Where it is seen: above the node list, inside the window.
        seen = browser.execute_script(
            "const e = document.querySelector('#messages li.error').getBoundingClientRect();"
            "const n = document.getElementById('nodes').getBoundingClientRect();"
            "return e.bottom <= window.innerHeight && e.bottom <= n.top;")
        check(seen, "the error is not shown above the node list")
        check("error" in browser.find_element(By.ID, "status").text)
        check(pixel(4, 4) == [100, 160, 90, 255], pixel(4, 4))

        # Mended again; the mouse over the picture shows the pixel's answer; then the screenshot.
        write_graph(graph, graph_text(green=40))
        wait_for("the mended graph's frame", lambda: shown(25, 4))
        ActionChains(browser).move_to_element_with_offset(picture, 0, 0).perform()
        probe = wait_for("the pixel answer", lambda: re.search(
            r"x (\d+), y (\d+) at .*: red (\d+), green (\d+), blue (\d+), alpha (\d+)",
            browser.find_element(By.ID, "pixel").text))
        x, y, *rgba = [int(v) for v in probe.groups()]
        check(abs(x - 480) <= 2 and abs(y - 270) <= 2, probe.group(0))  # the middle
        check(rgba == pixel(x, y), (probe.group(0), pixel(x, y)))
        os.makedirs(os.path.dirname(os.path.abspath(screenshot)), exist_ok=True)
        check(browser.save_screenshot(screenshot))

        # A timeline: its scenes over the frames they show on, at its own rate, 10 frames/s.
        write_graph(graph, TIMELINE)
        scenes = wait_for("the scenes", lambda: browser.find_elements(
            By.CSS_SELECTOR, "#scenes span"))
        check([(e.get_attribute("data-first"), e.get_attribute("data-last")) for e in scenes] ==
              [("0", "19"), ("10", "39"), ("40", "59")])
        check(browser.find_element(By.ID, "rate").text == "10 frames/s")
        bar = browser.find_element(By.ID, "scenes").rect
        check(abs(scenes[1].rect["x"] - bar["x"] - bar["width"] * 10 / 59) < 2,
              (scenes[1].rect, bar))
        scenes[2].click()
        wait_for("the third scene's first frame", lambda: shown(40, 5))
        body.send_keys(Keys.ARROW_RIGHT)
        wait_for("the frame after", lambda: shown(41, 5))
        check(pixel(4, 4) == [0, 0, 255, 255], pixel(4, 4))
        print("preview page: frames at three times, quick frames while dragging, played at %s "
              "of 25 frames/s, another node, reload in %.2f s, error shown, screenshot %s"
              % (played_rate, reload_seconds, screenshot))
        print("  " + ", ".join("%s %.1f s" % wait for wait in WAITS))
    finally:
        if browser is not None:
            browser.quit()
        server.send_signal(signal.SIGINT)
        status = server.wait(timeout=10)
        err.seek(0)
        log = err.read()
        if status != 0:
            print(log, file=sys.stderr)
        shutil.rmtree(folder, ignore_errors=True)
    check(status == 0, "zeph-render --preview ended with %d" % status)


if __name__ == "__main__":
    main()
