#!/usr/bin/env python3
"""Builds the Debian package from a built tree and checks it from outside.

- The file is pellarin_<version>_<arch>.deb, its version naming the Debian
  release it was built on, and it declares the packages that hold this
  system's Qt and C++ libraries (their names differ between Debian 12 and
  13), the platform plugins, a Japanese font and Qt's translations as
  dependencies.
- It holds exactly the programs (stripped), the data, the settings defaults,
  the man pages, the desktop entry, the metainfo, the hicolor icons and the
  machine-readable copyright file (MIT, and Japan Post's terms for the data),
  all under /usr.
- The defaults list the data files at their installed paths, in load order.
- The extracted pellarin-find, run on the extracted data, prints what the
  build tree's pellarin-find prints on the build tree's data.
- cmake --install --prefix P writes defaults that list P's data.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import settingsfile  # noqa: E402

KEYS = ["千代田", "本府中町", "宮内庁"]
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
PROGRAMS = ["pellarin", "pellarin-find", "pellarin-convert"]

failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def read_defaults(path):
    return settingsfile.read(path)["DataFile"]


def expected_defaults(data_dir, names):
    return settingsfile.data_list([data_dir + "/" + name for name in names])


def owning_packages(program):
    """The packages of this system that hold the Qt and C++ libraries the program loads."""
    wanted = ("libQt6Core.so", "libQt6Gui.so", "libQt6Widgets.so", "libc.so", "libstdc++.so")
    owners = set()
    for line in run("ldd", program, text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and parts[0].startswith(wanted):
            # dpkg may know the file by another of its names (/lib is /usr/lib).
            real = os.path.realpath(parts[2])
            for name in dict.fromkeys((parts[2], real, real.removeprefix("/usr"))):
                r = subprocess.run(["dpkg-query", "-S", name], capture_output=True, text=True)
                if r.returncode == 0:
                    owners.add(r.stdout.split(":")[0])
                    break
    return owners


def search(find, files):
    """{key: (exit code, stdout, stderr)} of pellarin-find over files."""
    out = {}
    for key in KEYS:
        r = subprocess.run([find, "--", key] + files, capture_output=True)
        out[key] = (r.returncode, r.stdout, r.stderr)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--data-names", required=True)
    ap.add_argument("--find", required=True)
    ap.add_argument("--build-data", required=True)
    a = ap.parse_args()
    names = a.data_names.split(",")
    arch = run("dpkg", "--print-architecture", text=True).stdout.strip()

    with tempfile.TemporaryDirectory() as tmp:
        run("cpack", "-G", "DEB", "--config", os.path.join(a.build, "CPackConfig.cmake"), "-B", tmp)
        debs = [f for f in os.listdir(tmp) if f.endswith(".deb")]
        want = "pellarin_%s_%s.deb" % (a.version, arch)
        if not check(debs == [want], "one package named %s (got %s)" % (want, debs)):
            return 1
        deb = os.path.join(tmp, want)

        fields = {f: run("dpkg-deb", "-f", deb, f, text=True).stdout.strip()
                  for f in ("Package", "Version", "Architecture", "Depends")}
        check(fields["Package"] == "pellarin" and fields["Version"] == a.version and fields["Architecture"] == arch,
              "control: pellarin %s %s (got %s)" % (a.version, arch, fields))
        depends = [d.strip() for d in fields["Depends"].split(",")]
        dep_names = {d.split()[0] for d in depends}
        libraries = owning_packages(os.path.join(a.build, "bin", "pellarin"))
        check(len(libraries) == 5, "the libraries' packages found on this system: %s" % sorted(libraries))
        for lib in sorted(libraries):
            check(lib in dep_names, "depends on " + lib)
        for dep in ("qt6-qpa-plugins", "fonts-ipafont-gothic | fonts-noto-cjk", "qt6-translations-l10n",
                    "ca-certificates"):
            check(dep in depends, "depends on " + dep)

        listing = run("dpkg-deb", "-c", deb, text=True).stdout.splitlines()
        files = sorted(line.split()[-1].lstrip(".") for line in listing if not line.startswith("d"))
        expected = sorted(
            ["/usr/bin/" + p for p in PROGRAMS]
            + ["/usr/share/pellarin/" + n for n in names]
            + ["/usr/share/pellarin/Pellarin.ini"]
            + ["/usr/share/man/man1/%s.1.gz" % p for p in PROGRAMS]
            + ["/usr/share/doc/pellarin/copyright", "/usr/share/doc/pellarin/changelog.Debian.gz",
               "/usr/share/applications/pellarin.desktop",
               "/usr/lib/systemd/system/pellarin-refresh.service",
               "/usr/lib/systemd/system/pellarin-refresh.timer",
               "/usr/share/metainfo/pellarin.metainfo.xml",
               "/usr/share/icons/hicolor/scalable/apps/pellarin.svg"]
            + ["/usr/share/icons/hicolor/%dx%d/apps/pellarin.png" % (s, s) for s in ICON_SIZES])
        check(files == expected, "file list\n  missing: %s\n  extra: %s"
              % (sorted(set(expected) - set(files)), sorted(set(files) - set(expected))))

        root = os.path.join(tmp, "root")
        run("dpkg-deb", "-x", deb, root)
        for p in PROGRAMS:
            sections = run("readelf", "-S", "-W", os.path.join(root, "usr/bin", p), text=True).stdout
            check(".symtab" not in sections and ".debug_info" not in sections, p + " is stripped")
            dynamic = run("readelf", "-d", os.path.join(root, "usr/bin", p), text=True).stdout
            check("RUNPATH" not in dynamic and "RPATH" not in dynamic, p + " has no run path")
        check(read_defaults(os.path.join(root, "usr/share/pellarin/Pellarin.ini"))
              == expected_defaults("/var/lib/pellarin/current", names),
              "defaults list /var/lib/pellarin/current/<file> for every data file in load order")
        control = os.path.join(tmp, "control")
        run("dpkg-deb", "-e", deb, control)
        for script in ("postinst", "postrm"):
            path = os.path.join(control, script)
            check(os.access(path, os.X_OK) and subprocess.run(["sh", "-n", path]).returncode == 0,
                  script + " is an executable shell script")
        with open(os.path.join(control, "postinst"), encoding="utf-8") as f:
            check("bundled=/usr/share/pellarin\n" in f.read(), "postinst points current at /usr/share/pellarin")
        with open(os.path.join(root, "usr/share/doc/pellarin/copyright"), encoding="utf-8") as f:
            copyright = f.read()
        check(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
              and "License: MIT" in copyright and "日本郵便株式会社は著作権を主張しません" in copyright,
              "the copyright file states the MIT licence and Japan Post's terms")
        for p in PROGRAMS:
            r = subprocess.run(["gzip", "-t", os.path.join(root, "usr/share/man/man1/%s.1.gz" % p)])
            check(r.returncode == 0, "man page of %s is gzip" % p)

        if shutil.which("appstreamcli"):
            r = subprocess.run(["appstreamcli", "validate", "--no-net",
                                os.path.join(root, "usr/share/metainfo/pellarin.metainfo.xml")],
                               capture_output=True, text=True)
            check(r.returncode == 0, "appstreamcli validate accepts the metainfo\n" + r.stdout)

        extracted = search(os.path.join(root, "usr/bin/pellarin-find"),
                           [os.path.join(root, "usr/share/pellarin", n) for n in names])
        reference = search(a.find, [os.path.join(a.build_data, n) for n in names])
        check(extracted["千代田"][0] == 0, "the extracted pellarin-find finds 千代田 in the extracted data")
        for key in KEYS:
            check(extracted[key] == reference[key], "extracted and build tree agree on " + key)

        # An install to a prefix of its own lists that prefix's data.
        prefix = os.path.join(tmp, "prefix with blank")
        run("cmake", "--install", a.build, "--prefix", prefix)
        listed = read_defaults(os.path.join(prefix, "share/pellarin/Pellarin.ini"))
        check(listed == expected_defaults(prefix + "/share/pellarin", names),
              "cmake --install --prefix P: defaults list P/share/pellarin/<file>")
        check(all(os.path.isfile(listed["File%d" % n]) for n in range(1, len(names) + 1)),
              "every file the defaults list is installed")

    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
