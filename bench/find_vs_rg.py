#!/usr/bin/env python3
"""pellarin-find against ripgrep, whole processes on the same files.

  bench/find_vs_rg.py --find PATH/pellarin-find --data DIR [--runs N] [--keys K,...]
  (or: cmake --build build --target bench_find_vs_rg)

For each key and for the data at 1x (DIR's *.qnr) and 10x (each file's body
repeated ten times, written to a temporary folder), runs
  pellarin-find -t KEY FILES...
  rg --encoding shift_jis -F -N --no-filename KEY FILES...
alternately, N times each, output to /dev/null, and prints the median, the
lowest and the highest wall time of each, and pellarin-find's peak memory
against the data's size. Needs ripgrep (apt-get install ripgrep); without it
the script says so and exits 0.

The peak memory comes from one more run under GNU time (/usr/bin/time, the
Debian package time): a process started from Python inherits Python's own
peak in its rusage (the memory it was forked from counts until exec), which
would hide a small program's figure. Without GNU time that rusage figure is
shown, marked as an upper bound with "<".
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(argv):
    """Wall seconds, CPU seconds and peak resident kilobytes of one process."""
    start = time.perf_counter()
    with open(os.devnull, 'wb') as null:
        p = subprocess.Popen(argv, stdout=null, stderr=null)
        _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit("%s exited with %d" % (argv[0], code))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def peak_kb(argv):
    """Peak resident kilobytes of one process, and whether it is exact."""
    time = '/usr/bin/time'
    if os.access(time, os.X_OK):
        with tempfile.NamedTemporaryFile('r') as out, open(os.devnull, 'wb') as null:
            subprocess.run([time, '-f', '%M', '-o', out.name] + argv, stdout=null, stderr=null)
            text = out.read().strip().splitlines()
            if text and text[-1].isdigit():
                return int(text[-1]), True
    return run(argv)[2], False


def scaled(files, factor, folder):
    """The files with each body repeated factor times."""
    out = []
    for f in files:
        data = open(f, 'rb').read()
        lines = data.split(b'\r\n')
        # The body starts after the section line (first line starting with a backslash after the header).
        at = next(i for i, l in enumerate(lines) if i > 0 and l.lstrip(b' ').startswith(b'\\'))
        head, body = lines[:at + 1], [l for l in lines[at + 1:] if l]
        path = os.path.join(folder, os.path.basename(f))
        with open(path, 'wb') as o:
            o.write(b'\r\n'.join(head + body * factor) + b'\r\n')
        out.append(path)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--find', required=True)
    ap.add_argument('--data', required=True)
    ap.add_argument('--runs', type=int, default=11)
    ap.add_argument('--keys', default='千代田,町,竜宮城')
    a = ap.parse_args()
    rg = shutil.which('rg')
    if not rg:
        print('find_vs_rg: ripgrep (rg) is not installed; nothing measured')
        return 0
    files = sorted(glob.glob(os.path.join(a.data, '*.qnr')))
    if not files:
        sys.exit('find_vs_rg: no .qnr files in %s' % a.data)
    with tempfile.TemporaryDirectory() as tmp:
        sets = [('1x', files), ('10x', scaled(files, 10, tmp))]
        print('wall time: median (min-max) of %d runs each; CPU time: median; ratio: pellarin-find/rg' % a.runs)
        print('%-4s %-7s %30s %30s %6s %10s %10s %6s %16s' % ('data', 'key', 'pellarin-find wall', 'rg wall', 'ratio',
                                                            'find CPU', 'rg CPU', 'ratio', 'find peak/data'))
        for name, fs in sets:
            size = sum(os.path.getsize(f) for f in fs)
            for key in a.keys.split(','):
                tf, tr, cf, cr = [], [], [], []
                for _ in range(a.runs):
                    w, c, _ = run([a.find, '-t', '--', key] + fs)
                    tf.append(w)
                    cf.append(c)
                    w, c, _ = run([rg, '--encoding', 'shift_jis', '-F', '-N', '--no-filename', '--', key] + fs)
                    tr.append(w)
                    cr.append(c)
                peak, exact = peak_kb([a.find, '-t', '--', key] + fs)
                mf, mr = statistics.median(tf), statistics.median(tr)
                mcf, mcr = statistics.median(cf), statistics.median(cr)
                print('%-4s %-7s %9.1f ms (%6.1f-%6.1f) %9.1f ms (%6.1f-%6.1f) %6.2f %7.1f ms %7.1f ms %6.2f %1s%6.0f KB %5.2fx' % (
                    name, key, mf * 1e3, min(tf) * 1e3, max(tf) * 1e3, mr * 1e3, min(tr) * 1e3, max(tr) * 1e3,
                    mf / mr, mcf * 1e3, mcr * 1e3, mcf / max(mcr, 1e-9), '' if exact else '<', peak,
                    peak * 1024 / size))
    return 0


if __name__ == '__main__':
    sys.exit(main())
