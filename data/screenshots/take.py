# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshots of the window, from the real window under Xvfb (needs
# the shared window-probe tool and ImageMagick), in English and in German:
#
#   mkdir -p /home/sam   # a home folder whose name reads well in the file list
#   SHOTS=data/screenshots ../shared/tools/window-probe --home /home/sam \
#       --script data/screenshots/take.py -- build/bin/lattisaw
#   LANG=de_DE.UTF-8 SHOTS=data/screenshots ../shared/tools/window-probe --home /home/sam \
#       --script data/screenshots/take.py -- build/bin/lattisaw
#
# The window (with its frame) is made 1024 x 768, the size of a small screen.
# It loads the sample files, previews two of them, opens the output options,
# splits one at a text and saves main-window.png and split-done.png (in
# German main-window-de.png and split-done-de.png).
import os
import subprocess
import tempfile
import time

OUT = os.environ['SHOTS']
GERMAN = os.environ.get('LANG', '').startswith('de')
SUFFIX = '-de' if GERMAN else ''
# What the controls are called in each language.
NAMES = {
    'load': 'Beispieldateien laden' if GERMAN else 'Load Sample/Example Files',
    'no': 'Nein' if GERMAN else 'No',
    'at text': 'An jedem Vorkommen dieser Zeichen teilen' if GERMAN
               else 'Split at every occurrence of this or these characters',
    'text': 'Text, an dem geteilt wird' if GERMAN else 'Text to split at',
    'beside': 'Ergebnisse im Ordner der Originaldatei speichern' if GERMAN
              else 'Save results in folder of original file',
    'options': 'Ausgabeoptionen' if GERMAN else 'Output Options',
    'start': 'Teilen starten' if GERMAN else 'Start Splitting',
    'files': 'Eingabedateien' if GERMAN else 'Input files',
    'preview': 'Vorschau' if GERMAN else 'Preview',
}


def window_ids():
    return subprocess.run(['xdotool', 'search', '--pid', str(program.pid), '--name', '^Lattisaw$'],
                          capture_output=True, text=True).stdout.split()


def frame_extents():
    """The window manager's frame around the program's window: left, right, top, bottom."""
    for w in window_ids():
        ext = subprocess.run(['xprop', '-id', w, '_NET_FRAME_EXTENTS'], capture_output=True, text=True).stdout
        if '=' in ext:
            return [int(v) for v in ext.split('=')[1].split(',')]
    raise LookupError('no framed window among %s' % window_ids())


def fit_small_screen():
    l, r, t, b = frame_extents()
    for w in window_ids():
        subprocess.run(['xdotool', 'windowsize', w, str(1024 - l - r), str(768 - t - b)])
    time.sleep(1)


def shoot(name):
    l, r, t, b = frame_extents()
    e = find(role='frame', name='Lattisaw').get_extents(Atspi.CoordType.SCREEN)
    with tempfile.TemporaryDirectory() as tmp:
        full = os.path.join(tmp, 'screen.png')
        screenshot(full)
        crop = '%dx%d+%d+%d' % (e.width + l + r, e.height + t + b, e.x - l, e.y - t)
        subprocess.run(['/usr/bin/convert', full, '-crop', crop, '+repage', '-strip',
                        os.path.join(OUT, name + SUFFIX + '.png')], check=True)
    print('shot', name + SUFFIX, crop)


def select_row(files, name):
    cells = find_all(role='table cell', within=files)
    click([c for c in cells if c.get_name().endswith('/' + name)][0])


fit_small_screen()
click(find(role='push button', name=NAMES['load']))
answer(wait_for(alerts)[0], NAMES['no'])
files = find(role='tree', name=NAMES['files'])
preview = find(role='tree', name=NAMES['preview'])

# The web server log previewed, to be split after every "shutdown complete".
select_row(files, 'web-server.log')
wait_for(lambda: len(rows(preview)) > 5)
click(find(role='radio button', name=NAMES['at text']))
type_text(find(role='text', name=NAMES['text']), 'shutdown complete', keys=True)
click(find(role='radio button', name=NAMES['beside']))
click(find(name=NAMES['options']))
shoot('main-window')

# The diary (UTF-8 with its mark) split at the words that end each entry.
select_row(files, 'diary-utf8.txt')
wait_for(lambda: any('\u0430' in r for r in rows(preview)))
type_text(find(role='text', name=NAMES['text']), '\u043a\u043e\u043d\u0435\u0446 \u0437\u0430\u043f\u0438\u0441\u0438')
click(find(role='push button', name=NAMES['start']))
box = wait_for(alerts, timeout=30)[0]
time.sleep(0.5)
shoot('split-done')
answer(box, 'OK')
