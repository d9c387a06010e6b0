# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the screenshots the AppStream metainfo shows, from the real window
# under Xvfb (needs the shared window-probe tool and ImageMagick):
#
#   mkdir -p /home/sam   # a home folder whose name reads well in the file list
#   SHOTS=data/screenshots ../shared/tools/window-probe --home /home/sam \
#       --script data/screenshots/take.py -- build/bin/lattisaw
#
# It loads the sample files, previews two of them, splits one at a text and
# saves the program's window (with its frame) as main-window.png and
# split-done.png.
import os
import subprocess
import tempfile
import time

OUT = os.environ['SHOTS']


def frame_extents():
    """The window manager's frame around the program's window: left, right, top, bottom."""
    ids = subprocess.run(['xdotool', 'search', '--pid', str(program.pid), '--name', '^Lattisaw$'],
                         capture_output=True, text=True).stdout.split()
    for w in ids:
        ext = subprocess.run(['xprop', '-id', w, '_NET_FRAME_EXTENTS'], capture_output=True, text=True).stdout
        if '=' in ext:
            return [int(v) for v in ext.split('=')[1].split(',')]
    raise LookupError('no framed window among %s' % ids)


def shoot(name):
    l, r, t, b = frame_extents()
    e = find(role='frame', name='Lattisaw').get_extents(Atspi.CoordType.SCREEN)
    with tempfile.TemporaryDirectory() as tmp:
        full = os.path.join(tmp, 'screen.png')
        screenshot(full)
        crop = '%dx%d+%d+%d' % (e.width + l + r, e.height + t + b, e.x - l, e.y - t)
        subprocess.run(['/usr/bin/convert', full, '-crop', crop, '+repage', '-strip', os.path.join(OUT, name)],
                       check=True)
    print('shot', name, crop)


def select_row(files, name):
    cells = find_all(role='table cell', within=files)
    click([c for c in cells if c.get_name().endswith('/' + name)][0])


click(find(role='push button', name='Load Sample/Example Files'))
answer(wait_for(alerts)[0], 'No')
files, preview = find_all(role='tree')[:2]

# The web server log previewed, to be split after every "shutdown complete".
select_row(files, 'web-server.log')
wait_for(lambda: len(rows(preview)) > 5)
click(find(role='radio button', name='Split at every occurrence of this or these characters'))
type_text(find_all(role='text', name='Split Options')[1], 'shutdown complete', keys=True)
click(find(role='radio button', name='Save results in folder of original file'))
shoot('main-window.png')

# The diary (UTF-8 with its mark) split at the words that end each entry.
select_row(files, 'diary-utf8.txt')
wait_for(lambda: any('\u0430' in r for r in rows(preview)))
type_text(find_all(role='text', name='Split Options')[1], '\u043a\u043e\u043d\u0435\u0446 \u0437\u0430\u043f\u0438\u0441\u0438')
click(find(role='push button', name='Start Splitting'))
box = wait_for(alerts, timeout=30)[0]
time.sleep(0.5)
shoot('split-done.png')
answer(box, 'OK')
