"""Headless Chromium driven through its DevTools protocol on a pipe (no network port), for
what a screenshot cannot tell: where the browser scrolled to, how long it took. Started as
the page map's browser test starts Chromium (--headless, --disable-gpu, a new
--user-data-dir, --no-sandbox only as root); the page itself keeps running no script of its
own, the questions are asked from outside.

    with Browser(chromium, 1280, 800) as browser:
        browser.open("file:///.../T.html#1987-0012")
        browser.evaluate("window.scrollY")
"""
import json
import os
import shutil
import subprocess
import tempfile


class DevToolsError(Exception):
    pass


class Browser:
    """Chromium with the protocol on file descriptors 3 (commands) and 4 (replies and
    events), each message a JSON text ended by a zero byte, and one page of the given size."""

    def __init__(self, chromium, width, height):
        self.profile = tempfile.mkdtemp(prefix="norl-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def fds():
            # Through copies above 4, so that neither end is overwritten before it is moved,
            # and so that both lose the close-on-exec flag the pipe gave them.
            ends = [os.dup(to_child_r), os.dup(from_child_w)]
            os.dup2(ends[0], 3)
            os.dup2(ends[1], 4)

        args = [chromium, "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + self.profile,
                "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
        # The descriptors made in the child must outlive its start: nothing is closed there.
        self.proc = subprocess.Popen(args, preexec_fn=fds, close_fds=False,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None
        try:
            target = self.call("Target.createTarget", url="about:blank")["targetId"]
            self.session = self.call("Target.attachToTarget", targetId=target,
                                     flatten=True)["sessionId"]
            self.call("Page.enable")
            self.call("Performance.enable")
            self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                      deviceScaleFactor=1, mobile=False)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 1 << 20)
            if not chunk:
                raise DevToolsError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, **params):
        """Sends a command to the page (to the browser before one is attached) and returns
        its result; events that come meanwhile are kept for wait_event."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if self.session:
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise DevToolsError("%s: %s" % (method, reply["error"]))
                return reply["result"]
            self.events.append(reply)

    def wait_event(self, method):
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method:
                    return self.events.pop(i)
            self.events.append(self.read())

    def open(self, url):
        """Opens url and returns once its load event has fired."""
        self.events.clear()
        self.call("Page.navigate", url=url)
        self.wait_event("Page.loadEventFired")

    def evaluate(self, expression):
        reply = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in reply:
            raise DevToolsError("%s: %s" % (expression, reply["exceptionDetails"]))
        return reply["result"].get("value")

    def close(self):
        if self.proc.poll() is None:
            try:
                self.session = None
                os.write(self.to_child, json.dumps(
                    {"id": 0, "method": "Browser.close", "params": {}}).encode() + b"\0")
            except OSError:
                pass
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for fd in (self.to_child, self.from_child):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)
