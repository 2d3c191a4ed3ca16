#!/usr/bin/env python3
"""quorlex-view's reports in real browsers, and their size.

browser: opens reports in headless Chromium, driven through its DevTools protocol over a pipe,
and checks what a reader sees and does: the summary and its warnings, every trace line of the
worked example and a sample of a 1 MiB file against "debug.log" from quorlex on the same input,
the panes of input and output bytes in step with the list, the heat map, searches of the whole
file, links, copying rows as TSV, saving output, the keys and their list, and a window 1280 px
wide. Any error in a page's console fails it. Exits 77 (skipped) when no Chromium is found: set
QUORLEX_CHROMIUM or put chromium on PATH; with QUORLEX_REQUIRE_BROWSER set, a missing browser
fails instead.

firefox: opens the worked example's report in headless Firefox over its Marionette protocol and
checks its first rows and that the page met no script error. Skipped (77) without Firefox: set
QUORLEX_FIREFOX or put firefox-esr or firefox on PATH.

sizes: the reports of 8 MiB inputs of every kind stay under 4 times the input plus 300 KB.

screenshot: the README's picture of a report, taken in Chromium (no check).

Speed and memory are measured by bench/view_bench.py, never here.
"""

import argparse
import base64
import json
import os
import random
import re
import shutil
import socket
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

    def click(self, selector, shift=False, at=None):
        """A real mouse click at the middle of the first element selector names, or at (x, y)."""
        x, y = at or self.centre(selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.page("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "clickCount": 1, "modifiers": 8 if shift else 0})
        self.settle()

    def wheel(self, selector, delta_y):
        """One wheel event over the middle of selector."""
        x, y = self.centre(selector)
        self.page("Input.dispatchMouseEvent", {"type": "mouseWheel", "x": x, "y": y,
                                               "deltaX": 0, "deltaY": delta_y})
        self.settle()

    def key(self, key, code=None, text=None, shift=False, ctrl=False):
        down = {"type": "keyDown", "key": key, "code": code or key,
                "modifiers": (8 if shift else 0) | (2 if ctrl else 0)}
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
    browser.click('#hex .hb[data-o="3"]')
    check("worked example: a click on the token's span jumps to its source",
          "flash" in browser.cell_classes([0])[0])
    browser.click('#hex .hb[data-o="0"]')
    check("worked example: a click on the source jumps back to the token's span",
          "flash" in browser.cell_classes([1])[0])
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
          had == "the trace has 10 lines" and browser.status() == "", repr(browser.status()))
    browser.find("find-output", "FFFF")
    had = browser.status()
    browser.click('#list .row[data-i="2"]')
    check("worked example: a status ('%s') clears at the next click" % had,
          had == "the output has 10 bytes" and browser.status() == "", repr(browser.status()))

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


def no_column_cut(browser, label):
    """At the window's size, no cell of the list or of a hex pane is wider than its box."""
    cut = browser.eval("""(() => {
        const found = [];
        const wider = (e) => e.scrollWidth > e.clientWidth + 0.5;
        for (const row of document.querySelectorAll('#list .row, .list-head')) {
          if (row.style.display === 'none') continue;
          for (const cell of row.children) if (wider(cell)) found.push(cell.className + ': ' + cell.textContent);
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
    """The README's picture: the report of --sample at 1280 x 800, a reference selected, the
    search for "window" in the output under way."""
    executable = find_browser("QUORLEX_CHROMIUM", ("chromium", "chromium-browser"), "Chromium")
    if not executable:
        return 1
    work = tempfile.mkdtemp(prefix="quorlex-screenshot-")
    browser = Browser(executable, work)
    try:
        sample = os.path.join(work, os.path.basename(options.sample))
        shutil.copyfile(options.sample, sample)
        browser.open(report_of(options.view, sample, work, "sample.html"))
        browser.resize(1280, 800)
        browser.search("output-text", "window")
        browser.key("n")
        # A copy of a few words from a line or two before.
        far = browser.eval("(() => { for (let i = 100; i < quorlexView.count; i++) {"
                           " const t = quorlexView.item(i); if (t.source && t.outLen >= 6 &&"
                           " t.distance >= 8 && t.distance <= 48) return i; } return 0; })()")
        browser.eval("quorlexView.select(%d, {nearest: false})" % far)
        browser.settle()
        image = browser.page("Page.captureScreenshot", {"format": "png"})["data"]
        with open(options.screenshot, "wb") as png:
            png.write(base64.b64decode(image))
        print("screenshot of line %d written to %s" % (far + 1, options.screenshot))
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
    options = parser.parse_args()
    # The programs run in working directories of their own.
    for name in ("view", "quorlex", "sample", "manual"):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    if options.mode == "sizes":
        return size_checks(options)
    if options.mode == "screenshot":
        if not options.sample or not options.screenshot:
            parser.error("screenshot needs --sample and --screenshot")
        return screenshot(options)
    if not options.quorlex or not options.sample:
        parser.error(options.mode + " needs --quorlex and --sample")
    if options.mode == "firefox":
        return firefox_checks(options)
    if not options.manual:
        parser.error("browser needs --manual")
    return browser_checks(options)


if __name__ == "__main__":
    sys.exit(main())
