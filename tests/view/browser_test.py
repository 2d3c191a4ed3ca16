#!/usr/bin/env python3
"""quorlex-view's reports in a real browser, and their size.

browser: opens the reports of the worked example and of a 1 MiB file in headless Chromium, driven
through its DevTools protocol over a pipe, and checks what a reader sees: the summary figures,
every trace line of the worked example and a sample of the large one against "debug.log" from
quorlex on the same input, the source span of a reference, a click through to it and back, the
search boxes and the keys, and the time to first render. Any error in the page's console fails
it. Exits 77 (skipped) when no Chromium is found: set QUORLEX_CHROMIUM or put chromium on PATH;
with QUORLEX_REQUIRE_BROWSER set, a missing Chromium fails instead.

sizes: the reports of 8 MiB inputs of several kinds stay under 4 times the input plus 300 KB.
"""

import argparse
import base64
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
ONE_MIB = 1 << 20
RENDER_LIMIT_MS = 2000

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
                                        close_fds=False)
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
        self.page("Emulation.setDeviceMetricsOverride",
                  {"width": 1400, "height": 900, "deviceScaleFactor": 1, "mobile": False})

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

    def call(self, method, params=None, session=None, timeout=60):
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

    def page(self, method, params=None, timeout=60):
        return self.call(method, params, self.session, timeout)

    def eval(self, expression):
        result = self.page("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, path):
        """Loads the page and waits for its first render; returns the seconds that took."""
        start = time.monotonic()
        self.page("Page.navigate", {"url": "file://" + os.path.abspath(path)})
        deadline = start + 60
        while self.eval("document.readyState === 'complete' && document.body && "
                        "document.body.dataset.ready === '1'") is not True:
            if time.monotonic() > deadline:
                raise TimeoutError("the page did not render within a minute")
            time.sleep(0.01)
        return time.monotonic() - start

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

    def click(self, selector):
        """A real mouse click at the middle of the first element selector names."""
        box = self.eval("(() => { const e = document.querySelector(%s); if (!e) return null;"
                        " e.scrollIntoView({block: 'nearest'}); const r = e.getBoundingClientRect();"
                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()"
                        % json.dumps(selector))
        if box is None:
            raise RuntimeError("nothing to click at " + selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.page("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1],
                                                   "button": "left", "clickCount": 1})
        self.settle()

    def key(self, key, code=None, text=None):
        down = {"type": "keyDown", "key": key, "code": code or key}
        if text:
            down["text"] = text
        self.page("Input.dispatchKeyEvent", down)
        self.page("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code or key})
        self.settle()

    def find(self, form, value):
        """Types value into a search box and presses Enter, as a reader does."""
        self.eval("document.querySelector('#%s input').focus(), "
                  "document.querySelector('#%s input').select()" % (form, form))
        self.page("Input.insertText", {"text": value})
        self.key("Enter", "Enter", "\r")
        self.eval("document.activeElement.blur()")

    def settle(self):
        # Two frames: the one the page asks for, and the paint after it.
        self.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")

    def row_line(self, index):
        return self.eval("(() => { const r = document.querySelector('#list .row[data-i=\"%d\"]');"
                         " return r && r.style.display !== 'none' ? "
                         "r.querySelector('.c-line').textContent : null; })()" % index)

    def summary(self):
        return self.eval("Object.fromEntries([...document.querySelectorAll('#summary dd')]"
                         ".map(d => [d.dataset.key, d.dataset.value]))")

    def cell_classes(self, offsets):
        return self.eval("%s.map(o => { const c = document.querySelector('#hex .hb[data-o=\"' + o"
                         " + '\"]'); return c ? c.className : null; })" % json.dumps(offsets))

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


def worked_example(browser, view, quorlex, original, work, screenshot):
    sample = os.path.join(work, os.path.basename(original))
    shutil.copyfile(original, sample)
    lines, output = trace_of(quorlex, sample, work)
    report = report_of(view, sample, work, "example.html")
    browser.open(report)
    expected, tail = expected_figures(lines, os.path.getsize(sample), output)
    compare_summary(browser, expected, tail, "worked example")
    check("worked example: summary figures are the known ones",
          (expected["header"], expected["groups"], expected["literals"], expected["references"],
           expected["ending"]) == ("16", "1", "7", "1", "clean"), repr(expected))

    shown = [browser.row_line(i) for i in range(len(lines))]
    check("worked example: every trace line is the line of debug.log", shown == lines,
          "page %r, debug.log %r" % (shown, lines))

    # Line 4, the second token: output 1-3 copied from output 0-2, overlapping itself.
    row = browser.eval("(() => { const r = document.querySelector('#list .row[data-i=\"3\"]');"
                       " return [r.dataset.srcStart, r.dataset.srcEnd, r.dataset.overlap,"
                       " r.querySelector('.c-out').textContent]; })()")
    check("worked example: the second token writes output 01-03 from 00-02, overlapping",
          row == ["0", "2", "1", "01–03"], repr(row))

    browser.click('#list .row[data-i="3"] .jump')
    check("worked example: clicking the source selects the reference",
          browser.eval("quorlexView.selected()") == 3)
    classes = browser.cell_classes([0, 1, 2, 3, 4])
    check("worked example: its source 0-2 and its span 1-3 are highlighted",
          ["src" in c.split() for c in classes] == [True, True, True, False, False] and
          ["sel" in c.split() for c in classes] == [False, True, True, True, False], repr(classes))
    check("worked example: the click lands on the source's first byte", "flash" in classes[0],
          repr(classes))
    if screenshot:
        image = browser.page("Page.captureScreenshot", {"format": "png"})["data"]
        with open(screenshot, "wb") as png:
            png.write(base64.b64decode(image))
        print("screenshot written to " + screenshot)
    browser.click('#hex .hb[data-o="3"]')
    check("worked example: a click on the token's span jumps to its source",
          "flash" in browser.cell_classes([0])[0])
    browser.click('#hex .hb[data-o="0"]')
    check("worked example: a click on the source jumps back to the token's span",
          "flash" in browser.cell_classes([1])[0])

    browser.key("ArrowDown")
    check("worked example: the down arrow selects the next line",
          browser.eval("quorlexView.selected()") == 4)
    browser.key("ArrowLeft")
    check("worked example: the left arrow selects the previous reference",
          browser.eval("quorlexView.selected()") == 3)
    browser.find("find-output", "7")
    check("worked example: output offset 7 finds the literal that wrote it (line 8)",
          browser.eval("quorlexView.selected()") == 7)
    browser.find("find-input", "6")
    check("worked example: input offset 6 finds the reference read there (line 4)",
          browser.eval("quorlexView.selected()") == 3)



def large_file(browser, view, quorlex, work):
    compressed = os.path.join(work, "large.bin")
    with open(compressed, "wb") as out:
        out.write(pseudo_random(ONE_MIB, 20261222))
    lines, output = trace_of(quorlex, compressed, work)
    report = report_of(view, compressed, work, "large.html")
    print("1 MiB input: report of %d bytes, %d trace lines" % (os.path.getsize(report), len(lines)))

    wall = browser.open(report)
    first_render = browser.eval(
        "performance.getEntriesByName('quorlex-first-render')[0].startTime")
    print("1 MiB input: first render %.0f ms after navigation start (%.0f ms wall clock)"
          % (first_render, wall * 1000))
    check("1 MiB input: first render within %d ms" % RENDER_LIMIT_MS,
          first_render < RENDER_LIMIT_MS, "%.0f ms" % first_render)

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

    # A reference that copies from far back: its source link scrolls the hex view there.
    far = browser.eval("(() => { for (let i = quorlexView.count - 1; i >= 0; i--) {"
                       " const t = quorlexView.item(i); if (t.source && t.source.start >= 0 &&"
                       " t.outputOffset - t.source.start > 3000) return i; } return -1; })()")
    if check("1 MiB input: a reference copies from more than 3000 bytes back", far >= 0):
        item = browser.eval("quorlexView.item(%d)" % far)
        start = item["source"]["start"]
        browser.find("find-line", str(far + 1))
        browser.click('#list .row[data-i="%d"] .jump' % far)
        classes = browser.cell_classes([start])[0]
        check("1 MiB input: clicking line %d's source shows output %X highlighted"
              % (far + 1, start), classes is not None and "src" in classes and "flash" in classes,
              repr(classes))
        first_line = browser.eval("quorlexView.hexFirstLine()")
        check("1 MiB input: the hex view moved to the source",
              first_line * 16 <= start < (first_line + 60) * 16, "first line %d" % first_line)

    # Scrolling: the time from a jump of the list to its next painted frame.
    frames = browser.eval("""(async () => {
        const list = document.getElementById('list');
        const times = [];
        for (let k = 0; k < 40; k++) {
          const start = performance.now();
          list.scrollTop = (k * 7919 * 20) % list.scrollHeight;
          await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
          times.push(performance.now() - start);
        }
        times.sort((a, b) => a - b);
        return [times[times.length >> 1], times[times.length - 1]];
      })()""")
    print("1 MiB input: a scroll jump paints in %.1f ms (median), %.1f ms (slowest)" % tuple(frames))
    check("1 MiB input: a scroll jump paints within 100 ms", frames[1] < 100, repr(frames))


def browser_checks(options):
    executable = os.environ.get("QUORLEX_CHROMIUM") or shutil.which("chromium") or \
        shutil.which("chromium-browser")
    if not executable:
        print("SKIPPED: no Chromium found (set QUORLEX_CHROMIUM or put chromium on PATH)")
        return 1 if os.environ.get("QUORLEX_REQUIRE_BROWSER") else SKIPPED
    work = tempfile.mkdtemp(prefix="quorlex-browser-")
    browser = Browser(executable, work)
    try:
        worked_example(browser, options.view, options.quorlex, options.sample, work,
                       options.screenshot)
        large_file(browser, options.view, options.quorlex, work)
        errors = browser.errors()
        check("no error in the pages' consoles", not errors, repr(errors[:5]))
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)
    print("\nbrowser: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


def size_checks(options):
    work = tempfile.mkdtemp(prefix="quorlex-sizes-")
    size = 8 * ONE_MIB
    limit = 4 * size + 300 * 1024
    try:
        randomness = random.Random(3)
        inputs = {
            # Any bytes decode: random flags, every kind of token, many copies of zero cells.
            "random bytes": pseudo_random(size, 1),
            # Groups of eight literals: the most lines per input byte.
            "literals only": b"\0\0\x80\0" + (b"\xff" + pseudo_random(8, 2)) * ((size - 4) // 9)
                             + b"\0" * ((size - 4) % 9),
            # Groups of eight references: the most output per input byte.
            "references only": b"\0\0\0\0" + b"".join(
                b"\0" + randomness.randbytes(16) for _ in range((size - 4) // 17))
                + b"\0" * ((size - 4) % 17),
        }
        for name, data in inputs.items():
            assert len(data) == size, name
            path = os.path.join(work, "input.bin")
            with open(path, "wb") as out:
                out.write(data)
            report = os.path.join(work, "report.html")
            start = time.monotonic()
            result = run(options.view, [path, report], work)
            seconds = time.monotonic() - start
            if not check("8 MiB of %s: report written" % name, result.returncode == 0,
                         result.stderr.decode(errors="replace")):
                continue
            written = os.path.getsize(report)
            print("8 MiB of %s: report of %d bytes (%.2f times the input), written in %.1f s"
                  % (name, written, written / size, seconds))
            check("8 MiB of %s: report under %d bytes" % (name, limit), written < limit,
                  "%d bytes" % written)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("\nsizes: %d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("mode", choices=["browser", "sizes"])
    parser.add_argument("--view", required=True, help="the quorlex-view program")
    parser.add_argument("--quorlex", help="the quorlex program, for debug.log")
    parser.add_argument("--sample", help="the worked example, samples/example.qlx")
    parser.add_argument("--screenshot", help="also write a PNG of the worked example's report")
    options = parser.parse_args()
    # The programs run in working directories of their own.
    for name in ("view", "quorlex", "sample"):
        if getattr(options, name):
            setattr(options, name, os.path.abspath(getattr(options, name)))
    if options.mode == "sizes":
        return size_checks(options)
    if not options.quorlex or not options.sample:
        parser.error("browser needs --quorlex and --sample")
    return browser_checks(options)


if __name__ == "__main__":
    sys.exit(main())
