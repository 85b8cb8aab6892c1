#!/usr/bin/env python3
"""A private X desktop: Xvfb on a free display, a D-Bus session bus of its
own and a window manager. The one way the end-to-end tests, the screenshots
and the Orca transcript start a desktop.

As a command:
    scripts/xdesktop.py [--wm openbox|xfwm4|none] [--size WxH] [--] COMMAND...
runs COMMAND on the desktop (DISPLAY, DBUS_SESSION_BUS_ADDRESS and
XDG_RUNTIME_DIR set, QT_QPA_PLATFORM=xcb, the caller's Wayland and session
variables removed), then ends every process it started, and exits with
COMMAND's status.

As a module: XDesktop(...).start_desktop() ... stop_desktop(), or a with-block.

- The display is one Xvfb itself reports free (-displayfd), tried from a
  number derived from the process id, so parallel desktops do not meet;
  nothing is fixed.
- Desktop programs (xfwm4's settings, ibus, Orca's accessibility bus) find
  this desktop's bus and never the caller's.
- Every process started here dies with its starter (PR_SET_PDEATHSIG) and is
  ended, newest first, when the desktop stops.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The window managers a desktop can run, and how each is started.
WINDOW_MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "xfwm4": ["xfwm4", "--compositor=off", "--sm-client-disable"],
}
# Variables of the caller's own session that must not reach the desktop.
CALLERS_SESSION = ("WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "QT_IM_MODULE", "XMODIFIERS",
                   "GTK_IM_MODULE", "SESSION_MANAGER", "QT_QPA_PLATFORMTHEME", "DESKTOP_SESSION",
                   "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS", "TERM")


class DesktopError(Exception):
    pass


def wait_for(what, fn, timeout=10.0, interval=0.05):
    """Polls fn until it returns a true value; fails naming `what`."""
    end = time.monotonic() + timeout
    while True:
        last = fn()
        if last:
            return last
        if time.monotonic() > end:
            raise DesktopError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def _die_with_parent():
    # PR_SET_PDEATHSIG: a helper must not outlive a starter that was killed.
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGKILL, 0, 0, 0)
    except (OSError, AttributeError):
        pass


class XDesktop:
    def __init__(self, wm="openbox", size=(1280, 1024), tmp=None, log=None):
        if wm and wm not in WINDOW_MANAGERS:
            raise DesktopError("unknown window manager " + wm)
        self.wm = wm
        self.size = size
        self.tmp = tmp or tempfile.mkdtemp(prefix="pellarin-desktop-")
        self.runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.log = log or (lambda *args: None)
        self.procs = []  # (name, Popen), ended newest first
        self.display = None
        self.bus_address = None

    def __enter__(self):
        self.start_desktop()
        return self

    def __exit__(self, *exc):
        self.stop_desktop()
        return False

    def start_desktop(self):
        missing = [t for t in ("Xvfb", "dbus-daemon", "xprop") + ((self.wm,) if self.wm else ())
                   if not shutil.which(t)]
        if missing:
            raise DesktopError("missing tools: " + " ".join(missing))
        try:
            self._start_x()
            self._start_bus()
            if self.wm:
                self._start_wm()
        except BaseException:
            self.stop_desktop()
            raise

    def stop_desktop(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(3)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait(3)
            if p.stdin:
                p.stdin.close()
        self.procs.clear()

    def env(self):
        """The environment of a program on this desktop."""
        e = {k: v for k, v in os.environ.items() if k not in CALLERS_SESSION}
        e.update(DISPLAY=self.display or "", XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="xcb",
                 LANG="C.UTF-8", LC_ALL="C.UTF-8")
        if self.bus_address:
            e["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return e

    def spawn(self, name, argv, env=None, stdin=None):
        """Starts a program on the desktop; its output goes to TMP/NAME.log."""
        logf = open(os.path.join(self.tmp, name + ".log"), "ab")
        p = subprocess.Popen(argv, env=env or self.env(), stdin=stdin, stdout=logf, stderr=subprocess.STDOUT,
                             preexec_fn=_die_with_parent)
        logf.close()
        self.procs.append((name, p))
        return p

    def x(self, *argv, timeout=10, check=False):
        """Runs an X client on the desktop; its standard output (check: a failure raises)."""
        r = subprocess.run(list(argv), env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=timeout)
        if check and r.returncode != 0:
            raise DesktopError("%s failed: %s" % (" ".join(argv), r.stderr.decode(errors="replace").strip()))
        return r.stdout.decode(errors="replace")

    # ------------------------------------------------------------ the pieces

    def _start_x(self):
        first = 100 + os.getpid() % 500
        for n in range(first, first + 20):
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            if self._try_display(n):
                return
        raise DesktopError("no free display for Xvfb; see " + os.path.join(self.tmp, "xvfb.log"))

    def _try_display(self, n):
        # Xvfb writes the display's number to the pipe once it accepts
        # clients, or ends when the display is taken.
        r, w = os.pipe()
        logf = open(os.path.join(self.tmp, "xvfb.log"), "ab")
        p = subprocess.Popen(["Xvfb", ":%d" % n, "-displayfd", str(w), "-screen", "0",
                              "%dx%dx24" % self.size, "-nolisten", "tcp", "-noreset"],
                             stdout=logf, stderr=subprocess.STDOUT, pass_fds=(w,), preexec_fn=_die_with_parent)
        logf.close()
        os.close(w)
        got = b""
        end = time.monotonic() + 15
        try:
            while not got.endswith(b"\n"):
                left = end - time.monotonic()
                if left <= 0:
                    p.kill()
                    p.wait()
                    raise DesktopError("Xvfb :%d did not start in time" % n)
                ready, _, _ = select.select([r], [], [], min(left, 0.5))
                if ready:
                    chunk = os.read(r, 64)
                    if not chunk:
                        p.wait(5)
                        return False
                    got += chunk
                elif p.poll() is not None:
                    return False
        finally:
            os.close(r)
        self.procs.append(("xvfb", p))
        self.display = ":" + got.decode().strip()
        self.log("Xvfb on", self.display, "pid", p.pid)
        return True

    def _start_bus(self):
        bus = os.path.join(self.tmp, "bus")
        address = "unix:path=" + bus
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address])
        wait_for("the D-Bus session socket", lambda: os.path.exists(bus), timeout=10)
        self.bus_address = address

    def _start_wm(self):
        p = self.spawn(self.wm, WINDOW_MANAGERS[self.wm])
        wait_for(self.wm + " to manage the screen",
                 lambda: p.poll() is None and "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 timeout=15)
        if p.poll() is not None:
            raise DesktopError(self.wm + " ended")
        if self.wm != "openbox":
            time.sleep(1)  # it takes over the screen in steps
        self.log(self.wm, "pid", p.pid)


def main(argv):
    import argparse
    ap = argparse.ArgumentParser(prog="xdesktop.py", description="Runs COMMAND on a private X desktop.")
    ap.add_argument("--wm", default="openbox", choices=sorted(WINDOW_MANAGERS) + ["none"])
    ap.add_argument("--size", default="1280x1024", help="the screen, WIDTHxHEIGHT (default 1280x1024)")
    ap.add_argument("command", nargs=argparse.REMAINDER)
    a = ap.parse_args(argv)
    command = a.command[1:] if a.command[:1] == ["--"] else a.command
    if not command:
        ap.error("no COMMAND given")
    try:
        size = tuple(int(v) for v in a.size.split("x"))
        if len(size) != 2:
            raise ValueError
    except ValueError:
        ap.error("--size takes WIDTHxHEIGHT")
    tmp = tempfile.mkdtemp(prefix="pellarin-desktop-")
    try:
        with XDesktop(None if a.wm == "none" else a.wm, size, tmp) as desk:
            return subprocess.run(command, env=desk.env()).returncode
    except DesktopError as e:
        print("xdesktop.py: " + str(e), file=sys.stderr)
        return 2
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
