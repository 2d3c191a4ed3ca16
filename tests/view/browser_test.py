#!/usr/bin/env python3
"""quorlex-view's reports in real browsers, and their size.

browser: opens reports in headless Chromium, driven through its DevTools protocol over a pipe,
and checks what a reader sees and does: the summary and its warnings, every trace line of the
worked example and a sample of a 1 MiB file against "debug.log" from quorlex on the same input,
the panes of input and output bytes in step with the list, the heat map, searches of the whole
file, links, copying rows as TSV, saving output, the keys and their list, and a window 1280 px
wide; then a row for each fault of the view's second pass (the layout of a packed executable at
1280 x 800 and 1024 x 768, the overlap mark, the marks over the heat colours, the status line,
hits with context, the output pane on lines that write nothing, ranges by mouse and keys, links,
the case of searches, the wording of notes, standard input, the position readout) and each new
panel (the token inspector's chain, the data inspector, the diff of two streams, the theme, the
rulers and the heat strip's readout), and screenshots of the packed executable (--screenshots).
Any error in a page's console fails it. Exits 77 (skipped) when no Chromium is found: set
QUORLEX_CHROMIUM or put chromium on PATH; with QUORLEX_REQUIRE_BROWSER set, a missing browser
fails instead.

firefox: opens the worked example's report in headless Firefox over its Marionette protocol and
checks its first rows and that the page met no script error; with --pack, the layout rows at
1280 and 1024 px, the overlap mark and the readout, and a few keys and clicks. Skipped (77) without Firefox: set
QUORLEX_FIREFOX or put firefox-esr or firefox on PATH.

sizes: the reports of 8 MiB inputs of every kind stay under 4 times the input plus 300 KB.

screenshot: the README's picture of a report, the browser test's screenshot of a packed
executable at 1280 x 800, taken in Chromium (no check).

Speed and memory are measured by bench/view_bench.py, never here.
"""

import argparse
import ast
import base64
import json
import math
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
ONE_MIB = 1 << 20
# Only a hung browser takes this long for one step.
HANG_SECONDS = 120

passed = 0
failed = 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
        print("ok    " + name)
    else:
        failed += 1
        print("FAIL  " + name + (": " + detail if detail else ""))
    return ok


def pseudo_random(size, seed):
    return random.Random(seed).randbytes(size)


def run(program, args, cwd):
    return subprocess.run([program] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)


def private_home(work):
    """An environment whose home, cache and configuration lie in work, so that a browser leaves
    nothing in the user's own."""
    home = tempfile.mkdtemp(dir=work, prefix="home-")
    env = dict(os.environ, HOME=home)
    for name in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
        env[name] = os.path.join(home, name.lower())
    return env


def trace_of(quorlex, compressed, work):
    """The lines of "debug.log" and the output that quorlex leaves for compressed."""
    cwd = tempfile.mkdtemp(dir=work)
    run(quorlex, [compressed, "out.bin"], cwd)
    with open(os.path.join(cwd, "debug.log"), "rb") as log:
        text = log.read().decode("latin-1")
    assert text.endswith("\r\n"), "debug.log does not end in CR LF"
    with open(os.path.join(cwd, "out.bin"), "rb") as out:
        output = out.read()
    return text[:-2].split("\r\n"), output


def report_of(view, compressed, work, name):
    """Runs quorlex-view on compressed, which must be in work, by its name alone."""
    report = os.path.join(work, name)
    result = run(view, [os.path.basename(compressed), name], work)
    check("quorlex-view writes the report of " + os.path.basename(compressed),
          result.returncode == 0 and not result.stdout and not result.stderr,
          "exit %d, %r" % (result.returncode, result.stderr))
    return report


def write_input(work, name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def expected_figures(lines, input_size, output):
    """The summary's figures as the trace tells them: counted, not decoded."""
    reference = re.compile(r"^\t[0-9A-F]{2} [0-9A-F]{2} \(len = ")
    groups = literals = references = 0
    consumed = 4
    cut = False
    for line in lines[1:]:
        if not line.startswith("\t"):
            groups += 1
            consumed += 1
        elif line == "\t### EOF":
            cut = True
        elif reference.match(line):
            references += 1
            consumed += 2
        else:
            literals += 1
            consumed += 1
    ending = "cut" if cut else ("clean" if consumed == input_size else "tail")
    return {
        "header": str(int(lines[0].split(" = ")[1], 16)),
        "input-size": str(input_size),
        "output-size": str(len(output)),
        "groups": str(groups),
        "literals": str(literals),
        "references": str(references),
        "ratio": "%.3f" % (len(output) / input_size),
        "ending": ending,
    }, input_size - consumed


class Browser:
    """Headless Chromium with its DevTools protocol on file descriptors 3 and 4."""

    def __init__(self, executable, work):
        self.profile = tempfile.mkdtemp(dir=work, prefix="profile-")
        to_browser, self._write = os.pipe()
        self._read, from_browser = os.pipe()

        def hand_over():
            # Duplicated first, so that neither end lands on the other's number.
            reader, writer = os.dup(to_browser), os.dup(from_browser)
            os.dup2(reader, 3)
            os.dup2(writer, 4)

        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--remote-debugging-pipe",
                 "--user-data-dir=" + self.profile, "--window-size=1400,900"]
        # Chromium's sandbox refuses to run as root.
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        self.process = subprocess.Popen([executable] + flags + ["about:blank"],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, preexec_fn=hand_over,
                                        close_fds=False, env=private_home(work))
        os.close(to_browser)
        os.close(from_browser)
        self._buffer = b""
        self._next_id = 0
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.page(domain + ".enable")
        self.resize(1400, 900)

    def _receive(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise TimeoutError("the browser did not answer")
            chunk = os.read(self._read, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=HANG_SECONDS):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._write, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._receive(deadline)
            if reply.get("id") == self._next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def wait_event(self, method, predicate, timeout=HANG_SECONDS):
        """The first event of method that predicate accepts, past or to come."""
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events:
                if event["method"] == method and predicate(event.get("params", {})):
                    return event
            self.events.append(self._receive(deadline))

    def page(self, method, params=None, timeout=HANG_SECONDS):
        return self.call(method, params, self.session, timeout)

    def eval(self, expression):
        result = self.page("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True, "userGesture": True})
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_for(self, expression, what):
        """Polls expression until it is true; only a hang takes HANG_SECONDS."""
        deadline = time.monotonic() + HANG_SECONDS
        while self.eval(expression) is not True:
            if time.monotonic() > deadline:
                raise TimeoutError(what)
            time.sleep(0.01)

    def open(self, path, fragment=""):
        """Loads the page and waits for its first render; returns the seconds that took."""
        start = time.monotonic()
        self.page("Page.navigate", {"url": "about:blank"})
        self.page("Page.navigate", {"url": "file://" + os.path.abspath(path) + fragment})
        self.wait_for("document.readyState === 'complete' && !!document.body && "
                      "document.body.dataset.ready === '1' && location.href.startsWith('file:')",
                      "the page did not render")
        return time.monotonic() - start

    def resize(self, width, height):
        """Sets the window's size and waits for the page to lay itself out anew."""
        # A page lays itself out again only when the size changes.
        before = self.eval("document.body && (innerWidth !== %d || innerHeight !== %d) &&"
                           " document.body.dataset.layout || null" % (width, height))
        self.page("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        if before is not None:
            self.wait_for("document.body.dataset.layout !== %s" % json.dumps(before),
                          "the page did not lay itself out after a resize")
        self.settle()

    def errors(self):
        found = []
        for event in self.events:
            method, params = event["method"], event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append(params["exceptionDetails"].get("text", "exception"))
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append(" ".join(str(a.get("value", a.get("description", "")))
                                      for a in params.get("args", [])))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                found.append(params["entry"].get("text", ""))
        return found

    def centre(self, selector):
        box = self.eval("(() => { const e = document.querySelector(%s); if (!e) return null;"
                        " e.scrollIntoView({block: 'nearest'}); const r = e.getBoundingClientRect();"
                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()"
                        % json.dumps(selector))
        if box is None:
            raise RuntimeError("nothing at " + selector)
        return box

    def click(self, selector, shift=False, at=None, count=1):
        """A real mouse click (count of them, a double click for 2) at the middle of the first
        element selector names, or at (x, y)."""
        x, y = at or self.centre(selector)
        for n in range(1, count + 1):
            for kind in ("mousePressed", "mouseReleased"):
                self.page("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                       "clickCount": n, "modifiers": 8 if shift else 0})
        self.settle()

    def move(self, x, y):
        self.page("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})
        self.settle()

    def wheel(self, selector, delta_y):
        """One wheel event over the middle of selector."""
        x, y = self.centre(selector)
        self.page("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": x, "y": y,
                                               "deltaX": 0, "deltaY": delta_y})
        self.settle()

    def key(self, key, code=None, text=None, shift=False, ctrl=False, alt=False):
        down = {"type": "keyDown", "key": key, "code": code or key,
                "modifiers": (8 if shift else 0) | (2 if ctrl else 0) | (1 if alt else 0)}
        if text:
            down["text"] = text
        self.page("Input.dispatchKeyEvent", down)
        self.page("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code or key})
        self.settle()

    def type_into(self, selector, value):
        """Focuses a box, replaces its text with value as typed, and presses Enter."""
        self.eval("document.querySelector(%s).focus(), document.querySelector(%s).select()"
                  % (json.dumps(selector), json.dumps(selector)))
        self.page("Input.insertText", {"text": value})
        self.key("Enter", "Enter", "\r")

    def find(self, form, value):
        """Types value into a search box and presses Enter, as a reader does."""
        self.type_into("#%s input" % form, value)

    def search(self, mode, query):
        self.eval("document.querySelector('#search select').value = %s" % json.dumps(mode))
        self.eval("document.querySelector('#search select').dispatchEvent(new Event('change'))")
        self.type_into("#search input", query)

    def settle(self):
        # Two frames: the one the page asks for, and the paint after it.
        self.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    def selected(self):
        return self.eval("quorlexView.selected()")

    def status(self):
        return self.eval("document.getElementById('status').textContent")

    def focused(self):
        return self.eval("document.activeElement && document.activeElement.id")

    def copied(self):
        """What a copy of the page now puts on the clipboard."""
        return self.eval("(() => { const data = new DataTransfer(); document.dispatchEvent("
                         "new ClipboardEvent('copy', {clipboardData: data, bubbles: true,"
                         " cancelable: true})); return data.getData('text/plain'); })()")

    def row_line(self, index):
        return self.eval("(() => { const r = document.querySelector('#list .row[data-i=\"%d\"]');"
                         " return r && r.style.display !== 'none' ? "
                         "r.querySelector('.c-line').textContent : null; })()" % index)

    def summary(self):
        return self.eval("Object.fromEntries([...document.querySelectorAll('#summary dd')]"
                         ".map(d => [d.dataset.key, d.dataset.value]))")

    def warnings(self):
        return self.eval("[...document.querySelectorAll('#warnings li')].map(li => li.dataset.key)")

    def cell_classes(self, offsets, pane="hex"):
        return self.eval("%s.map(o => { const c = document.querySelector('#%s .hb[data-o=\"' + o"
                         " + '\"]'); return c ? c.className : null; })" % (json.dumps(offsets), pane))

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except (RuntimeError, TimeoutError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._write)
        os.close(self._read)


def compare_summary(browser, expected, tail, label):
    shown = browser.summary()
    for key, value in expected.items():
        check("%s: summary %s is %s" % (label, key, value), shown.get(key) == value,
              "the page shows %r" % shown.get(key))
    if expected["ending"] == "tail":
        text = browser.eval("document.querySelector('#summary [data-key=ending]').textContent")
        check("%s: the ending names the %d ignored bytes" % (label, tail),
              ("tail of %d byte" % tail) in text, text)


TSV_HEADER = "line\tin_offset\tin_bytes\tkind\tout_offset\tout_length\twindow_pos\tsource\toverlap\ttext"

# The worked example's token table, worked out by hand from docs/format.md.
WORKED_EXAMPLE_TSV = [
    "1\t0\t10 00 00 00\theader\t\t\t\t\t\theader = 00000010",
    "2\t4\tFD\tflags\t0\t0\t\t\t\t00000004: FD",
    "3\t5\t41\tliteral\t0\t1\t\t\t\tA (41)",
    "4\t6\tEE F0\treference\t1\t3\t4078\t0\t1\tEE F0 (len = 03, offset = 0FEE)",
    "5\t8\t42\tliteral\t4\t1\t\t\t\tB (42)",
    "6\t9\t5A\tliteral\t5\t1\t\t\t\tZ (5A)",
    "7\t10\t0A\tliteral\t6\t1\t\t\t\t0A",
    "8\t11\t44\tliteral\t7\t1\t\t\t\tD (44)",
    "9\t12\t45\tliteral\t8\t1\t\t\t\tE (45)",
    "10\t13\t46\tliteral\t9\t1\t\t\t\tF (46)",
]

# Flags 0x00 and the input ending after the first byte of the fifth reference: the first copies
# the never-written cell at the write position, 4096 back; the rest copy it again.
CUT_STREAM = bytes([0x04, 0, 0, 0, 0x00, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE, 0xF0, 0xEE])
CUT_STREAM_TSV = [
    "1\t0\t04 00 00 00\theader\t\t\t\t\t\theader = 00000004",
    "2\t4\t00\tflags\t0\t0\t\t\t\t00000004: 00",
    "3\t5\tEE F0\treference\t0\t3\t4078\tzeros\t0\tEE F0 (len = 03, offset = 0FEE)",
    "4\t7\tEE F0\treference\t3\t3\t4078\t0\t0\tEE F0 (len = 03, offset = 0FEE)",
    "5\t9\tEE F0\treference\t6\t3\t4078\t0\t0\tEE F0 (len = 03, offset = 0FEE)",
    "6\t11\tEE F0\treference\t9\t3\t4078\t0\t0\tEE F0 (len = 03, offset = 0FEE)",
    "7\t13\tEE\teof\t12\t0\t\t\t\t### EOF",
]

# A first reference of 5 never-written cells, two literals, a reference of 18 partly from
# never-written cells, four literals and a tail of one byte; the header says 0.
ZERO_CELLS = bytes([0x00, 0x00, 0x00, 0x00, 0xF6, 0x00, 0x02, 0x78, 0x79, 0xE6, 0xFF,
                    0x61, 0x62, 0x63, 0x64, 0x65])


def worked_example(browser, options, work):
    sample = os.path.join(work, os.path.basename(options.sample))
    shutil.copyfile(options.sample, sample)
    lines, output = trace_of(options.quorlex, sample, work)
    report = report_of(options.view, sample, work, "example.html")
    browser.open(report)
    expected, tail = expected_figures(lines, os.path.getsize(sample), output)
    compare_summary(browser, expected, tail, "worked example")
    check("worked example: summary figures are the known ones",
          (expected["header"], expected["groups"], expected["literals"], expected["references"],
           expected["ending"]) == ("16", "1", "7", "1", "clean"), repr(expected))
    check("worked example: the header's 16 against 10 decoded bytes is a warning",
          browser.warnings() == ["header"] and browser.eval(
              "document.querySelector('#summary [data-key=header]').className") == "warn",
          repr(browser.warnings()))

    shown = [browser.row_line(i) for i in range(len(lines))]
    check("worked example: every trace line is the line of debug.log", shown == lines,
          "page %r, debug.log %r" % (shown, lines))
    check("worked example: the token table is the one worked out by hand",
          browser.eval("quorlexView.tsv(0, 9)") == "\n".join([TSV_HEADER] + WORKED_EXAMPLE_TSV) + "\n",
          repr(browser.eval("quorlexView.tsv(0, 9)")))

    # Line 4, the second token: output 1-3 copied from output 0-2, overlapping itself.
    row = browser.eval("(() => { const r = document.querySelector('#list .row[data-i=\"3\"]');"
                       " return [r.dataset.srcStart, r.dataset.srcEnd, r.dataset.overlap,"
                       " r.querySelector('.c-out').textContent]; })()")
    check("worked example: the second token writes output 01-03 from 00-02, overlapping",
          row == ["0", "2", "1", "01–03"], repr(row))

    browser.click('#list .row[data-i="3"] .jump')
    check("worked example: clicking the source selects the reference", browser.selected() == 3)
    classes = browser.cell_classes([0, 1, 2, 3, 4])
    check("worked example: its source 0-2 and its span 1-3 are highlighted",
          ["src" in c.split() for c in classes] == [True, True, True, False, False] and
          ["sel" in c.split() for c in classes] == [False, True, True, True, False], repr(classes))
    check("worked example: the click lands on the source's first byte", "flash" in classes[0],
          repr(classes))
    marked = ["sel" in c.split() for c in browser.cell_classes(list(range(14)), "in-hex")]
    check("worked example: the reference's bytes EE F0 are marked in the input pane",
          marked == [k in (6, 7) for k in range(14)], repr(marked))
    browser.click('#hex .hb[data-o="3"]', count=2)
    check("worked example: a double click on the token's span jumps to its source",
          "flash" in browser.cell_classes([0])[0])
    browser.click('#hex .hb[data-o="0"]', count=2)
    check("worked example: a double click on the source jumps back to the token's span",
          "flash" in browser.cell_classes([1])[0] and browser.selected() == 3)
    browser.click('#in-hex .hb[data-o="11"]')
    check("worked example: a click on input byte 0B selects the literal that read it (line 8)",
          browser.selected() == 7 and "sel" in browser.cell_classes([11], "in-hex")[0].split())
    browser.click('#in-hex .hb[data-o="2"]')
    check("worked example: a click on a header byte selects the header", browser.selected() == 0)

    browser.eval("quorlexView.select(3)")
    browser.key("ArrowDown")
    check("worked example: the down arrow selects the next line", browser.selected() == 4)
    browser.key("ArrowLeft")
    check("worked example: the left arrow selects the previous reference", browser.selected() == 3)
    browser.find("find-output", "7")
    check("worked example: output offset 7 finds the literal that wrote it (line 8)",
          browser.selected() == 7)
    browser.find("find-input", "6")
    check("worked example: input offset 6 finds the reference read there (line 4)",
          browser.selected() == 3)

    # The keys work once a box has been used, and Escape gives the list its focus back.
    browser.find("find-line", "5")
    browser.key("j")
    check("worked example: after a search, j moves on from its line (5 to 6)",
          browser.selected() == 5 and browser.focused() == "list", repr(browser.focused()))
    browser.eval("document.querySelector('#find-line input').focus()")
    browser.key("Escape")
    check("worked example: Escape in a box returns to the list", browser.focused() == "list",
          repr(browser.focused()))
    browser.key("ArrowDown")
    check("worked example: and the arrows work there again", browser.selected() == 6)

    # Statuses clear once the reader moves on.
    browser.find("find-line", "99")
    had = browser.status()
    browser.key("ArrowUp")
    check("worked example: a status ('%s') clears at the next move" % had,
          had == "line 99 is not in the trace, which has 10 lines" and browser.status() == "",
          repr(browser.status()))
    browser.find("find-output", "FFFF")
    had = browser.status()
    browser.click('#list .row[data-i="2"]')
    check("worked example: a status ('%s') clears at the next click" % had,
          had == "output FFFF is past the output's end (10 bytes)" and browser.status() == "",
          repr(browser.status()))

    charts(browser)
    keys_list(browser, options)
    heat_map(browser)
    searches_of_the_example(browser)
    copies_and_saves(browser, work, output)
    links(browser, report)


def charts(browser):
    """The largest count is drawn clear of every bar, and a bar selects what it counts."""
    overlaps = browser.eval("""(() => {
        const found = [];
        for (const svg of document.querySelectorAll('.plot svg')) {
          const label = svg.querySelector('text.max').getBoundingClientRect();
          for (const bar of svg.querySelectorAll('.bar-ref, .bar-lit')) {
            const r = bar.getBoundingClientRect();
            if (r.height > 0 && r.left < label.right && r.right > label.left &&
                r.top < label.bottom && r.bottom > label.top) found.push(svg.parentNode.id);
          }
        }
        return found; })()""")
    check("charts: no bar covers the largest count", not overlaps, repr(overlaps))
    browser.eval("quorlexView.select(0)")
    browser.click('#chart-lengths .bin[data-bin="0"] .hit-area')
    check("charts: a click on the bar of 3-byte references selects one (line 4)",
          browser.selected() == 3)
    browser.click('.chart-tabs [data-chart="distances"]')
    browser.click('#chart-distances .bin[data-bin="0"] .hit-area')
    titles = browser.eval("[...document.querySelectorAll('#chart-distances title')].map(t => t.textContent)")
    check("charts: the distances say 1 byte back, 2 to 3 bytes back, never 1 to 1 (fault 11)",
          browser.status() == "the next reference copying from 1 byte back"
          and titles[0].startswith("1 reference copying from 1 byte back")
          and titles[1].startswith("0 references copying from 2 to 3 bytes back")
          and not any(" 1 to 1 " in t for t in titles), "%s; %r" % (browser.status(), titles[:2]))
    browser.click('.chart-tabs [data-chart="along"]')
    browser.click('#chart-along .bin[data-bin="119"] .hit-area')
    item = browser.eval("quorlexView.item(quorlexView.selected())")
    check("charts: a click on the last column along the input selects a line there",
          item["inOff"] >= 13 * 119 // 120, repr(item))


def keys_list(browser, options):
    """? lists every key; the manual names each of them."""
    browser.key("?", "Slash", "?", shift=True)
    shown = browser.eval("!document.getElementById('keys').hidden")
    names = browser.eval("[...document.querySelectorAll('#keys kbd')].map(k => k.textContent)")
    check("keys: ? shows the list of keys", shown and len(names) > 20, repr(names))
    for key in ("/", "n", "N", "Escape", "?", "Ctrl+C", "w", "h", "i"):
        check("keys: the list names %s" % key, key in names)
    browser.key("Escape")
    check("keys: Escape closes the list", browser.eval("document.getElementById('keys').hidden"))
    groff = shutil.which("groff")
    if not groff:
        print("note: groff not found, so the manual's list of keys is not compared")
        return
    manual = subprocess.run([groff, "-man", "-Tutf8", "-P-cbou", options.manual],
                            capture_output=True, check=True).stdout.decode()
    manual = re.sub(r"\s+", " ", manual)
    missing = [name for name in names if not re.search(r"(^|[\s,(])" + re.escape(name) + r"($|[\s,.)])", manual)]
    check("keys: the manual names every key of the list", not missing, repr(missing))


def heat_map(browser):
    """Each output byte is coloured by the bits it cost, as the legend says."""
    browser.eval("quorlexView.select(1)")
    colours = browser.eval("""(() => {
        const bg = (e) => getComputedStyle(e).backgroundColor;
        const swatch = (bits) => bg(document.querySelector('.swatch[data-bits="' + bits + '"]'));
        const cell = (o) => document.querySelector('#hex .hb[data-o="' + o + '"]');
        return {literal: bg(cell(0)), copy: bg(cell(2)), legendLiteral: swatch('9.00'),
                legendCopy: swatch('5.67'), title0: cell(0).title, title2: cell(2).title}; })()""")
    check("heat map: a literal's byte has the legend's colour of 9 bits",
          colours["literal"] == colours["legendLiteral"] and "9.00 bits" in colours["title0"],
          repr(colours))
    check("heat map: a byte of the 3-byte copy has the colour of 5.67 bits",
          colours["copy"] == colours["legendCopy"] and "5.67 bits" in colours["title2"]
          and colours["copy"] != colours["literal"], repr(colours))
    browser.key("h")
    plain = browser.eval("document.querySelector('#hex .hb[data-o=\"0\"]').style.background")
    browser.key("h")
    check("heat map: h takes the colours off the bytes", plain == "", repr(plain))


def searches_of_the_example(browser):
    browser.eval("document.getElementById('list').focus()")
    browser.key("f", "KeyF", ctrl=True)
    check("search: Ctrl+F goes to the page's own search, which sees the whole file",
          browser.eval("document.activeElement.closest('#search') !== null"))
    browser.key("Escape")
    browser.eval("quorlexView.select(1)")
    browser.search("output-text", "BZ")
    check("search: text in the output finds BZ at output 4, written by line 5",
          browser.selected() == 4 and browser.focused() == "list", browser.status())
    classes = browser.cell_classes([3, 4, 5, 6])
    check("search: the hit's bytes are highlighted",
          ["hit" in c.split() for c in classes] == [False, True, True, False], repr(classes))
    browser.search("output-hex", "41 ?? 41")
    check("search: bytes with a wildcard, 41 ?? 41, match output 0 and 1",
          browser.eval("quorlexView.search().total") == 2, browser.status())
    browser.search("trace-regex", r"^[A-Z] \(4")
    first = browser.selected()
    hits = [first]
    for _ in range(5):
        browser.key("n")
        hits.append(browser.selected())
    check("search: a regular expression over the trace finds the five lines, then starts over",
          hits == [2, 4, 7, 8, 9, 2], "%r, %s" % (hits, browser.status()))
    browser.key("N", "KeyN", "N", shift=True)
    check("search: N goes back", browser.selected() == 9, browser.status())
    rows = browser.eval("[...document.querySelectorAll('#list .row.hit')].map(r => +r.dataset.i)")
    mark = browser.eval("document.querySelector('#list .row[data-i=\"2\"] mark').textContent")
    check("search: the hit lines are marked, and the match within them",
          sorted(rows) == [2, 4, 7, 8, 9] and mark == "A (4", "%r %r" % (rows, mark))
    browser.search("trace-regex", "(")
    check("search: a broken regular expression is said to be one",
          browser.status().startswith("not a regular expression"), browser.status())
    browser.key("Escape")
    check("search: Escape clears the marks",
          browser.eval("document.querySelectorAll('#list .row.hit').length") == 0)


def copies_and_saves(browser, work, output):
    browser.click('#list .row[data-i="1"]')
    browser.click('#list .row[data-i="4"]', shift=True)
    check("copy: a click and a shift-click select lines 2 to 5",
          browser.eval("quorlexView.selection()") == [1, 4])
    check("copy: copying gives their rows as TSV, with the header row",
          browser.copied() == "\n".join([TSV_HEADER] + WORKED_EXAMPLE_TSV[1:5]) + "\n",
          repr(browser.copied()))
    downloads = tempfile.mkdtemp(dir=work, prefix="downloads-")
    browser.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads,
                                                 "eventsEnabled": True})
    browser.eval("quorlexView.select(3)")
    browser.key("w")
    done = browser.wait_event("Browser.downloadProgress", lambda p: p.get("state") == "completed")
    begun = browser.wait_event("Browser.downloadWillBegin",
                               lambda p: p["guid"] == done["params"]["guid"])
    name = begun["params"]["suggestedFilename"]
    with open(os.path.join(downloads, name), "rb") as saved:
        data = saved.read()
    check("save: w saves the selected line's output, 41 41 41, as a file (%s)" % name,
          data == output[1:4] and name.endswith(".1-3.bin"), repr(data))
    browser.click('#hex .hb[data-o="4"]')
    browser.click('#hex .hb[data-o="8"]', shift=True)
    check("save: a shift-click in the output selects a byte range",
          browser.eval("quorlexView.outputRange()") == {"start": 4, "end": 9})


def links(browser, report):
    for fragment, line in (("#out=7", 7), ("#in=6", 3), ("#line=4", 3), ("#out=0x3", 3)):
        browser.open(report, fragment)
        check("links: %s opens the report at line %d" % (fragment, line + 1),
              browser.selected() == line, repr(browser.selected()))
    browser.key("ArrowDown")
    check("links: the address follows the selection",
          browser.eval("location.hash") == "#line=5", browser.eval("location.hash"))
    browser.eval("location.hash = '#in=B'")
    browser.wait_for("quorlexView.selected() === 7", "a new address did not move the selection")
    check("links: a new address moves the selection", True)


def warnings_and_cuts(browser, options, work):
    """Every warning the summary has, and the rows of a cut stream."""
    cut = write_input(work, "cut.qlx", CUT_STREAM)
    browser.open(report_of(options.view, cut, work, "cut.html"))
    check("cut stream: warnings of the header, the cut and the never-written cells",
          browser.warnings() == ["header", "cut", "zero-cells"], repr(browser.warnings()))
    check("cut stream: the summary's ending is in the warning colour", browser.eval(
        "document.querySelector('#summary [data-key=ending]').className") == "warn")
    check("cut stream: its token table ends in the cut token's one byte read",
          browser.eval("quorlexView.tsv(0, 6)") == "\n".join([TSV_HEADER] + CUT_STREAM_TSV) + "\n",
          repr(browser.eval("quorlexView.tsv(0, 6)")))
    zeros = write_input(work, "zeros.qlx", ZERO_CELLS)
    lines, _ = trace_of(options.quorlex, zeros, work)
    browser.open(report_of(options.view, zeros, work, "zeros.html"))
    check("zero cells and a tail: warnings of the header, the tail and the never-written cells",
          browser.warnings() == ["header", "tail", "zero-cells"], repr(browser.warnings()))
    check("zero cells and a tail: every line is the line of debug.log",
          [browser.row_line(i) for i in range(len(lines))] == lines)
    browser.click('#in-hex .hb[data-o="15"]')
    check("zero cells and a tail: a click on the ignored byte says so",
          "ignored tail" in browser.status(), browser.status())
    # A report whose digest its page does not match: the trace hash of the worked example's, off
    # by one, and its output bytes said to be one more.
    with open(os.path.join(work, "example.html"), "r", encoding="utf-8") as page:
        damaged = page.read()
    damaged = re.sub(r'"hash":(\d+)', lambda m: '"hash":%d' % (int(m.group(1)) ^ 1), damaged, count=1)
    damaged = damaged.replace('"output":{"size":10', '"output":{"size":11', 1)
    with open(os.path.join(work, "damaged.html"), "w", encoding="utf-8") as page:
        page.write(damaged)
    mark = len(browser.events)
    browser.open(os.path.join(work, "damaged.html"))
    problems = browser.eval("quorlexView.problems()")
    check("a damaged report says so, naming the trace and the output",
          browser.eval("!document.getElementById('problem').hidden") and
          any("trace" in p for p in problems) and any("output" in p for p in problems),
          repr(problems))
    # Its console error is the one expected.
    del browser.events[mark:]
    for name, data in (("short header", b"\x10\x00"), ("empty input", b"")):
        path = write_input(work, name.replace(" ", "-") + ".qlx", data)
        browser.open(report_of(options.view, path, work, name.replace(" ", "-") + ".html"))
        browser.key("ArrowDown")
        browser.key("End")
        check("%s: no header, no line, and the keys do nothing wrong" % name,
              browser.summary()["header"] == "null" and browser.eval("quorlexView.count") == 0
              and browser.eval("document.querySelectorAll('#list .row[data-i]').length") == 0
              and browser.eval("quorlexView.problems()") == [], repr(browser.summary()))
    # Streams at an offset of a larger file: the page decodes each to its header's length, or to
    # where the file cuts it, as the program did, and its input pane counts the file's offsets.
    stream = bytes([26, 0, 0, 0, 0xFF]) + b"abcdefgh" + bytes([0xFE, 0xEE, 0xFF])
    inside = bytes([40, 0, 0, 0, 0xFF]) + b"abcdefgh" + bytes([0x00]) + bytes([0xEE, 0xF0]) * 4 + b"\xee"
    for name, data, ending, lines in (("at-whole", b"junk!" + stream + b"0123456789", "clean", 12),
                                      ("at-inside", b"junk!" + inside, "cut", 16),
                                      ("at-few-left", b"junk!" + stream[:13] + b"1234", "cut", 10)):
        write_input(work, name + ".qlx", data)
        result = run(options.view, ["--at", "5", name + ".qlx", name + ".html"], work)
        check("%s: quorlex-view --at writes the report" % name, result.returncode == 0, result.stderr)
        browser.open(os.path.join(work, name + ".html"))
        browser.key("End")
        readout = browser.eval("document.getElementById('in-readout').textContent")
        check("%s: the page decodes the stream as the program did, in the file's offsets" % name,
              browser.eval("quorlexView.problems()") == [] and browser.summary()["ending"] == ending
              and browser.eval("quorlexView.count") == lines and readout.startswith("05"),
              repr((browser.eval("quorlexView.problems()"), browser.summary(), readout)))


def no_column_cut(browser, label):
    """At the window's size, no cell of the list or of a hex pane is wider than its box."""
    cut = browser.eval("""(() => {
        const found = [];
        const wider = (e) => e.scrollWidth > e.clientWidth + 0.5;
        for (const row of document.querySelectorAll('#list .row, .list-head')) {
          if (row.style.display === 'none') continue;
          // A rare wide value is shortened, and names itself whole in its title.
          for (const cell of row.children) if (wider(cell) && !cell.title && !(cell.firstChild && cell.firstChild.title)) found.push(cell.className + ': ' + cell.textContent);
        }
        for (const row of document.querySelectorAll('.hl')) {
          if (row.style.display !== 'none' && wider(row)) found.push('hex row ' + row.textContent);
        }
        for (const id of ['list', 'hex', 'in-hex']) {
          const pane = document.getElementById(id).parentNode;
          if (wider(pane)) found.push('pane of ' + id);
        }
        return found; })()""")
    check("%s: no column is cut" % label, not cut, repr(cut[:4]))


def large_file(browser, options, work):
    compressed = write_input(work, "large.bin", pseudo_random(ONE_MIB, 20261222))
    lines, output = trace_of(options.quorlex, compressed, work)
    report = report_of(options.view, compressed, work, "large.html")
    print("1 MiB input: report of %d bytes, %d trace lines" % (os.path.getsize(report), len(lines)))
    browser.open(report)

    expected, tail = expected_figures(lines, ONE_MIB, output)
    compare_summary(browser, expected, tail, "1 MiB input")
    check("1 MiB input: the page has one item per trace line",
          browser.eval("quorlexView.count") == len(lines))

    # A sample of lines, reached through the line search as a reader would, and directly.
    picker = random.Random(7)
    sample = sorted({0, 1, len(lines) - 1} | {picker.randrange(len(lines)) for _ in range(60)})
    wrong = []
    for n, index in enumerate(sample):
        if n % 4 == 0:
            browser.find("find-line", str(index + 1))
        else:
            browser.eval("quorlexView.select(%d)" % index)
            browser.settle()
        if browser.row_line(index) != lines[index]:
            wrong.append((index + 1, browser.row_line(index), lines[index]))
    check("1 MiB input: %d sampled lines are the lines of debug.log" % len(sample), not wrong,
          repr(wrong[:3]))

    # A reference that copies from far back: its source link scrolls the output pane there.
    far = browser.eval("(() => { for (let i = quorlexView.count - 1; i >= 0; i--) {"
                       " const t = quorlexView.item(i); if (t.source && t.source.start >= 0 &&"
                       " t.outOff - t.source.start > 3000) return i; } return -1; })()")
    if check("1 MiB input: a reference copies from more than 3000 bytes back", far >= 0):
        item = browser.eval("quorlexView.item(%d)" % far)
        start = item["source"]["start"]
        browser.find("find-line", str(far + 1))
        browser.click('#list .row[data-i="%d"] .jump' % far)
        classes = browser.cell_classes([start])[0]
        check("1 MiB input: clicking line %d's source shows output %X highlighted"
              % (far + 1, start), classes is not None and "src" in classes and "flash" in classes,
              repr(classes))
        per_row = browser.eval("quorlexView.hexBytesPerRow()")
        first_line = browser.eval("quorlexView.hexFirstLine()")
        check("1 MiB input: the output pane moved to the source",
              first_line * per_row <= start < (first_line + 40) * per_row, "first line %d" % first_line)
        in_line = browser.eval("quorlexView.inputFirstLine()")
        in_per_row = browser.eval("Math.round(document.querySelector('#in-hex .hl').children.length - 2)")
        check("1 MiB input: the input pane shows the reference's bytes",
              in_line * in_per_row <= item["inOff"] < (in_line + 40) * in_per_row,
              "first line %d of %d bytes" % (in_line, in_per_row))

    wheel(browser, options, work, report)
    whole_file_search(browser, lines, output)
    large_copy(browser, report, lines)
    heat_strip(browser)

    browser.resize(1280, 800)
    browser.open(report)
    widest = browser.eval("(() => { for (let i = 0; i < quorlexView.count; i++) {"
                          " const t = quorlexView.item(i); if (t.source && t.source.zeros > 0 &&"
                          " t.source.zeros < t.outLen && t.distance < t.outLen) return i; } return -1; })()")
    if widest < 0:
        widest = browser.eval("(() => { for (let i = 0; i < quorlexView.count; i++) {"
                              " const t = quorlexView.item(i); if (t.source && t.source.zeros > 0)"
                              " return i; } return -1; })()")
    browser.eval("quorlexView.select(%d)" % max(0, widest))
    browser.settle()
    no_column_cut(browser, "1280 px, 1 MiB input around line %d" % (widest + 1))
    browser.eval("quorlexView.select(quorlexView.count - 1)")
    browser.settle()
    no_column_cut(browser, "1280 px, 1 MiB input at its end")
    browser.resize(1400, 900)


def wheel(browser, options, work, report):
    """One notch moves the list by the same rows in a short report and in a long one."""
    small = write_input(work, "small.bin", pseudo_random(1 << 14, 5))
    moved = {}
    for name, page in (("16 KiB", report_of(options.view, small, work, "small.html")),
                       ("1 MiB", report)):
        browser.open(page)
        browser.eval("quorlexView.select(200)")
        browser.settle()
        before = browser.eval("quorlexView.listFirstRow()")
        browser.wheel("#list", 100)
        after = browser.eval("quorlexView.listFirstRow()")
        moved[name] = after - before
    check("wheel: one notch moves the same rows in a 16 KiB and a 1 MiB report, a few of them",
          moved["16 KiB"] == moved["1 MiB"] and 1 <= moved["1 MiB"] <= 10, repr(moved))
    browser.open(report)


def whole_file_search(browser, lines, output):
    """Searches reach every line and byte, not only those drawn."""
    # A group line far down the trace: in the DOM only once found.
    target = max(i for i, line in enumerate(lines) if not line.startswith("\t"))
    browser.eval("quorlexView.select(0)")
    browser.search("trace-text", lines[target])
    check("whole-file search: text of line %d (%s) finds it" % (target + 1, lines[target]),
          browser.selected() == target and browser.eval("quorlexView.search().total") == 1,
          browser.status())
    pattern = r"^[0-9A-F]{2} F[0-9A-F] \(len = 12"
    expected = sum(1 for line in lines if re.search(pattern, line.lstrip("\t")))
    browser.search("trace-regex", pattern)
    check("whole-file search: a regular expression counts %d lines, as in debug.log" % expected,
          browser.eval("quorlexView.search().total") == expected, browser.status())
    # Four output bytes from far into the output, the third any byte.
    at = len(output) * 9 // 10
    wanted = output[at:at + 4]
    query = "%02X %02X ?? %02X" % (wanted[0], wanted[1], wanted[3])
    # Every start, overlapping ones too: a match of zero width at each.
    hits = [m.start() for m in re.finditer(b"(?=" + re.escape(wanted[:2]) + b"." +
                                           re.escape(wanted[3:4]) + b")", output, re.S)]
    browser.eval("quorlexView.select(0)")
    browser.search("output-hex", query)
    total = browser.eval("quorlexView.search().total")
    check("whole-file search: bytes %s are found %d times in the output" % (query, len(hits)),
          total == len(hits), "%r, %s" % (total, browser.status()))
    current = browser.eval("quorlexView.search().current")
    check("whole-file search: the first hit is selected, its writer with it",
          current == hits[0] and browser.eval(
              "(() => { const t = quorlexView.item(quorlexView.selected());"
              " return t.outOff <= %d && %d < t.outOff + t.outLen; })()" % (current, current)),
          "%r, %s" % (current, browser.status()))
    browser.key("N", "KeyN", "N", shift=True)
    check("whole-file search: N from the first hit wraps to the last",
          browser.eval("quorlexView.search().current") == hits[-1], browser.status())


def large_copy(browser, report, lines):
    """A range of a thousand rows, mostly never drawn, copies whole."""
    browser.open(report, "#line=100-1099")
    check("copy: #line=100-1099 selects the range",
          browser.eval("quorlexView.selection()") == [99, 1098])
    rows = browser.copied().split("\n")
    texts = [row.split("\t")[9] for row in rows[1:-1]]
    numbers = [int(row.split("\t")[0]) for row in rows[1:-1]]
    check("copy: the 1000 rows copied are lines 100 to 1099 of debug.log",
          rows[0] == TSV_HEADER and numbers == list(range(100, 1100))
          and texts == [line.lstrip("\t") for line in lines[99:1099]], repr(rows[:3]))


def heat_strip(browser):
    """A click halfway down the strip shows the middle of the output."""
    box = browser.eval("(() => { const r = document.getElementById('heat').getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top, r.height]; })()")
    browser.click(None, at=(box[0], box[1] + box[2] / 2))
    size = int(browser.summary()["output-size"])
    item = browser.eval("quorlexView.item(quorlexView.selected())")
    check("heat strip: a click at its middle selects the token that wrote the middle byte",
          abs(item["outOff"] - size / 2) <= max(20, size / box[2]), repr(item))
    per_row = browser.eval("quorlexView.hexBytesPerRow()")
    first = browser.eval("quorlexView.hexFirstLine()") * per_row
    check("heat strip: and the output pane shows it", first <= item["outOff"] < first + 40 * per_row,
          "first byte shown %d" % first)


# --- the second pass: a row for each fault of the issue, and each new panel --------------------

def packed_executable(options, work):
    """The report of a packed executable: the quorlex program itself, packed by quorlex-pack,
    whose references read never-written cells as every packed executable's do."""
    packed = os.path.join(work, "quorlex.qlx")
    result = run(options.pack, ["-f", options.quorlex, packed], work)
    assert result.returncode == 0, result.stderr
    return report_of(options.view, packed, work, "executable.html")


def packed_text(options, work, name, text):
    source = write_input(work, name + ".txt", text)
    packed = os.path.join(work, name + ".qlx")
    result = run(options.pack, ["-f", source, packed], work)
    assert result.returncode == 0, result.stderr
    return packed


def words(size, seed):
    randomness = random.Random(seed)
    vocabulary = [bytes(randomness.choice(b"etaoinshrdlucmfwypvbgkjqxz") for _ in range(randomness.randint(1, 9)))
                  for _ in range(2000)]
    text = bytearray()
    while len(text) < size:
        text += randomness.choice(vocabulary) + (b" " if randomness.random() > 0.1 else b".\n")
    return bytes(text[:size])


def layout_rows(driver, name, executable, text_report, example_report):
    """Faults 1, 2 and 13 in one browser: the columns and the hex panes at 1280 x 800 and at
    1024 x 768, the overlap mark of a row, the position readout."""
    for width, height in ((1280, 800), (1024, 768)):
        driver.resize(width, height)
        for label, report in (("packed executable", executable), ("text", text_report)):
            driver.open(report)
            driver.resize(width, height)
            # The first reference of never-written cells, the widest "copies from" there is.
            driver.eval("(() => { for (let i = 0; i < Math.min(quorlexView.count, 200000); i++) {"
                        " const t = quorlexView.item(i); if (t.source && t.source.zeros > 0) {"
                        " quorlexView.select(i); return i; } } return -1; })()")
            driver.settle()
            per_row = driver.eval("quorlexView.hexBytesPerRow()")
            list_width = driver.eval("document.querySelector('.list-pane').getBoundingClientRect().width")
            legends = driver.eval("""[...document.querySelectorAll('.hex-pane .legend')].map((l) => {
                const pane = l.closest('.hex-pane').getBoundingClientRect();
                return l.getBoundingClientRect().right <= pane.right + 0.5; })""")
            if width == 1280:
                check("%s, fault 1: 16 bytes a row at 1280 px for a %s" % (name, label), per_row == 16,
                      "%r bytes a row, list %r px" % (per_row, list_width))
            else:
                check("%s, fault 1: at 1024 px a %s has 8 bytes a row, the list %d px of 1024, the legends whole"
                      % (name, label, list_width), per_row >= 8 and list_width < 0.65 * width and all(legends),
                      "%r bytes a row, legends %r" % (per_row, legends))
            cut = driver.eval("""(() => {
                const found = [];
                for (const row of document.querySelectorAll('#list .row')) {
                  if (row.style.display === 'none') continue;
                  for (const cell of row.children) {
                    if (cell.scrollWidth > cell.clientWidth + 0.5 && !cell.title && !(cell.firstChild && cell.firstChild.title))
                      found.push(cell.className + ': ' + cell.textContent);
                  }
                }
                for (const row of document.querySelectorAll('.hl')) if (row.style.display !== 'none' && row.scrollWidth > row.clientWidth + 0.5) found.push('hex row');
                return found; })()""")
            check("%s, fault 1: at %d px no column of the %s is cut but a shortened value with its title"
                  % (name, width, label), not cut, repr(cut[:3]))
    # Fault 2: the mark of a copy that overlaps itself shows whole inside its row.
    driver.resize(1280, 800)
    driver.open(example_report)
    mark = driver.eval("""(() => {
        const row = document.querySelector('#list .row[data-i="3"]');
        const ov = row.querySelector('.c-ov span');
        if (!ov) return [null, false];
        const r = ov.getBoundingClientRect();
        const list = document.getElementById('list').getBoundingClientRect();
        return [ov.textContent, r.width > 0 && r.right <= row.getBoundingClientRect().right + 0.5
                && r.right <= list.left + document.getElementById('list').clientWidth + 0.5]; })()""")
    check("%s, fault 2: the overlap mark ↻ of line 4 shows whole in its row" % name,
          mark == ["↻", True], repr(mark))
    # Fault 13: where the list is, whatever the scroll bars show.
    driver.eval("quorlexView.select(6)")
    driver.settle()
    readout = driver.eval("document.getElementById('list-readout').textContent")
    check("%s, fault 13: the list says where it is: line 7 of 10" % name,
          readout.startswith("line 7 of 10 · rows 1–10 of 10"), repr(readout))
    hex_readout = driver.eval("document.getElementById('out-readout').textContent")
    check("%s, fault 13: the output pane says which bytes it shows" % name,
          hex_readout.startswith("00–09 of 10 bytes"), repr(hex_readout))


def status_rows(browser, example_report, large_report):
    """Faults 4 and 5: the status line never moves the layout and is red for errors alone; a hit
    lands with rows before and after it in sight."""
    browser.resize(1024, 768)
    browser.open(example_report)
    before = browser.eval("[document.getElementById('list').getBoundingClientRect().top,"
                          " document.getElementById('status').getBoundingClientRect().height]")
    browser.search("output-text", "a long text that the output does not hold, " * 4)
    long_status = browser.status()
    after = browser.eval("[document.getElementById('list').getBoundingClientRect().top,"
                         " document.getElementById('status').getBoundingClientRect().height]")
    check("fault 4: a long status (%d characters) leaves the panes where they were" % len(long_status),
          before == after and len(long_status) > 150, "%r, then %r" % (before, after))
    browser.search("trace-regex", r"^[A-Z] \(4")
    red = browser.eval("document.getElementById('status').className")
    said = browser.status()
    browser.search("output-hex", "4G")
    check("fault 4: 'hit 1 of 5' is no error, a bad pattern is",
          said.startswith("hit 1 of 5") and "error" not in red
          and "error" in browser.eval("document.getElementById('status').className"), "%r %r" % (said, red))
    browser.resize(1280, 800)
    browser.open(large_report)
    target = browser.eval("(() => { for (let i = 60000; i < quorlexView.count; i++) {"
                          " const t = quorlexView.item(i); if (t.kind === 'group') return t; } })()")
    browser.eval("quorlexView.select(0)")
    browser.search("trace-text", target["line"])
    place = browser.eval("[quorlexView.selected(), quorlexView.listFirstRow(),"
                         " Math.floor(document.getElementById('list').clientHeight / 20)]")
    check("fault 5: a hit far down lands with a quarter of the rows before and after it",
          place[0] == target["i"] and place[0] - place[1] >= place[2] // 4
          and place[1] + place[2] - 1 - place[0] >= place[2] // 4, repr(place))


def follow_rows(browser, options, work):
    """Faults 6, 7 and 8: the output pane follows lines that write nothing; a range of output
    bytes starts where it was started; keyboard ranges and select all."""
    text = words(200000, 4)
    packed = packed_text(options, work, "cut", text)
    with open(packed, "rb") as data:
        whole = data.read()
    cut = None
    for drop in range(1, 30):
        candidate = write_input(work, "cut-stream.qlx", whole[:-drop])
        lines, _ = trace_of(options.quorlex, candidate, work)
        if lines[-1] == "\t### EOF":
            cut = candidate
            break
    assert cut, "no truncation of the packed text is cut inside a group"
    browser.open(report_of(options.view, cut, work, "cut-stream.html"))
    browser.key("End")
    size = int(browser.summary()["output-size"])
    per_row = browser.eval("quorlexView.hexBytesPerRow()")
    first = browser.eval("quorlexView.hexFirstLine()") * per_row
    check("fault 6: End on a cut file shows the output's end, where ### EOF stands",
          browser.eval("quorlexView.item(quorlexView.selected()).kind") == "cut"
          and first <= size - 1 < first + 40 * per_row, "first byte shown %d of %d" % (first, size))
    browser.key("Home")
    check("fault 6: Home, the header, shows output 0 again", browser.eval("quorlexView.hexFirstLine()") == 0)
    # Fault 8: keyboard ranges of any size, and select all.
    browser.eval("quorlexView.select(10)")
    browser.key("PageDown", shift=True)
    rows = browser.eval("Math.floor(document.getElementById('list').clientHeight / 20)")
    extended = browser.eval("quorlexView.selection()")
    browser.key("End", shift=True)
    to_end = browser.eval("quorlexView.selection()")
    browser.key("a", "KeyA", ctrl=True)
    everything = browser.eval("quorlexView.selection()")
    count = browser.eval("quorlexView.count")
    check("fault 8: Shift+PgDn extends by a page, Shift+End to the last line, Ctrl+A selects all",
          extended == [10, 10 + rows] and to_end == [10, count - 1] and everything == [0, count - 1],
          "%r %r %r" % (extended, to_end, everything))
    browser.eval("quorlexView.select(100)")
    browser.key("Home", shift=True)
    check("fault 8: Shift+Home extends back to the first line",
          browser.eval("quorlexView.selection()") == [0, 100])


def range_row(browser, example_report):
    """Fault 7: a click on a byte of the selected token, then a shift-click, selects from that
    byte."""
    browser.open(example_report)
    browser.eval("quorlexView.select(3)")
    browser.settle()
    browser.click('#hex .hb[data-o="2"]')
    browser.click('#hex .hb[data-o="6"]', shift=True)
    check("fault 7: a click in the selected token and a shift-click select output 2-6",
          browser.eval("quorlexView.outputRange()") == {"start": 2, "end": 7},
          repr(browser.eval("quorlexView.outputRange()")))


def link_rows(browser, options, work, example_report):
    """Fault 9: every offset the page shows is a link, a bad link says so, ranges either way."""
    cut = write_input(work, "cut9.qlx", CUT_STREAM)
    cut_report = report_of(options.view, cut, work, "cut9.html")
    browser.open(cut_report)
    shown = browser.eval("document.querySelector('#summary [data-key=ending]').textContent")
    eof_input = re.search(r"at input ([0-9A-F]+)", shown).group(1)
    browser.open(cut_report, "#in=" + eof_input)
    check("fault 9: #in=%s, the input offset the summary shows for ### EOF, selects it" % eof_input,
          browser.eval("quorlexView.item(quorlexView.selected()).kind") == "cut"
          and browser.status() == "", "%r %s" % (browser.selected(), browser.status()))
    zeros = write_input(work, "tail9.qlx", ZERO_CELLS)
    browser.open(report_of(options.view, zeros, work, "tail9.html"), "#in=F")
    check("fault 9: #in= of the ignored tail byte selects the last line and says why",
          browser.selected() == browser.eval("quorlexView.count") - 1 and "ignored tail" in browser.status(),
          browser.status())
    for fragment, why in (("#line=abc", "not a place"), ("#out=12g", "not a place"),
                          ("#out=FFFF", "past the output's end"), ("#line=99", "not in the trace")):
        browser.open(example_report, fragment)
        check("fault 9: %s says it is bad (%s), and the address names the selection" % (fragment, why),
              why in browser.status() and "error" in browser.eval("document.getElementById('status').className")
              and browser.eval("quorlexView.place()") == "#line=%d" % (browser.selected() + 1),
              "%s, %s" % (browser.status(), browser.eval("quorlexView.place()")))
    for fragment, expected in (("#OUT=7", [7, 7]), ("#line=7-5", [4, 6]), ("#line=5%E2%80%937", [4, 6]),
                               ("#in=0x6", [3, 3])):
        browser.open(example_report, fragment)
        check("fault 9: %s selects lines %d to %d" % (fragment, expected[0] + 1, expected[1] + 1),
              browser.eval("quorlexView.selection()") == expected and browser.status() == "",
              "%r %s" % (browser.eval("quorlexView.selection()"), browser.status()))
    browser.open(example_report, "#out=1-3")
    check("fault 9: #out=1-3 selects those output bytes",
          browser.eval("quorlexView.outputRange()") == {"start": 1, "end": 4})


def search_case_rows(browser, example_report):
    """Fault 10: the trace search ignores case unless told not to; a regex takes flags."""
    browser.open(example_report)
    browser.eval("quorlexView.select(1)")
    browser.search("trace-text", "ee f0")
    check("fault 10: 'ee f0' finds the reference EE F0 (line 4)", browser.selected() == 3, browser.status())
    browser.eval("document.querySelector('#search [name=case]').click()")
    browser.search("trace-text", "ee f0")
    check("fault 10: with Aa ticked it finds nothing", browser.status().startswith("no hit for"),
          browser.status())
    browser.search("trace-regex", "/^b \\(42/i")
    check("fault 10: /^b \\(42/i finds B (42), line 5, with Aa ticked", browser.selected() == 4, browser.status())
    browser.eval("document.querySelector('#search [name=case]').click()")


def wording_rows(browser, options, work, executable):
    """Fault 11: never-written cells in a whole stream are a note, in a damaged one a warning;
    their share is never 0.0 %."""
    browser.open(executable)
    kinds = browser.eval("[...document.querySelectorAll('#warnings li')].map(li => [li.dataset.key, li.dataset.kind])")
    note = browser.eval("document.querySelector('[data-key=zero-share]').textContent")
    check("fault 11: a packed executable's copies of never-written cells are a note, not a warning",
          kinds == [["zero-cells", "note"]], repr(kinds))
    check("fault 11: their share is named and never 0.0 %", "0.0 %" not in note and "read never-written cells" in note, note)
    zeros = write_input(work, "damaged11.qlx", ZERO_CELLS)
    browser.open(report_of(options.view, zeros, work, "damaged11.html"))
    kinds = browser.eval("[...document.querySelectorAll('#warnings li')].map(li => li.dataset.kind)")
    check("fault 11: beside a wrong header and a tail they are a warning", kinds == ["warning"] * 3, repr(kinds))


def standard_input_row(browser, options, work):
    """Fault 12: a report of standard input is titled so, and saves a name without a dash."""
    sample = os.path.join(work, "stdin-sample.qlx")
    shutil.copyfile(options.sample, sample)
    report = os.path.join(work, "stdin.html")
    with open(sample, "rb") as source:
        result = subprocess.run([options.view, "-", report], cwd=work, stdin=source,
                                capture_output=True, timeout=300)
    check("fault 12: quorlex-view - report.html reads standard input", result.returncode == 0, repr(result.stderr))
    browser.open(report)
    title = browser.eval("[document.getElementById('title').textContent, document.title]")
    check("fault 12: the report of standard input is titled 'standard input'",
          title == ["standard input", "quorlex-view: standard input"], repr(title))
    downloads = tempfile.mkdtemp(dir=work, prefix="downloads12-")
    browser.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads,
                                                 "eventsEnabled": True})
    # Only the events of this download.
    browser.events[:] = [e for e in browser.events if not e["method"].startswith("Browser.download")]
    browser.eval("quorlexView.select(3)")
    browser.key("w")
    begun = browser.wait_event("Browser.downloadWillBegin", lambda p: True)
    browser.wait_event("Browser.downloadProgress", lambda p: p.get("state") == "completed")
    name = begun["params"]["suggestedFilename"]
    check("fault 12: w saves it as standard-input.1-3.bin", name == "standard-input.1-3.bin", name)


# Eight literals ABCDEFGH, then a group of eight copies of 3 bytes: output 8-10 from 0-2, 11-13
# from 8-10, 14-16 from 11-13, then five more from 0-2. Output 14 is a copy of a copy of a copy
# of the literal A.
CHAIN = bytes([32, 0, 0, 0, 0xFF]) + b"ABCDEFGH" + bytes([0x00, 0xEE, 0xF0, 0xF6, 0xF0, 0xF9, 0xF0]) \
    + bytes([0xEE, 0xF0] * 5)
# Literals FE FF FF FF FF FF FF FF, then 00 00 F0 3F 00 00 80 3F: numbers of each size and sign,
# floats and doubles.
VALUES = bytes([16, 0, 0, 0, 0xFF, 0xFE] + [0xFF] * 7 + [0xFF, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x80, 0x3F])


def inspector_rows(browser, options, work):
    """The token inspector: the flag byte's bits, the fields of a reference, the chain of copies
    back to the literal, its links, and the history of jumps."""
    chain = write_input(work, "chain.qlx", CHAIN)
    lines, output = trace_of(options.quorlex, chain, work)
    assert output[14:15] == b"A"
    report = report_of(options.view, chain, work, "chain.html")
    browser.open(report)
    # Line 14 (index 13) is the third copy, of output 11-13 to 14-16.
    browser.eval("quorlexView.select(13)")
    browser.settle()
    steps = browser.eval("quorlexView.chain(14)")
    check("inspector: output 14 is a copy (line 14) of a copy (line 13) of a copy (line 12) of the literal A (line 3)",
          [(s["at"], s["line"], s["kind"]) for s in steps]
          == [(14, 13, "reference"), (11, 12, "reference"), (8, 11, "reference"), (0, 2, "literal")], repr(steps))
    shown = browser.eval("[...document.querySelectorAll('#inspector .chain li')].map(li => li.textContent)")
    check("inspector: the chain is listed, a step a line",
          len(shown) == 4 and shown[-1] == "00: line 3, the literal" and "a copy from 0B" in shown[0], repr(shown))
    bits = browser.eval("[...document.querySelectorAll('#inspector .flag-bits .bit')].map(b => b.textContent)")
    this_bit = browser.eval("document.querySelector('#inspector .flag-bits .this').dataset.bit")
    fields = browser.eval("Object.fromEntries([...document.querySelectorAll('#inspector .fields dt')].map(dt => [dt.textContent, dt.nextElementSibling.textContent]))")
    check("inspector: all eight bits of flags 00, every one a reference, the third this one",
          bits == ["0ref %d" % k for k in range(8)] and this_bit == "2", "%r %r" % (bits, this_bit))
    check("inspector: the reference's fields: position FF9, length 3, 3 bytes back, no overlap, source 0B-0D",
          fields.get("position", "").startswith("FF9") and fields.get("length", "").startswith("3 = 0 + 3")
          and fields.get("distance") == "3 bytes back" and fields.get("overlap") == "no"
          and fields.get("source") == "0B–0D", repr(fields))
    boxed = [c.split() for c in browser.cell_classes([10, 11, 13, 14])]
    check("inspector: the source 0B-0D is boxed in the output pane",
          "src" not in boxed[0] and "src-l" in boxed[1] and "src-r" in boxed[2] and "src" not in boxed[3], repr(boxed))
    browser.click('#inspector .chain li:last-child .link')
    check("inspector: the chain's last link selects the literal", browser.selected() == 2)
    browser.key("ArrowLeft", alt=True)
    browser.wait_for("quorlexView.selected() === 13", "Alt+Left did not go back")
    check("inspector: Alt+← goes back to the copy", True)
    browser.key("ArrowRight", alt=True)
    browser.wait_for("quorlexView.selected() === 2", "Alt+Right did not go forward")
    check("inspector: Alt+→ goes forward to the literal again", True)
    browser.eval("history.back()")
    browser.wait_for("quorlexView.selected() === 13", "Back did not go back")
    check("inspector: the browser's Back walks the same history", True)
    browser.eval("quorlexView.select(13)")
    browser.key("f")
    check("inspector: f follows the copy back to its first literal", browser.selected() == 2, browser.status())


def values_rows(browser, options, work):
    """The data inspector's values of known bytes, and the copies of bytes."""
    path = write_input(work, "values.qlx", VALUES)
    _, output = trace_of(options.quorlex, path, work)
    browser.open(report_of(options.view, path, work, "values.html"))
    for at in (0, 8, 12):
        browser.click('#hex .hb[data-o="%d"]' % at)
        shown = browser.eval("Object.fromEntries(quorlexView.values().rows.map(r => [r[0], [r[1], r[2]]]))")
        data = output[at:at + 8]
        expected = {}
        for name, code, size in (("u16", "H", 2), ("i16", "h", 2), ("u32", "I", 4), ("i32", "i", 4),
                                 ("u64", "Q", 8), ("i64", "q", 8), ("float", "f", 4), ("double", "d", 8)):
            if len(data) < size:
                expected[name] = ["", ""]
                continue
            values = [struct.unpack(order + code, data[:size])[0] for order in "<>"]
            if code in "fd":
                # The same number, or both not a number.
                expected[name] = [True, True]
                shown[name] = [float(shown[name][k]) == values[k] or (math.isnan(values[k]) and shown[name][k] == "NaN")
                               for k in range(2)]
            else:
                expected[name] = [str(v) for v in values]
        expected["u8"] = [str(data[0]), ""]
        expected["i8"] = [str(struct.unpack("b", data[:1])[0]), ""]
        check("values: the bytes at output %d (%s) read as Python's struct reads them" % (at, data.hex()),
              all(shown[k] == v for k, v in expected.items()), "%r against %r" % (shown, expected))
    # The eight literals of the first group.
    browser.eval("quorlexView.select(2), quorlexView.select(9, {extend: true})")
    browser.settle()
    selected = output[0:8]
    python = browser.eval("quorlexView.copyAs('python')")
    c = browser.eval("quorlexView.copyAs('c')")
    check("values: the selected bytes copy as hex, a C array and a Python literal",
          bytes.fromhex(browser.eval("quorlexView.copyAs('hex')")) == selected
          and ast.literal_eval(python) == selected
          and bytes(int(v, 16) for v in re.findall(r"0x([0-9A-F]{2})", c)) == selected
          and c.startswith("const unsigned char bytes[8] = {"), "%r %r" % (python, c))


def diff_rows(browser, options, work):
    """The diff of two packed texts a byte apart, and of a stream and its copy with one input byte
    changed: the page's differences are quorlex-info's, side by side, with d and D."""
    text = words(60000, 9)
    changed = bytearray(text)
    changed[30000] ^= 0x20
    a = packed_text(options, work, "diff-a", text)
    b = packed_text(options, work, "diff-b", bytes(changed))
    with open(a, "rb") as data:
        a_bytes = bytearray(data.read())
    # One input byte changed: a literal of the stream, read far into it.
    lines, _ = trace_of(options.quorlex, a, work)
    literal_line = next(i for i in range(len(lines) // 2, len(lines))
                        if re.match(r"^\t[a-z] \([0-9A-F]{2}\)$", lines[i]))
    rows = subprocess.run([options.quorlex_info, "--tokens", a], capture_output=True).stdout.decode().split("\n")
    literal_in = int(rows[literal_line + 1].split("\t")[1])
    a_bytes[literal_in] ^= 0x01
    c = write_input(work, "diff-c.qlx", bytes(a_bytes))
    for label, first, second, name in (("one output byte", a, b, "diff1.html"), ("one input byte", a, c, "diff2.html")):
        table = subprocess.run([options.quorlex_info, "--diff", first, second], capture_output=True).stdout.decode()
        expected = [row.split("\t") for row in table.split("\n")[1:] if row]
        report = os.path.join(work, name)
        result = run(options.view, [first, second, report], work)
        check("diff, %s: quorlex-view A B OUT writes the report" % label, result.returncode == 0, repr(result.stderr))
        browser.open(report)
        diff = browser.eval("quorlexView.diff()")
        got = [[r["kind"], str(r["outOffset"]), str(r["changedBytes"]), str(r["firstChanged"]) if r["firstChanged"] >= 0 else "",
                str(r["a"]["first"] or ""), str(r["a"]["last"] or ""), str(r["b"]["first"] or ""), str(r["b"]["last"] or "")]
               for r in diff["rows"]]
        wanted = [[e[0], e[1], e[2], e[3], e[4], e[5], e[12], e[13]] for e in expected]
        check("diff, %s: the page's %d differences are quorlex-info --diff's" % (label, len(wanted)),
              got == wanted and diff["total"] == len(wanted) and len(wanted) < 12, "%r against %r" % (got, wanted))
        check("diff, %s: it opens at the first difference, its lines of a selected" % label,
              diff["current"] == 0 and browser.eval("quorlexView.selection()")[0] == int(wanted[0][4]) - 1,
              repr(browser.eval("quorlexView.selection()")))
        lines_a, _ = trace_of(options.quorlex, first, work)
        lines_b, _ = trace_of(options.quorlex, second, work)
        sides = browser.eval("['diff-a', 'diff-b'].map(id => [...document.querySelectorAll('#' + id + ' .dl.changed')]"
                             ".map(l => [+l.dataset.i, l.textContent]))")
        ok = bool(sides[0]) and all(text.endswith(lines_a[i].replace("\t", "    ")) for i, text in sides[0]) \
            and all(text.endswith(lines_b[i].replace("\t", "    ")) for i, text in sides[1])
        check("diff, %s: both traces side by side, the changed lines those of each debug.log" % label, ok, repr(sides))
        if len(wanted) > 1:
            browser.key("d")
            second_at = browser.eval("quorlexView.diff().current")
            browser.key("D", "KeyD", "D", shift=True)
            check("diff, %s: d goes to the next difference, D back" % label,
                  second_at == 1 and browser.eval("quorlexView.diff().current") == 0)
    first_changed = browser.eval("quorlexView.diff().rows[0].firstChanged")
    check("diff, one input byte: the first changed output byte is the changed literal's",
          first_changed == int(rows[literal_line + 1].split("\t")[4]), repr(first_changed))


def marks_row(browser, example_report):
    """Fault 3: with the heat colours on, the selection, its source, a hit and the byte jumped to
    are drawn over them, and the legend is one scale with every mark in it."""
    browser.open(example_report)
    browser.eval("quorlexView.select(3)")
    browser.key("s")
    browser.search("output-hex", "41 41")
    browser.eval("quorlexView.select(3, {keepStatus: true})")
    browser.key("s")
    cells = browser.eval("""[0, 1, 2, 3].map((o) => {
        const c = document.querySelector('#hex .hb[data-o="' + o + '"]');
        const tick = (bits) => getComputedStyle(document.querySelector('.swatch[data-bits="' + bits + '"]')).backgroundColor;
        return { classes: c.className.split(' '), heat: getComputedStyle(c).backgroundColor === tick(o === 0 ? '9.00' : '5.67'),
                 box: getComputedStyle(c).boxShadow !== 'none', dashed: getComputedStyle(c, '::after').borderTopStyle === 'dashed',
                 hit: getComputedStyle(c).fontWeight === '700' }; })""")
    wanted = [("src flash hit", False, True), ("sel src hit", True, True), ("sel src", True, True), ("sel", True, False)]
    ok = all(all(k in cell["classes"] for k in names.split()) and cell["heat"] and cell["box"] == box and cell["dashed"] == dashed
             for cell, (names, box, dashed) in zip(cells, wanted)) and cells[0]["hit"] and cells[1]["hit"]
    check("fault 3: the token's box, its source's dashed box, the hits and the jump are drawn over the heat colours",
          ok, repr(cells))
    legend = browser.eval("""[getComputedStyle(document.querySelector('.heat-legend .scale')).backgroundImage.startsWith('linear-gradient'),
        document.querySelectorAll('.heat-legend .tick').length,
        [...document.querySelectorAll('.output-pane .legend .hb')].map((l) => l.textContent)]""")
    check("fault 3: the legend is one scale with a tick for each kind of token, and names every mark",
          legend == [True, 4, ["token", "source", "hit", "jumped to", "cursor"]], repr(legend))
    browser.key("Escape")


def theme_and_rulers(browser, example_report):
    """The dark theme follows the system and the toggle; the rulers stand over their columns; the
    heat strip's readout tells the bits a byte at the pointer."""
    browser.page("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    browser.open(example_report)
    dark = browser.eval("[quorlexView.theme(), getComputedStyle(document.body).backgroundColor,"
                        " document.querySelector('#hex .hb[data-o=\"4\"]').style.background]")
    browser.key("t")
    light = browser.eval("[quorlexView.theme(), getComputedStyle(document.body).backgroundColor,"
                         " document.querySelector('#hex .hb[data-o=\"4\"]').style.background]")
    browser.page("Emulation.setEmulatedMedia", {"features": []})
    check("theme: a dark system opens the page dark, t makes it light, the heat colours with it",
          dark[0] == "dark" and light[0] == "light" and dark[1] != light[1] and dark[2] != light[2] and dark[2],
          "%r %r" % (dark, light))
    browser.open(example_report)
    aligned = browser.eval("""(() => {
        const rulers = {};
        for (const id of ['hex', 'in-hex']) {
          const ruler = document.getElementById(id === 'hex' ? 'out-ruler' : 'in-ruler').querySelectorAll('.hb');
          const row = document.querySelectorAll('#' + id + ' .hl')[0].querySelectorAll('.hb');
          rulers[id] = [...row].every((cell, k) => Math.abs(cell.getBoundingClientRect().left - ruler[k].getBoundingClientRect().left) < 0.5)
            && [...ruler].map((c) => c.textContent).join(' ') === '00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F'.slice(0, 3 * ruler.length - 1);
        }
        return rulers; })()""")
    check("rulers: each hex pane's ruler names its columns, over them", aligned == {"hex": True, "in-hex": True}, repr(aligned))
    box = browser.eval("(() => { const r = document.getElementById('heat').getBoundingClientRect();"
                       " return [r.left + r.width / 2, r.top, r.height]; })()")
    browser.move(box[0], box[1] + 2)
    top = browser.eval("document.querySelector('.heat-readout').textContent")
    browser.move(box[0], box[1] + box[2] * 0.25)
    second = browser.eval("document.querySelector('.heat-readout').textContent")
    # Output 0 is a literal (9 bits); outputs 1-3 the 3-byte copy (5.67 each); 7 literals and a
    # reference are 80 bits over 10 bytes.
    check("heat strip: the readout gives the bits a byte at the pointer, in view and over the whole",
          top.startswith("at 00–00 9.00 · in view 8.00") and top.endswith("whole 8.00")
          and re.match(r"^at 0[123]–0[123] 5\.67 · ", second), "%r %r" % (top, second))


def screenshots(browser, executable, directory):
    """The packed executable at 1024 x 768 and 1280 x 800, a reference selected, a search under
    way: the pictures the README's comes from."""
    os.makedirs(directory, exist_ok=True)
    written = []
    for width, height in ((1024, 768), (1280, 800)):
        browser.resize(width, height)
        browser.open(executable)
        browser.resize(width, height)
        browser.search("output-text", "ELF")
        far = browser.eval("(() => { for (let i = 2000; i < quorlexView.count; i++) {"
                           " const t = quorlexView.item(i); if (t.source && t.outLen >= 6 && t.source.zeros === 0 &&"
                           " t.distance >= 16 && t.distance <= 200) return i; } return 2000; })()")
        browser.eval("quorlexView.select(%d, {jump: true})" % far)
        browser.settle()
        image = browser.page("Page.captureScreenshot", {"format": "png"})["data"]
        path = os.path.join(directory, "packed-executable-%dx%d.png" % (width, height))
        with open(path, "wb") as png:
            png.write(base64.b64decode(image))
        written.append(path)
    print("screenshots: " + ", ".join(written))
    return written


def second_pass(browser, options, work):
    sample = os.path.join(work, "second-" + os.path.basename(options.sample))
    shutil.copyfile(options.sample, sample)
    example = report_of(options.view, sample, work, "second-example.html")
    executable = packed_executable(options, work)
    text = report_of(options.view, packed_text(options, work, "text", words(400000, 3)), work, "text.html")
    large = report_of(options.view, write_input(work, "large5.bin", pseudo_random(ONE_MIB, 20261222)), work, "large5.html")
    layout_rows(browser, "Chromium", executable, text, example)
    status_rows(browser, example, large)
    follow_rows(browser, options, work)
    range_row(browser, example)
    link_rows(browser, options, work, example)
    search_case_rows(browser, example)
    wording_rows(browser, options, work, executable)
    standard_input_row(browser, options, work)
    inspector_rows(browser, options, work)
    values_rows(browser, options, work)
    diff_rows(browser, options, work)
    marks_row(browser, example)
    theme_and_rulers(browser, example)
    if options.screenshots:
        screenshots(browser, executable, options.screenshots)
    browser.resize(1400, 900)


def find_browser(variable, names, what):
    """The browser variable names, or the first of names on PATH; None, saying so, if neither."""
    executable = os.environ.get(variable) or next(filter(None, map(shutil.which, names)), None)
    if not executable:
        print("SKIPPED: no %s found (set %s or put %s on PATH)" % (what, variable, names[0]))
    return executable


def not_found():
    return 1 if os.environ.get("QUORLEX_REQUIRE_BROWSER") else SKIPPED


def browser_checks(options):
    executable = find_browser("QUORLEX_CHROMIUM", ("chromium", "chromium-browser"), "Chromium")
    if not executable:
        return not_found()
    work = tempfile.mkdtemp(prefix="quorlex-browser-")
    browser = Browser(executable, work)
    try:
        worked_example(browser, options, work)
        warnings_and_cuts(browser, options, work)
        large_file(browser, options, work)
        second_pass(browser, options, work)
        errors = browser.errors()
        check("no error in the pages' consoles", not errors, repr(errors[:5]))
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)
    print("\nbrowser: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


class Firefox:
    """Headless Firefox driven over Marionette, on a port it picks and writes to its profile."""

    def __init__(self, executable, work):
        self.profile = tempfile.mkdtemp(dir=work, prefix="firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for name, value in (("marionette.port", 0), ("browser.shell.checkDefaultBrowser", False),
                                ("datareporting.policy.dataSubmissionEnabled", False),
                                ("toolkit.telemetry.reportingpolicy.firstRun", False),
                                ("app.update.disabledForTesting", True),
                                ("browser.startup.homepage_override.mstone", "ignore")):
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        self.process = subprocess.Popen(
            [executable, "--headless", "--marionette", "--no-remote", "--profile", self.profile,
             "about:blank"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True, env=private_home(work))
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.monotonic() + HANG_SECONDS
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("Firefox did not start Marionette")
            time.sleep(0.05)
        self.socket = socket.create_connection(("127.0.0.1", int(open(port_file).read())),
                                               timeout=HANG_SECONDS)
        self._buffer = b""
        self._next_id = 0
        self._receive()
        self.version = self.call("WebDriver:NewSession", {}).get("capabilities", {}).get(
            "browserVersion", "?")

    def _receive(self):
        while b":" not in self._buffer:
            self._read()
        length, rest = self._buffer.split(b":", 1)
        while len(rest) < int(length):
            self._buffer = length + b":" + rest
            self._read()
            length, rest = self._buffer.split(b":", 1)
        self._buffer = rest[int(length):]
        return json.loads(rest[:int(length)])

    def _read(self):
        chunk = self.socket.recv(1 << 16)
        if not chunk:
            raise RuntimeError("Firefox closed its connection")
        self._buffer += chunk

    def call(self, command, params):
        self._next_id += 1
        message = json.dumps([0, self._next_id, command, params]).encode()
        self.socket.sendall(str(len(message)).encode() + b":" + message)
        while True:
            reply = self._receive()
            if reply[0] == 1 and reply[1] == self._next_id:
                if reply[2]:
                    raise RuntimeError("%s: %s" % (command, reply[2]))
                return reply[3]

    def script(self, body):
        return self.call("WebDriver:ExecuteScript", {"script": body, "args": []}).get("value")

    # The calls of Browser that the checks of both browsers make, so that one check drives either.

    def eval(self, expression):
        """The value of expression, awaited when it is a promise."""
        value = self.call("WebDriver:ExecuteAsyncScript", {"script": (
            "const done = arguments[arguments.length - 1];"
            " Promise.resolve().then(() => (%s)).then((v) => done({value: v}),"
            " (e) => done({error: String(e && e.stack || e)}));" % expression), "args": [],
            "scriptTimeout": HANG_SECONDS * 1000}).get("value")
        if "error" in value:
            raise RuntimeError("%s: %s" % (expression, value["error"]))
        return value.get("value")

    def wait_for(self, expression, what):
        deadline = time.monotonic() + HANG_SECONDS
        while self.eval(expression) is not True:
            if time.monotonic() > deadline:
                raise TimeoutError(what)
            time.sleep(0.01)

    def open(self, path, fragment=""):
        start = time.monotonic()
        self.call("WebDriver:Navigate", {"url": "about:blank"})
        self.call("WebDriver:Navigate", {"url": "file://" + os.path.abspath(path) + fragment})
        self.wait_for("document.readyState === 'complete' && !!document.body && "
                      "document.body.dataset.ready === '1' && location.href.startsWith('file:')",
                      "the page did not render in Firefox")
        return time.monotonic() - start

    def resize(self, width, height):
        """Sets the page's viewport to width x height, and waits for the page's layout."""
        before = self.eval("document.body && document.body.dataset.layout || null")
        outer = [width, height]
        for _ in range(3):
            self.call("WebDriver:SetWindowRect", {"width": outer[0], "height": outer[1]})
            inner = self.eval("[innerWidth, innerHeight]")
            if inner == [width, height]:
                break
            outer = [outer[0] + width - inner[0], outer[1] + height - inner[1]]
        if before is not None and inner != [width, height]:
            raise RuntimeError("Firefox kept a viewport of %r" % inner)
        if before is not None:
            self.wait_for("document.body.dataset.layout !== %s" % json.dumps(before),
                          "the page did not lay itself out after a resize")
        self.settle()

    def settle(self):
        self.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    KEYS = {"ArrowDown": "\ue015", "ArrowUp": "\ue013", "ArrowLeft": "\ue012",
            "ArrowRight": "\ue014", "PageDown": "\ue00f", "PageUp": "\ue00e", "End": "\ue010",
            "Home": "\ue011", "Escape": "\ue00c", "Enter": "\ue007"}

    def _actions(self, sources):
        self.call("WebDriver:PerformActions", {"actions": sources})
        self.call("WebDriver:ReleaseActions", {})
        self.settle()

    def key(self, key, code=None, text=None, shift=False, ctrl=False, alt=False):
        """A real key press, with modifiers held around it."""
        mods = [m for m, on in (("\ue008", shift), ("\ue009", ctrl), ("\ue00a", alt)) if on]
        value = self.KEYS.get(key, key)
        steps = ([{"type": "keyDown", "value": m} for m in mods]
                 + [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]
                 + [{"type": "keyUp", "value": m} for m in reversed(mods)])
        self._actions([{"type": "key", "id": "keyboard", "actions": steps}])

    def centre(self, selector):
        box = self.eval("(() => { const e = document.querySelector(%s); if (!e) return null;"
                        " e.scrollIntoView({block: 'nearest'}); const r = e.getBoundingClientRect();"
                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()"
                        % json.dumps(selector))
        if box is None:
            raise RuntimeError("nothing at " + selector)
        return box

    def click(self, selector, shift=False, at=None, count=1):
        """A real mouse click (count of them) at the middle of selector, or at (x, y)."""
        x, y = at or self.centre(selector)
        pointer = [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"}]
        for _ in range(count):
            pointer += [{"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]
        keys = [{"type": "pause"}] * len(pointer)
        if shift:
            keys = [{"type": "keyDown", "value": "\ue008"}] + keys + [{"type": "keyUp", "value": "\ue008"}]
            pointer = [{"type": "pause"}] + pointer + [{"type": "pause"}]
        self._actions([{"type": "key", "id": "keyboard", "actions": keys},
                       {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                        "actions": pointer}])

    def errors(self):
        return self.eval("quorlexView.problems()")

    def close(self):
        try:
            self.call("Marionette:Quit", {})
        except (RuntimeError, OSError):
            pass
        self.socket.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def screenshot(options):
    """The README's picture: the screenshots of the browser test, of a packed executable, the
    one at 1280 x 800 copied to --screenshot."""
    executable = find_browser("QUORLEX_CHROMIUM", ("chromium", "chromium-browser"), "Chromium")
    if not executable:
        return 1
    work = tempfile.mkdtemp(prefix="quorlex-screenshot-")
    browser = Browser(executable, work)
    try:
        written = screenshots(browser, packed_executable(options, work), os.path.join(work, "shots"))
        shutil.copyfile(written[-1], options.screenshot)
        print("copied to " + options.screenshot)
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


def firefox_checks(options):
    executable = find_browser("QUORLEX_FIREFOX", ("firefox-esr", "firefox"), "Firefox")
    if not executable:
        return not_found()
    work = tempfile.mkdtemp(prefix="quorlex-firefox-")
    firefox = None
    try:
        sample = os.path.join(work, os.path.basename(options.sample))
        shutil.copyfile(options.sample, sample)
        lines, _ = trace_of(options.quorlex, sample, work)
        report = report_of(options.view, sample, work, "example.html")
        firefox = Firefox(executable, work)
        firefox.call("WebDriver:Navigate", {"url": "file://" + os.path.abspath(report)})
        deadline = time.monotonic() + HANG_SECONDS
        while firefox.script("return document.body.dataset.ready === '1'") is not True:
            if time.monotonic() > deadline:
                raise TimeoutError("the page did not render in Firefox")
            time.sleep(0.05)
        print("Firefox " + firefox.version)
        shown = firefox.script("return [...document.querySelectorAll('#list .row[data-i]')]"
                               ".filter(r => r.style.display !== 'none')"
                               ".map(r => r.querySelector('.c-line').textContent).slice(0, 10)")
        check("Firefox: the worked example's rows are the lines of debug.log", shown == lines,
              "%r against %r" % (shown, lines))
        problems = firefox.script("return quorlexView.problems()")
        check("Firefox: the page met no script error and no failed check", problems == [],
              repr(problems))
        banner = firefox.script("return document.getElementById('problem').hidden")
        check("Firefox: no problem is shown", banner is True)
        firefox.script("quorlexView.select(3)")
        src = firefox.script("return document.querySelector('#hex .hb[data-o=\"0\"]').className")
        check("Firefox: selecting the reference marks its source", "src" in src.split(), src)
        if options.pack:
            executable = packed_executable(options, work)
            text = report_of(options.view, packed_text(options, work, "text", words(400000, 3)), work, "text.html")
            layout_rows(firefox, "Firefox", executable, text, report)
            # Fault 8 in the other engine, through its own key events.
            firefox.open(report)
            firefox.eval("quorlexView.select(2)")
            firefox.key("End", shift=True)
            check("Firefox, fault 8: Shift+End extends the selection to the last line",
                  firefox.eval("quorlexView.selection()") == [2, 9], repr(firefox.eval("quorlexView.selection()")))
            firefox.click('#hex .hb[data-o="2"]')
            firefox.click('#hex .hb[data-o="6"]', shift=True)
            check("Firefox, fault 7: a click and a shift-click in the output select output 2-6",
                  firefox.eval("quorlexView.outputRange()") == {"start": 2, "end": 7},
                  repr(firefox.eval("quorlexView.outputRange()")))
            check("Firefox: no problem met on the way", firefox.errors() == [], repr(firefox.errors()))
    finally:
        if firefox:
            firefox.close()
        shutil.rmtree(work, ignore_errors=True)
    print("\nfirefox: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


def size_inputs(size):
    """Inputs of every kind, each of size bytes: what the report's size bound covers."""
    randomness = random.Random(3)
    words = [bytes(randomness.choice(b"etaoinshrdlucmfwypvbgkjqxz") for _ in range(randomness.randint(1, 9)))
             for _ in range(3000)]
    text = bytearray()
    while len(text) < size:
        text += randomness.choice(words) + (b" " if randomness.random() > 0.1 else b".\n")
    binary = bytearray()
    while len(binary) < size:
        pick = randomness.random()
        if pick < 0.3:
            binary += bytes(randomness.randint(1, 40))
        elif pick < 0.6:
            binary += randomness.getrandbits(32).to_bytes(4, "little") * randomness.randint(1, 3)
        elif pick < 0.8:
            binary += randomness.choice(words) + b"\0"
        else:
            binary += randomness.randbytes(randomness.randint(1, 16))
    return {
        # Any bytes decode: random flags, every kind of token, many copies of zero cells.
        "random bytes": pseudo_random(size, 1),
        "text": bytes(text[:size]),
        "binary records": bytes(binary[:size]),
        "zeros": bytes(size),
        # Groups of eight literals: the most lines per input byte.
        "literals only": b"\0\0\x80\0" + (b"\xff" + pseudo_random(8, 2)) * ((size - 4) // 9)
                         + b"\0" * ((size - 4) % 9),
        # Groups of eight references: the most output per input byte.
        "references only": b"\0\0\0\0" + b"".join(
            b"\0" + randomness.randbytes(16) for _ in range((size - 4) // 17))
            + b"\0" * ((size - 4) % 17),
    }


def size_checks(options):
    work = tempfile.mkdtemp(prefix="quorlex-sizes-")
    size = 8 * ONE_MIB
    limit = 4 * size + 300 * 1024
    try:
        for name, data in size_inputs(size).items():
            assert len(data) == size, name
            path = write_input(work, "input.bin", data)
            report = os.path.join(work, "report.html")
            result = run(options.view, [path, report], work)
            if not check("8 MiB of %s: report written" % name, result.returncode == 0,
                         result.stderr.decode(errors="replace")):
                continue
            written = os.path.getsize(report)
            print("8 MiB of %s: report of %d bytes (%.2f times the input)"
                  % (name, written, written / size))
            check("8 MiB of %s: report under %d bytes" % (name, limit), written < limit,
                  "%d bytes" % written)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("\nsizes: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["browser", "firefox", "sizes", "screenshot"])
    parser.add_argument("--view", required=True, help="the quorlex-view program")
    parser.add_argument("--quorlex", help="the quorlex program, for debug.log")
    parser.add_argument("--sample", help="the worked example, samples/example.qlx")
    parser.add_argument("--manual", help="quorlex-view's manual page, docs/quorlex-view.1.in")
    parser.add_argument("--screenshot", help="screenshot: the PNG to write")
    parser.add_argument("--pack", help="the quorlex-pack program, for packed inputs")
    parser.add_argument("--info", dest="quorlex_info", help="the quorlex-info program, for diff tables")
    parser.add_argument("--screenshots", help="browser: the folder the screenshots go to")
    options = parser.parse_args()
    # The programs run in working directories of their own.
    for name in ("view", "quorlex", "sample", "manual", "pack", "quorlex_info", "screenshots"):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    if options.mode == "sizes":
        return size_checks(options)
    if options.mode == "screenshot":
        if not options.quorlex or not options.pack or not options.screenshot:
            parser.error("screenshot needs --quorlex, --pack and --screenshot")
        return screenshot(options)
    if not options.quorlex or not options.sample:
        parser.error(options.mode + " needs --quorlex and --sample")
    if options.mode == "firefox":
        return firefox_checks(options)
    if not options.manual or not options.pack or not options.quorlex_info:
        parser.error("browser needs --manual, --pack and --info")
    return browser_checks(options)


if __name__ == "__main__":
    sys.exit(main())
