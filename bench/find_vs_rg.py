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
    """Wall seconds and peak resident kilobytes of one process."""
    start = time.perf_counter()
    with open(os.devnull, 'wb') as null:
        p = subprocess.Popen(argv, stdout=null, stderr=null)
        _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code not in (0, 1):
        sys.exit("%s exited with %d" % (argv[0], code))
    return wall, usage.ru_maxrss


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
        print('%-4s %-8s %28s %28s %7s %14s' % ('data', 'key', 'pellarin-find median (min-max)', 'rg median (min-max)', 'ratio', 'peak/data'))
        for name, fs in sets:
            size = sum(os.path.getsize(f) for f in fs)
            for key in a.keys.split(','):
                tf, tr, mem = [], [], []
                for _ in range(a.runs):
                    w, m = run([a.find, '-t', '--', key] + fs)
                    tf.append(w)
                    mem.append(m)
                    tr.append(run([rg, '--encoding', 'shift_jis', '-F', '-N', '--no-filename', '--', key] + fs)[0])
                mf, mr = statistics.median(tf), statistics.median(tr)
                print('%-4s %-8s %10.1f ms (%5.1f-%6.1f) %10.1f ms (%5.1f-%6.1f) %7.2f %8.0f KB %4.2fx' % (
                    name, key, mf * 1e3, min(tf) * 1e3, max(tf) * 1e3, mr * 1e3, min(tr) * 1e3, max(tr) * 1e3,
                    mf / mr, max(mem), max(mem) * 1024 / size))
    return 0


if __name__ == '__main__':
    sys.exit(main())
