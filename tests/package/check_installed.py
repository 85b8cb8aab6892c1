#!/usr/bin/env python3
"""The installed package brought up to a newer release of Japan Post's data,
as a user would: run as root on a system where the package was just
installed (CI runs it on fresh Debian systems after apt-get install).

A server of its own on 127.0.0.1 serves a release newer than the bundled one
(Japan Post's bundled files with one town row added and one changed);
`pellarin-convert --refresh --from http://127.0.0.1:PORT/` switches
/var/lib/pellarin/current to it. Then pellarin-find finds the added town for a
new user and for one whose settings the window stored at its exit before the
refresh, and so does the window after a restart; a truncated archive leaves
everything as it was; a user without root is told how to run it; remove and
purge leave the system clean.

    tests/package/check_installed.py SAMPLES_DIR     (samples/japanpost/<release>)
"""

import hashlib
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from xdesktop import XDesktop, wait_for  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_package import check, failures  # noqa: E402

ROOT = "/var/lib/pellarin"
ADDED = ('13101,"100  ","1000099","ﾄｳｷｮｳﾄ","ﾁﾖﾀﾞｸ","ｻｯｼﾝﾁｮｳ","東京都","千代田区","刷新町",0,0,0,0,0,0')
CHANGED = ("皇居外苑", "皇居外苑広場")
NEW_DATE = (2026, 6, 24, 10, 0, 0)


def run(*argv, env=None, user=None):
    """Runs a command, env added to this process's environment (user: as that user, from /)."""
    if user:
        argv = ("runuser", "-u", user, "--") + argv
    return subprocess.run(argv, capture_output=True, text=True, env=dict(os.environ, **(env or {})),
                          cwd="/" if user else None)


def newer_release(samples, folder):
    """The bundled release with ADDED added and CHANGED changed, dated NEW_DATE."""
    os.makedirs(folder)
    with zipfile.ZipFile(os.path.join(samples, "ken_all.zip")) as z:
        text = z.read("KEN_ALL.CSV").decode("cp932")
    text = text.replace('"%s",0' % CHANGED[0], '"%s",0' % CHANGED[1], 1) + ADDED + "\r\n"
    with zipfile.ZipFile(os.path.join(folder, "ken_all.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("KEN_ALL.CSV", NEW_DATE), text.encode("cp932"), zipfile.ZIP_DEFLATED)
    shutil.copy(os.path.join(samples, "jigyosyo.zip"), folder)


def serve(folder):
    """An HTTP server on 127.0.0.1 serving folder; its base URL."""
    handler = lambda *a: http.server.SimpleHTTPRequestHandler(*a, directory=folder)  # noqa: E731
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d/" % server.server_address[1]


def state():
    """What current names and a digest of every file under /var/lib/pellarin (but the refresh's lock file)."""
    digest = hashlib.sha256()
    for folder, dirs, files in sorted(os.walk(ROOT)):
        dirs.sort()
        for name in sorted(set(files) - {".lock"}):
            path = os.path.join(folder, name)
            digest.update(path.encode())
            with open(path, "rb") as f:
                digest.update(f.read())
    return os.readlink(os.path.join(ROOT, "current")), digest.hexdigest()


def user_env(home):
    """The variables that make a user of home."""
    return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")}


def window_search(desk, env, key):
    """Starts the installed window with env, searches key, returns the copied result lines; exits by the menu."""
    app = desk.spawn("pellarin", ["pellarin"], env=dict(desk.env(), **env))
    wid = wait_for("the main window", lambda: desk.x("xdotool", "search", "--onlyvisible", "--name", "^Pellarin$")
                   .strip().split("\n")[0], timeout=60)
    desk.x("xdotool", "windowactivate", "--sync", wid, check=True)
    time.sleep(1)
    if key is not None:
        subprocess.run(["xclip", "-selection", "clipboard"], input=key.encode(), env=desk.env(), check=True)
        desk.x("xdotool", "key", "ctrl+v", "Return", check=True)
        time.sleep(1)
        desk.x("xdotool", "key", "ctrl+c", check=True)
        time.sleep(0.5)
    copied = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, env=desk.env()).stdout
    desk.x("xdotool", "key", "alt+f", "x", check=True)
    wait_for("the window to exit", lambda: app.poll() is not None, timeout=20)
    return copied.decode("utf-8", "replace")


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    samples = argv[1]
    check(os.readlink(os.path.join(ROOT, "current")) == "/usr/share/pellarin",
          "install: /var/lib/pellarin/current names the bundled data")
    tmp = tempfile.mkdtemp(prefix="pellarin-installed-")
    os.chmod(tmp, 0o755)
    existing, fresh = os.path.join(tmp, "existing"), os.path.join(tmp, "fresh")
    for home in (existing, fresh):
        os.makedirs(home)

    with XDesktop() as desk:
        # An existing user: the window stores the defaults' list at its exit.
        window_search(desk, user_env(existing), None)
        stored = os.path.join(existing, ".config", "Pellarin", "Pellarin.ini")
        check(os.path.exists(stored) and "/var/lib/pellarin/current/13.qnr" in open(stored, encoding="utf-8").read(),
              "the window's exit stored the list through current")
        before = run("pellarin-find", "刷新町", env=user_env(existing))
        check(before.returncode == 1, "before the refresh no one finds 刷新町")

        # A truncated archive changes nothing.
        broken = os.path.join(tmp, "broken")
        newer_release(samples, broken)
        with open(os.path.join(broken, "ken_all.zip"), "r+b") as f:
            f.truncate(os.path.getsize(f.name) // 2)
        was = state()
        r = run("pellarin-convert", "--refresh", "--from", serve(broken))
        check(r.returncode == 1 and "ken_all.zip" in r.stderr, "a truncated archive fails naming it: " + r.stderr.strip())
        check(state() == was, "a truncated archive leaves /var/lib/pellarin as it was")

        # Not root: told how to run it.
        newer = os.path.join(tmp, "newer")
        newer_release(samples, newer)
        url = serve(newer)
        # A root folder made by debootstrap in a private folder is root's
        # alone; every installed system has it 0755, as the user needs.
        root_mode = os.stat("/").st_mode & 0o7777
        os.chmod("/", root_mode | 0o055)
        try:
            r = run("pellarin-convert", "--refresh", "--from", url, user="nobody")
        finally:
            os.chmod("/", root_mode)
        check(r.returncode == 1 and "sudo" in r.stderr, "a user without root is told to use sudo: " + r.stderr.strip())
        check(state() == was, "and nothing changed")

        # The refresh.
        r = run("pellarin-convert", "--refresh", "--from", url)
        check(r.returncode == 0, "the refresh succeeds: " + (r.stderr.strip() or r.stdout.strip()))
        target = os.readlink(os.path.join(ROOT, "current"))
        check(target != "/usr/share/pellarin" and os.path.isdir(os.path.join(ROOT, "current")),
              "current names the new release: " + target)
        for who, home in (("a new user", fresh), ("an existing user", existing)):
            r = run("pellarin-find", "刷新町", env=user_env(home))
            check(r.returncode == 0 and r.stdout == "100-0099\t東京都千代田区刷新町\n",
                  "%s finds the added town: %r" % (who, r.stdout))
            r = run("pellarin-find", "皇居外苑広場", env=user_env(home))
            check(r.returncode == 0 and "100-0002" in r.stdout, "%s finds the changed town" % who)
        version = run("pellarin-find", "--version", env=user_env(fresh)).stdout
        check("2026-06-24" in version, "pellarin-find --version names the new release: " + version.strip())
        version = run("pellarin-convert", "--version").stdout
        check("2026-06-24" in version, "pellarin-convert --version names the new release: " + version.strip())
        copied = window_search(desk, user_env(existing), "刷新町")
        check(copied == "100-0099\t東京都千代田区刷新町\r\n", "the window after a restart finds it: %r" % copied)
        r = run("pellarin-convert", "--refresh", "--from", url)
        check(r.returncode == 0 and "already current" in r.stderr, "the same release again: already current")

    # Remove keeps the refreshed data, purge takes it all.
    apt = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "remove", "-y", "-qq", "pellarin"], env=apt, check=True, stdout=subprocess.DEVNULL)
    check(os.path.isdir(os.path.join(ROOT, "current")), "remove keeps the refreshed release")
    subprocess.run(["apt-get", "purge", "-y", "-qq", "pellarin"], env=apt, check=True, stdout=subprocess.DEVNULL)
    check(not os.path.exists(ROOT), "purge removes /var/lib/pellarin")
    shutil.rmtree(tmp, ignore_errors=True)

    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
