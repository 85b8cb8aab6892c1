"""Drives the built program on a private X server, as a user would.

Each test gets its own desktop (scripts/xdesktop.py: Xvfb on a free display,
a D-Bus session bus of its own, an openbox window manager for real frames
and close requests) and its own settings folder. Keys and clicks go through XTEST (xdotool), the clipboard through
xclip. Every process started here is ended by its pid when the test ends, and
dies with the harness should the harness itself be killed.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import settingsfile  # noqa: E402
from xdesktop import DesktopError, XDesktop, wait_for  # noqa: E402

SCREEN_W, SCREEN_H = 1280, 1024
TWIPS_PER_PX = 15  # the server's 96 dpi
DEADLINE_S = 100   # the whole test, below CTest's timeout
TOOLS = ("xdotool", "xclip", "xwininfo", "xprop")

# A test's failure; the desktop's own faults are failures too.
Failure = DesktopError


def log(*args):
    print("[e2e %6.2f]" % (time.monotonic() - _T0), *args, flush=True)


_T0 = time.monotonic()


def crlf(*lines):
    """Lines, each followed by CR LF."""
    return "".join(line + "\r\n" for line in lines)


def write_qnr(path, section, records):
    """A data file written by the program's own writer (the write_datafile
    tool named by PELLARIN_WRITE_DATAFILE): code page 932, CR LF."""
    tool = os.environ.get("PELLARIN_WRITE_DATAFILE")
    if not tool:
        raise Failure("PELLARIN_WRITE_DATAFILE names no data-file writer")
    subprocess.run([tool, path, section, "test fixture"], input="".join(r + "\n" for r in records).encode("utf-8"),
                   check=True)
    return path


class Desktop(XDesktop):
    """The program's test desktop, its settings folder and the processes
    started on it; a context manager."""

    def __init__(self, program, samples=None, wm="openbox"):
        super().__init__(wm, (SCREEN_W, SCREEN_H), tempfile.mkdtemp(prefix="pellarin-e2e-"), log)
        self.program = os.path.abspath(program)
        self.samples = samples
        self.failed = False
        self.config = os.path.join(self.tmp, "config")
        self.data = os.path.join(self.tmp, "data")
        for d in (self.config, self.data):
            os.makedirs(d, mode=0o700)

    # ------------------------------------------------------------ set-up

    def __enter__(self):
        missing = [t for t in TOOLS if not shutil.which(t)]
        if missing:
            raise Failure("missing tools: " + " ".join(missing) + " (scripts/test installs them)")
        if not os.access(self.program, os.X_OK):
            raise Failure("no program at " + self.program)
        signal.signal(signal.SIGTERM, self._on_signal)
        signal.signal(signal.SIGALRM, self._on_signal)
        signal.alarm(DEADLINE_S)
        try:
            self.start_desktop()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _on_signal(self, signum, _frame):
        raise Failure("stopped by signal %d (test deadline %d s)" % (signum, DEADLINE_S))

    def env(self):
        return dict(super().env(), XDG_CONFIG_HOME=self.config)

    # ------------------------------------------------------------ tear-down

    def __exit__(self, etype, exc, tb):
        signal.alarm(0)
        self.failed = etype is not None
        if self.failed:
            self._report_failure()
        self.stop_desktop()
        if self.failed:
            log("kept", self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def _report_failure(self):
        if shutil.which("import") and self.display:
            shot = os.path.join(self.tmp, "screen.png")
            subprocess.run(["import", "-display", self.display, "-window", "root", shot],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
            log("screen shot:", shot)
        for name in ("pellarin", "pellarin-2"):
            path = os.path.join(self.tmp, name + ".log")
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    text = f.read().strip()
                if text:
                    log(name + " output:\n" + text)

    # ------------------------------------------------------------ X tools

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "40", *keys, check=True)
        time.sleep(0.05)

    def type(self, text):
        self.x("xdotool", "type", "--delay", "40", text, check=True)
        time.sleep(0.05)

    def windows(self, name=".*"):
        """Visible windows whose name matches the regular expression."""
        out = self.x("xdotool", "search", "--onlyvisible", "--name", name)
        return [int(w) for w in out.split()]

    def window_name(self, wid):
        return self.x("xdotool", "getwindowname", str(wid)).rstrip("\n")

    def find_window(self, title, timeout=20):
        """The one visible window with this exact title."""
        pattern = "^" + re.escape(title) + "$"
        found = wait_for("a window titled %r" % title, lambda: self.windows(pattern), timeout)
        if len(found) != 1:
            raise Failure("%d windows titled %r" % (len(found), title))
        return found[0]

    def is_visible(self, wid):
        return "IsViewable" in self.x("xwininfo", "-id", str(wid))

    def active(self):
        out = self.x("xdotool", "getactivewindow").strip()
        return int(out) if out.isdigit() else None

    def wait_active(self, wid, timeout=10):
        wait_for("window %d to be active" % wid, lambda: self.active() == wid, timeout)
        time.sleep(0.2)  # let the program take the focus-in

    def wait_new_active(self, known, timeout=10):
        """The next active window that is none of `known`."""
        def new_one():
            a = self.active()
            return a if a and a not in known and self.is_visible(a) else None
        return wait_for("a new active window", new_one, timeout)

    def geometry(self, wid):
        """Client area (x, y, w, h) and outer frame (x, y, w, h) in pixels."""
        info = self.x("xwininfo", "-id", str(wid))

        def field(label):
            m = re.search(r"^\s*" + re.escape(label) + r":\s*(-?\d+)", info, re.M)
            if not m:
                raise Failure("no %r in xwininfo output" % label)
            return int(m.group(1))

        x, y = field("Absolute upper-left X"), field("Absolute upper-left Y")
        w, h = field("Width"), field("Height")
        ext = self.x("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS")
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", ext)
        left, right, top, bottom = (int(v) for v in m.groups()) if m else (0, 0, 0, 0)
        return (x, y, w, h), (x - left, y - top, w + left + right, h + top + bottom)

    def prop(self, wid, name):
        """The window's property as xprop prints it, after the "=" or ":" (None when unset)."""
        out = self.x("xprop", "-id", str(wid), name).strip()
        if not out or out.endswith("not found.") or out.endswith("no such atom on any window."):
            return None
        sep = "=" if "=" in out else ":"
        return out.split(sep, 1)[1].strip()

    def grab(self, wid, rect):
        """The window's pixels in rect (x, y, w, h of its client area), raw RGB bytes."""
        r = subprocess.run(["import", "-window", str(wid), "-crop", "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1]),
                            "rgb:-"], env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        if r.returncode != 0:
            raise Failure("import failed: " + r.stderr.decode(errors="replace").strip())
        return r.stdout

    def click(self, wid, x, y, button=1, repeat=1, modifier=None):
        """Clicks at (x, y) of the window's client area."""
        self.x("xdotool", "mousemove", "--window", str(wid), str(x), str(y), check=True)
        time.sleep(0.1)
        if modifier:
            self.x("xdotool", "keydown", modifier, check=True)
        self.x("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button), check=True)
        if modifier:
            self.x("xdotool", "keyup", modifier, check=True)
        time.sleep(0.1)

    # ------------------------------------------------------------ clipboard

    def clipboard(self, selection="clipboard"):
        """The selection's text, or None when no owner offers text."""
        r = subprocess.run(["xclip", "-o", "-selection", selection], env=self.env(), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=10)
        if r.returncode != 0:
            return None
        return r.stdout.decode("utf-8")

    def set_clipboard(self, text, selection="clipboard"):
        """Puts text on the clipboard (or the primary selection); xclip stays as its owner until another
        client takes it."""
        p = self.spawn("xclip", ["xclip", "-quiet", "-i", "-selection", selection], stdin=subprocess.PIPE)
        p.stdin.write(text.encode("utf-8"))
        p.stdin.close()
        p.stdin = None
        wait_for("xclip to own the " + selection, lambda: self.clipboard(selection) == text, timeout=10)

    def expect_clipboard(self, expected, what, timeout=10):
        """Waits until the clipboard holds `expected`."""
        try:
            wait_for(what, lambda: self.clipboard() == expected, timeout)
        except Failure:
            raise Failure("%s: the clipboard holds %r, expected %r" % (what, self.clipboard(), expected))
        log("ok:", what)

    def expect_clipboard_kept(self, expected, what, settle=1.0):
        """After `settle` seconds the clipboard still holds `expected`."""
        time.sleep(settle)
        got = self.clipboard()
        if got != expected:
            raise Failure("%s: the clipboard holds %r, expected it unchanged, %r" % (what, got, expected))
        log("ok:", what)

    # ------------------------------------------------------------ files

    def fixture(self, name, section, records):
        return write_qnr(os.path.join(self.data, name), section, records)

    def sample(self, name):
        if not self.samples:
            raise Failure("no samples folder given")
        path = os.path.join(self.samples, name)
        if not os.path.isfile(path):
            raise Failure("no sample file " + path)
        return path

    @property
    def settings_file(self):
        return os.path.join(self.config, "Pellarin", "Pellarin.ini")

    def write_settings(self, sections):
        """Writes the settings file as the program reads it (scripts/settingsfile.py)."""
        settingsfile.write(self.settings_file, sections)

    def read_settings(self):
        """The settings file as {section: {key: value}}."""
        if not os.path.exists(self.settings_file):
            raise Failure("no settings file at " + self.settings_file)
        return settingsfile.read(self.settings_file)

    # ------------------------------------------------------------ the program

    def start(self, env=None, on_x=True):
        """Starts the program and waits for its main window, active (on_x: on the X server)."""
        n = sum(1 for name, _ in self.procs if name.startswith("pellarin"))
        app = App(self, self.spawn("pellarin" if n == 0 else "pellarin-%d" % (n + 1), [self.program], env=env))
        log("pellarin pid", app.proc.pid)
        if on_x:
            app.main = self.find_window("Pellarin")
            self.wait_active(app.main)
        return app

    def start_ibus(self):
        """ibus-daemon on the desktop's session bus; the environment to reach it."""
        # The engines are Python programs for the system's Python.
        env = dict(self.env(), PATH="/usr/bin:/bin:" + os.environ.get("PATH", ""))
        ibus = self.spawn("ibus", ["ibus-daemon", "--panel=disable", "--replace"], env=env, stdin=subprocess.DEVNULL)

        def answers():
            # list-engine fails until it reaches the daemon; it needs no
            # engine set, and the daemon's address differs between ibus
            # versions (an abstract socket, or a file).
            if ibus.poll() is not None:
                raise Failure("ibus-daemon ended; see " + os.path.join(self.tmp, "ibus.log"))
            return subprocess.run(["ibus", "list-engine"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=10).returncode == 0
        wait_for("ibus-daemon to answer", answers, timeout=20, interval=0.3)
        log("ibus-daemon pid", ibus.pid)
        self.ibus_env = env
        return env

    def ibus_engine(self, engine, settings=()):
        """Switches the focused input context to the engine (it needs one focused).
        settings: (schema, key, value) for gsettings, set first."""
        for schema, key, value in settings:
            subprocess.run(["gsettings", "set", schema, key, value], env=self.ibus_env, check=True, timeout=10)

        def switched():
            subprocess.run(["ibus", "engine", engine], env=self.ibus_env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10)
            r = subprocess.run(["ibus", "engine"], env=self.ibus_env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=10)
            return r.stdout.decode().strip() == engine
        wait_for("ibus to take the engine " + engine, switched, timeout=20, interval=0.5)
        time.sleep(0.5)
        log("ibus engine", engine)

    def start_weston(self):
        """A headless Wayland compositor; its socket's name."""
        name = "wayland-pellarin"
        p = self.spawn("weston", ["weston", "--backend=headless-backend.so", "--socket=" + name, "--idle-time=0"])
        wait_for("weston's socket", lambda: p.poll() is None and os.path.exists(os.path.join(self.runtime, name)),
                 timeout=15)
        log("weston pid", p.pid)
        return name


class App:
    def __init__(self, desk, proc):
        self.desk = desk
        self.proc = proc
        self.main = None

    def expect_running(self):
        if self.proc.poll() is not None:
            raise Failure("the program ended unexpectedly, exit status %s" % self.proc.returncode)

    def wait_exit(self, what, timeout=15):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %d s after %s" % (timeout, what))
        if self.proc.returncode != 0:
            raise Failure("the program ended with status %d after %s" % (self.proc.returncode, what))
        log("ok: the program ended after", what)

    def menu(self, menu_key, item_key):
        """Opens a drop-down menu by its access key and chooses an item by its own."""
        d = self.desk
        shown = lambda: set(d.x("xdotool", "search", "--onlyvisible", "--class", "pellarin").split())
        before = shown()
        d.key("alt+" + menu_key)
        wait_for("the drop-down menu", lambda: shown() - before, timeout=10)
        time.sleep(0.1)
        d.key(item_key)

    def exit_by_menu(self):
        self.desk.wait_active(self.main)
        self.menu("f", "x")  # ﾌｧｲﾙ(&F) > 終了(&X)
        self.wait_exit("終了(&X)")

    def signal(self, signum):
        """Sends the program a signal, as a logout or a shutdown would."""
        self.expect_running()
        self.proc.send_signal(signum)
        self.wait_exit("signal %d" % signum)

    def close_by_wm(self):
        """Alt+F4 is the window manager's binding: openbox sends the close request."""
        self.desk.wait_active(self.main)
        self.desk.key("alt+F4")
        self.wait_exit("the window manager's close request")
