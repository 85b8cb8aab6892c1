#!/usr/bin/env python3
"""pellarin-find and pellarin-convert of two builds, run side by side.

  bench/compare_tools.py --old OLD_BUILD --new NEW_BUILD [--callgrind] [--only find|convert]

Runs a table of keys, modes and faults through both builds' tools on the
same inputs (the old build's data files, Japan Post's zips of samples/) and
compares standard output, standard error, the exit status and every file a
run writes, byte for byte. Prints one line a case (same / DIFFERENT, with
where they part) and exits 1 when any case differs.

With --callgrind it also counts the instructions of pellarin-find -t KEY
over the data files (1x) and over them with each body repeated ten times
(10x, as bench/find_vs_rg.py builds it), for both builds, under valgrind's
callgrind: a figure the load of a shared machine does not move.
"""
import argparse
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from find_vs_rg import scaled  # the 10x data, built the same way

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
JAPANPOST = os.path.join(ROOT, 'samples', 'japanpost', '2026-05-29')
OLD_JAPANPOST = os.path.join(ROOT, 'tests', 'data', 'japanpost-2025-10-31')


def run(argv, stdin=None, env=None, cwd=None):
    inp = open(stdin, 'rb') if stdin else subprocess.DEVNULL
    try:
        p = subprocess.run(argv, stdin=inp, capture_output=True, env=env, cwd=cwd)
    finally:
        if stdin:
            inp.close()
    return p.returncode, p.stdout, p.stderr


def folder_digest(path, build=None):
    """Every file below path, by relative name, with its bytes' digest; the
    build's own folder, where a file names it, read as BUILD."""
    out = {}
    if os.path.isdir(path):
        for base, _, names in os.walk(path):
            for n in names:
                f = os.path.join(base, n)
                data = open(f, 'rb').read()
                if build:
                    data = data.replace(os.path.realpath(build).encode(), b'BUILD')
                out[os.path.relpath(f, path)] = hashlib.sha256(data).hexdigest()
    return out


def first_difference(a, b):
    n = min(len(a), len(b))
    i = next((k for k in range(n) if a[k] != b[k]), n)
    return 'at byte %d: %r / %r' % (i, a[i:i + 60], b[i:i + 60])


def compare(name, old, new, intended=False):
    """old, new: (code, stdout, stderr, files). Prints the verdict; True when
    equal, or when they differ and that is the intended change."""
    faults = []
    if old[0] != new[0]:
        faults.append('exit %d / %d' % (old[0], new[0]))
    if old[1] != new[1]:
        faults.append('stdout ' + first_difference(old[1], new[1]))
    if old[2] != new[2]:
        faults.append('stderr ' + first_difference(old[2], new[2]))
    if old[3] != new[3]:
        names = sorted(set(old[3]) | set(new[3]))
        faults.append('files ' + ', '.join(n for n in names if old[3].get(n) != new[3].get(n))[:200])
    size = len(old[1])
    verdict = 'same' if not faults else ('INTENDED' if intended else 'DIFFERENT')
    print('%-9s %-58s exit %d, %9d bytes out, %4d bytes err%s' % (
        verdict, name[:58], old[0], size, len(old[2]),
        '' if not faults else '\n          ' + '\n          '.join(faults)))
    return not faults or intended


def lf_copy(src, dst):
    data = open(src, 'rb').read().replace(b'\r\n', b'\n')
    with open(dst, 'wb') as f:
        f.write(data)
    return dst


def find_cases(data, tmp):
    files = sorted(glob.glob(os.path.join(data, '*.qnr')))
    tokyo = os.path.join(data, '13.qnr')
    hokkaido = os.path.join(data, '01.qnr')
    lf = lf_copy(tokyo, os.path.join(tmp, 'lf-13.qnr'))
    notdata = os.path.join(tmp, 'notdata.qnr')
    with open(notdata, 'wb') as f:
        f.write(b'hello\r\n')
    empty = os.path.join(tmp, 'empty.qnr')
    open(empty, 'wb').close()
    cases = []
    for key in ['町', '千代田', '竜宮城', '区', 'ｶ', '1', '100', '1000001', '100-0001', '存在しない地名ＸＹＺ',
                '東京都千代田区', '髙', '﨑', 'ケ', ' 町', '町 ', 'A', 'ａ']:
        cases.append(('key %s, all files' % key, [key] + files, None))
    for args in (['-n', '100'], ['-n', '１００－０００１'], ['-n', '1'], ['-t', '100'], ['-t', '1000001'],
                 ['-l', '霞ヶ関'], ['-l', 'ｶﾞ'], ['-l', '澤'], ['-l', '８'], ['-l', ' '], ['-nl', '100'],
                 ['--number', '060'], ['--text', '千代田'], ['--loose', '龍']):
        cases.append(('%s, all files' % ' '.join(args), args + files, None))
    for args in (['--color=always', '町'], ['--color=always', '-n', '100'], ['--color=always', '-l', '霞ヶ関'],
                 ['--colour=yes', '千代田'], ['--color', '町'], ['--color=never', '町'], ['--color=always', '100-00'],
                 ['--color=always', '-t', '1']):
        cases.append(('%s, 13.qnr' % ' '.join(args), args + [tokyo], None))
    cases += [
        ('--dump 13.qnr', ['--dump', tokyo], None),
        ('--dump all files', ['--dump'] + files, None),
        ('a file given twice', ['千代田', tokyo, tokyo], None),
        ('a file given twice, -n', ['-n', '100', tokyo, hokkaido, tokyo], None),
        ('standard input', ['千代田', '-'], tokyo),
        ('standard input and a file', ['千代田', hokkaido, '-'], tokyo),
        ('standard input, --dump', ['--dump', '-'], tokyo),
        ('a missing file', ['千代田', '/nonexistent/x.qnr', tokyo], None),
        ('a folder', ['千代田', tmp, tokyo], None),
        ('not a data file', ['千代田', notdata, tokyo], None),
        ('an empty file', ['千代田', empty], None),
        ('an empty file name', ['千代田', ''], None),
        ('an LF-ended file', ['千代田', lf], None),
        ('an LF-ended file, --dump', ['--dump', lf], None),
        ('no FILE: the settings\' files', ['千代田'], None),
        ('no FILE, --dump', ['--dump'], None),
        ('usage: nothing', [], None),
        ('usage: unknown option', ['-x', 'f'], None),
        ('usage: unknown long option', ['--frobnicate', 'k', 'f'], None),
        ('usage: --x', ['--x', 'k'], None),
        ('usage: --number=1', ['--number=1', 'k'], None),
        ('usage: --help=x', ['--help=x'], None),
        ('usage: - twice', ['k', '-', '-'], None),
        ('usage: -n and -t', ['-n', '-t', '100', 'f'], None),
        ('usage: -n and -l', ['-nl', '100', 'f'], None),
        ('usage: -n with text', ['-n', '千代田', 'f'], None),
        ('usage: -n, eight digits', ['-n', '10000011', 'f'], None),
        ('usage: bad --color', ['--color=sometimes', 'k', 'f'], None),
        ('usage: --dump -n', ['--dump', '-n'], None),
        ('usage: two faults', ['--color=no', '--bad', '-y'], None),
        ('usage: -5', ['-5', tokyo], None),
        ('--help', ['--help'], None),
        ('-h', ['-h'], None),
        ('help after a fault', ['-x', '-h'], None),
        ('help among operands', ['k', 'f', '--help'], None),
        ('-nV', ['-nV'], None),
        ('--version', ['--version'], None),
        ('--version then --help', ['--version', '--help'], None),
        ('-- --help', ['--', '--help', tokyo], None),
        ('-- -KEY', ['--', '-1', tokyo], None),
        ('options after operands', ['千代田', tokyo, '-t'], None),
    ]
    return cases


def run_find(build, args, stdin, config):
    env = dict(os.environ, XDG_CONFIG_HOME=config, LC_ALL='C.UTF-8')
    env.pop('NO_COLOR', None)
    code, out, err = run([os.path.join(build, 'bin', 'pellarin-find')] + args, stdin=stdin, env=env)
    # The settings' files are the build's own data: its folder is the one part that may differ.
    err = err.replace(os.path.realpath(build).encode(), b'BUILD')
    return code, out, err, {}


def japanpost_difference(tmp):
    """Monthly difference files made from two releases' KEN_ALL.CSV: the rows only the new one has
    (ADD_2605.CSV) and those only the old one has (DEL_2605.CSV), both zipped as Japan Post does."""
    def rows(zip_path):
        with zipfile.ZipFile(zip_path) as z:
            return z.read('KEN_ALL.CSV').split(b'\r\n')
    old, new = rows(os.path.join(OLD_JAPANPOST, 'ken_all.zip')), rows(os.path.join(JAPANPOST, 'ken_all.zip'))
    old_set, new_set = set(old), set(new)
    made = {}
    for name, lines in (('ADD_2605', [l for l in new if l and l not in old_set]),
                        ('DEL_2605', [l for l in old if l and l not in new_set])):
        path = os.path.join(tmp, name.lower() + '.zip')
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            z.writestr(name + '.CSV', b'\r\n'.join(lines) + b'\r\n')
        made[name] = path
    return made['ADD_2605'], made['DEL_2605']


def convert_cases(tmp):
    ken, jig, utf = (os.path.join(JAPANPOST, n) for n in ('ken_all.zip', 'jigyosyo.zip', 'utf_ken_all.zip'))
    old_ken, old_jig = (os.path.join(OLD_JAPANPOST, n) for n in ('ken_all.zip', 'jigyosyo.zip'))
    add, delete = japanpost_difference(tmp)
    bad = os.path.join(tmp, 'bad.csv')
    with open(bad, 'wb') as f:
        f.write(b'13101,"100  ","1000001","x","x","x","\x01","x","x",0,0,0,0,0,0\r\n')
    nozip = os.path.join(tmp, 'nocsv.zip')
    with zipfile.ZipFile(nozip, 'w') as z:
        z.writestr('README.txt', b'x')
    # (name, arguments, a folder made first by these arguments or None, LF line ends in it)
    return [
        ('--out, the bundled zips', ['--release', '2026-05-29', '--out', 'OUT', ken, jig], None, False),
        ('--out, --drop-notes', ['--drop-notes', '--out', 'OUT', ken], None, False),
        ('--out, utf_ken_all.zip', ['--out', 'OUT', utf], None, False),
        ('--out, the old release', ['--out', 'OUT', old_ken, old_jig], None, False),
        ('--update with a difference', ['--release', '2026-05-29', '--update', 'OUT', add, delete],
         ['--release', '2025-10-31', '--out', 'OUT', old_ken], False),
        ('--update twice is refused', ['--update', 'OUT', add, delete], ['--out', 'OUT', ken], False),
        ('--update, --drop-notes', ['--drop-notes', '--update=OUT', delete, add],
         ['--drop-notes', '--out', 'OUT', old_ken], False),
        # The one change meant: the folder is read by the loader's rules, which take LF line ends.
        ('--update of an LF-ended folder', ['--update', 'OUT', add, delete], ['--out', 'OUT', old_ken], True),
        ('--update of a missing folder', ['--update', 'OUT', add], None, False),
        ('a difference given to --out', ['--out', 'OUT', add], None, False),
        ('a full file given to --update', ['--update', 'OUT', ken], None, False),
        ('a control character', ['--out', 'OUT', bad], None, False),
        ('a missing input', ['--out', 'OUT', '/nonexistent/ken_all.zip'], None, False),
        ('a folder as input', ['--out', 'OUT', tmp], None, False),
        ('a zip without CSV', ['--out', 'OUT', nozip], None, False),
        ('usage: nothing', [], None, False),
        ('usage: no --out', [ken], None, False),
        ('usage: --out without folder', [ken, '--out'], None, False),
        ('usage: --out= empty', ['--out=', ken], None, False),
        ('usage: --out twice', ['--out', 'o', '--out', 'p', ken], None, False),
        ('usage: no input', ['--out', 'OUT'], None, False),
        ('usage: empty input path', ['--out', 'OUT', ''], None, False),
        ('usage: --out and --update', ['--out', 'OUT', '--update=p', ken], None, False),
        ('usage: --release twice', ['--release=1', '--release', '2', '--out', 'OUT', ken], None, False),
        ('usage: --utf8', ['--utf8', '--out', 'OUT', ken], None, False),
        ('usage: -x', ['-x', '--out', 'OUT', ken], None, False),
        ('usage: -hx', ['-hx'], None, False),
        ('usage: two faults', ['--bad', '--out', 'a', '--out', 'b'], None, False),
        ('--help', ['--help'], None, False),
        ('-h', ['-h'], None, False),
        ('--help after a fault', ['--bad', 'x.csv', '--help'], None, False),
        ('--version', ['x.csv', '--version'], None, False),
        ('-- then options as inputs', ['--out', 'OUT', '--', '--help'], None, False),
    ]


def run_convert(build, args, before, lf, work):
    exe = os.path.join(build, 'bin', 'pellarin-convert')
    out_dir = os.path.join(work, 'out')
    shutil.rmtree(out_dir, ignore_errors=True)
    fill = lambda a: [x.replace('OUT', out_dir) for x in a]
    if before:
        # The folder to update is made by the old build for both, so that only the update is compared.
        subprocess.run([before_exe] + fill(before), capture_output=True, check=True)
        if lf:
            for f in glob.glob(os.path.join(out_dir, '*.qnr')):
                lf_copy(f, f)
    code, out, err = run([exe] + fill(args), cwd=work, env=dict(os.environ, LC_ALL='C.UTF-8'))
    return code, out, err, folder_digest(out_dir)


def instructions(argv):
    """Instructions pellarin-find executes (all threads), from callgrind."""
    with tempfile.NamedTemporaryFile() as log:
        subprocess.run(['valgrind', '--tool=callgrind', '--callgrind-out-file=/dev/null', '--log-file=' + log.name]
                       + argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        m = re.search(r'Collected\s*:\s*(\d+)', open(log.name).read())
        return int(m.group(1)) if m else None


def main():
    global before_exe
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--old', required=True)
    ap.add_argument('--new', required=True)
    ap.add_argument('--callgrind', action='store_true')
    ap.add_argument('--only', choices=['find', 'convert'])
    a = ap.parse_args()
    a.old, a.new = os.path.abspath(a.old), os.path.abspath(a.new)
    before_exe = os.path.join(a.old, 'bin', 'pellarin-convert')
    data = os.path.join(a.old, 'share', 'pellarin')
    same = True
    with tempfile.TemporaryDirectory() as tmp:
        config = os.path.join(tmp, 'config')
        os.mkdir(config)
        if a.only != 'convert':
            print('pellarin-find, on %s' % data)
            for name, args, stdin in find_cases(data, tmp):
                same &= compare(name, run_find(a.old, args, stdin, config), run_find(a.new, args, stdin, config))
            same &= compare('the bundled data files and their settings defaults',
                            (0, b'', b'', folder_digest(data, a.old)),
                            (0, b'', b'', folder_digest(os.path.join(a.new, 'share', 'pellarin'), a.new)))
        if a.only != 'find':
            print('pellarin-convert')
            work = os.path.join(tmp, 'work')
            os.mkdir(work)
            for name, args, before, lf in convert_cases(tmp):
                same &= compare(name, run_convert(a.old, args, before, lf, work),
                                run_convert(a.new, args, before, lf, work), intended=lf)
        if a.callgrind:
            files = sorted(glob.glob(os.path.join(data, '*.qnr')))
            ten = os.path.join(tmp, 'ten')
            os.mkdir(ten)
            sets = [('1x', files), ('10x', scaled(files, 10, ten))]
            print('\ninstructions of pellarin-find -t KEY (callgrind, all threads)')
            print('%-4s %-7s %16s %16s %8s' % ('data', 'key', 'old', 'new', 'change'))
            for set_name, fs in sets:
                for key in ('町', '千代田', '竜宮城'):
                    old = instructions([os.path.join(a.old, 'bin', 'pellarin-find'), '-t', '--', key] + fs)
                    new = instructions([os.path.join(a.new, 'bin', 'pellarin-find'), '-t', '--', key] + fs)
                    print('%-4s %-7s %16d %16d %+7.2f%%' % (set_name, key, old, new, (new - old) * 100.0 / old))
    print('\nall the same' if same else '\nSOME CASES DIFFER')
    return 0 if same else 1


if __name__ == '__main__':
    sys.exit(main())
