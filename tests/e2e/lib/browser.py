"""A small driver of headless Chromium through its DevTools protocol, for the
end-to-end tests of the web pages.

    with Browser() as b:
        b.goto("http://127.0.0.1:18080/login.htm")
        b.fill("input[name=login_account]", "admin")
        b.submit("form")
        b.wait_for(lambda: "reg_index.htm" in b.url())
        print(b.evaluate("document.body.innerText"))

Chromium runs as its own process with a fresh profile folder and a DevTools
port on loopback; close() ends it by its PID and removes the profile. Needs
Debian's chromium and python3-websocket. Every wait is bounded.

Every uncaught script error (Runtime.exceptionThrown), console error
(Runtime.consoleAPICalled of type "error") and error entry of the browser's
log (Log.entryAdded, e.g. a resource that failed to load) of any page is kept
in b.errors, as (url, text) pairs.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.request

import websocket

CHROMIUM = "/usr/bin/chromium"


def available():
    """True when Chromium and the WebSocket library are installed."""
    return os.path.exists(CHROMIUM)


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class BrowserError(Exception):
    pass


class Browser:
    def __init__(self, timeout=20.0, extra_args=()):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="deravud-chromium-")
        self.port = _free_port()
        args = [
            CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu",
            "--no-first-run", "--no-default-browser-check",
            "--disable-extensions", "--disable-background-networking",
            "--disable-component-update", "--disable-sync",
            "--remote-debugging-address=127.0.0.1",
            "--remote-debugging-port=%d" % self.port,
            "--remote-allow-origins=*",
            "--user-data-dir=" + self.profile, *extra_args, "about:blank",
        ]
        self.process = subprocess.Popen(
            args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.ws = None
        self.next_id = 0
        self.events = []
        self.errors = []
        try:
            self._connect()
        except Exception:
            self.close()
            raise

    # ---- Connection --------------------------------------------------------

    def _connect(self):
        deadline = time.monotonic() + self.timeout
        target = None
        while time.monotonic() < deadline and target is None:
            if self.process.poll() is not None:
                raise BrowserError("chromium ended at start")
            try:
                url = "http://127.0.0.1:%d/json/list" % self.port
                with urllib.request.urlopen(url, timeout=2) as r:
                    pages = [t for t in json.load(r) if t.get("type") == "page"]
                if pages:
                    target = pages[0]["webSocketDebuggerUrl"]
            except OSError:
                pass
            if target is None:
                time.sleep(0.2)
        if target is None:
            raise BrowserError("no DevTools page")
        self.ws = websocket.create_connection(target, timeout=self.timeout,
                                              suppress_origin=True)
        for domain in ("Page", "Runtime", "Network", "Log"):
            self.call(domain + ".enable")

    def call(self, method, **params):
        """Sends one DevTools command and returns its result."""
        self.next_id += 1
        mid = self.next_id
        self.ws.send(json.dumps({"id": mid, "method": method,
                                 "params": params}))
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            message = json.loads(self.ws.recv())
            if message.get("id") == mid:
                if "error" in message:
                    raise BrowserError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self._note(message)
        raise BrowserError("no answer to " + method)

    def _note(self, message):
        """Keeps an event, and its text in errors when it reports one."""
        self.events.append(message)
        method, params = message["method"], message.get("params", {})
        if method == "Runtime.exceptionThrown":
            d = params.get("exceptionDetails", {})
            text = d.get("exception", {}).get("description") or d.get("text")
            self.errors.append((d.get("url", ""), text))
        elif (method == "Runtime.consoleAPICalled"
              and params.get("type") == "error"):
            args = params.get("args", [])
            self.errors.append(("", " ".join(
                str(a.get("value", a.get("description", ""))) for a in args)))
        elif (method == "Log.entryAdded"
              and params.get("entry", {}).get("level") == "error"):
            e = params["entry"]
            self.errors.append((e.get("url", ""), e.get("text", "")))

    def on_new_document(self, script):
        """Runs the script in every page before the page's own scripts."""
        self.call("Page.addScriptToEvaluateOnNewDocument", source=script)

    def drain(self, seconds=0.3):
        """Reads the events that arrive within the time (late errors)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.ws.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                break
            if "method" in message:
                self._note(message)
        self.ws.settimeout(self.timeout)

    # ---- Pages ---------------------------------------------------------------

    def goto(self, url):
        """Loads the URL and waits for its load event."""
        self.events = []
        self.call("Page.navigate", url=url)
        self.wait_for_load()

    def wait_for_load(self):
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if any(e.get("method") == "Page.loadEventFired"
                   for e in self.events):
                return
            self.ws.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                message = json.loads(self.ws.recv())
            except websocket.WebSocketTimeoutException:
                break
            if "method" in message:
                self._note(message)
        self.ws.settimeout(self.timeout)
        if not any(e.get("method") == "Page.loadEventFired"
                   for e in self.events):
            raise BrowserError("page did not load")

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page."""
        result = self.call("Runtime.evaluate", expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError("script: %s" % result["exceptionDetails"])
        return result.get("result", {}).get("value")

    def url(self):
        return self.evaluate("location.href")

    def html(self):
        return self.evaluate("document.documentElement.outerHTML")

    def fill(self, selector, value):
        """Sets the value of the form element that the CSS selector finds."""
        ok = self.evaluate(
            "(function(){var e=document.querySelector(%s); if(!e) return false;"
            " if(e.type=='checkbox'){e.checked=%s;} else {e.value=%s;}"
            " return true;})()" % (json.dumps(selector),
                                   "true" if value is True else "false",
                                   json.dumps(value if isinstance(value, str)
                                              else "")))
        if not ok:
            raise BrowserError("no element " + selector)

    def submit(self, selector="form"):
        """Submits the form and waits for the next page."""
        self.events = []
        ok = self.evaluate(
            "(function(){var f=document.querySelector(%s); if(!f) return false;"
            " f.submit(); return true;})()" % json.dumps(selector))
        if not ok:
            raise BrowserError("no form " + selector)
        self.wait_for_load()

    def wait_for(self, condition, timeout=None):
        """Polls a function until it returns true; False after the time."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            try:
                if condition():
                    return True
            except BrowserError:
                pass
            time.sleep(0.2)
        return False

    def cookies(self):
        """Every cookie the browser keeps (name, value, expires, httpOnly,
        sameSite, session ...)."""
        return self.call("Network.getAllCookies").get("cookies", [])

    # ---- End ---------------------------------------------------------------

    def close(self):
        if self.ws is not None:
            try:
                self.ws.close()
            except Exception:
                pass
            self.ws = None
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
            except OSError:
                pass
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(5)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
