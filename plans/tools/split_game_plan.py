#!/usr/bin/env python3
"""Writes the game's plan as files from the single file it was: plans/game/game.plan (the
statements before the first bank, then the include lines), classes.plan (the class sets),
bank00.plan ... bank15.plan (each unit's block) and one routines-*.plan per subsystem of the
structured routines.

    python3 plans/tools/split_game_plan.py plans/game.plan plans/game [--line-map FILE]

A one-off of the maintainers (the build never runs it). Every line of the old file goes to one
new file, in its order, except the class lines that a class set now holds: the census classes
that two or more windows define with the same line. Each window names at most one set (classes
"NAME"), chosen greedily by the characters it saves; its other class lines stay in its block.
--line-map writes "OLD-LINE FILE NEW-LINE" for every line of the old file that went somewhere,
to set the old reports' line numbers beside the new ones.
"""
import collections
import itertools
import os
import re
import sys
import textwrap

STATEMENT = re.compile(r'^\s*([A-Za-z0-9-]+)')
CLASS_NAME = re.compile(r'^\s*class ("[^"]*")')


def keyword(line):
    s = line.strip()
    if not s or s.startswith('#'):
        return None
    m = STATEMENT.match(s)
    return m.group(1) if m else None


def is_comment(line):
    return line.strip().startswith('#')


def slug(text):
    return re.sub(r'[^a-z0-9]+', '-', text.lower()).strip('-')


def wrap_class(indent, text, width=100):
    """A class line as lines of at most `width` characters (a member longer than that alone):
    class lines of one name add up, so the lines say what the one line said."""
    tokens = re.findall(r'"[^"]*"', text)
    head = '%sclass %s' % (indent, tokens[0])
    out, cur = [], head
    for m in tokens[1:]:
        if cur != head and len(cur) + 1 + len(m) > width:
            out.append(cur)
            cur = head
        cur += ' ' + m
    out.append(cur)
    assert re.sub(r'"\s+"', '" "', text) == text and ' '.join(tokens) == text[len('class '):]
    return out


def window_ranges(ws, bank):
    """Window numbers as runs: 32-43, 45-47 (window 44 of banks 0 and 1 is no window)."""
    out = []
    for w in sorted(ws):
        if out and (out[-1][1] + 1 == w or (bank <= 1 and out[-1][1] == 43 and w == 45)):
            out[-1][1] = w
        else:
            out.append([w, w])
    return ', '.join(str(a) if a == b else '%d-%d' % (a, b) for a, b in out)


def set_name(users):
    by_bank = collections.defaultdict(list)
    for b, w in users:
        by_bank[b].append(w)
    parts = []
    for b in sorted(by_bank):
        ws = by_bank[b]
        parts.append('bank %d window%s %s' % (b, 's' if len(ws) > 1 else '', window_ranges(ws, b)))
    return '; '.join(parts)


def choose_sets(windows):
    """windows: (bank, window) -> list of class lines (stripped). Returns [(lines, users)]."""
    rem = {w: set(lines) for w, lines in windows.items() if lines}
    keys = sorted(rem)
    chosen = []
    taken = set()
    while True:
        cands = set()
        free = [w for w in keys if w not in taken]
        for a, b in itertools.combinations(free, 2):
            x = frozenset(rem[a] & rem[b])
            if x:
                cands.add(x)
        best, best_save = None, 0
        for c in sorted(cands, key=lambda c: sorted(c)):
            users = [w for w in free if c <= rem[w]]
            if len(users) < 2:
                continue
            save = sum(len(d) for d in c) * (len(users) - 1) - 40 * len(users)
            if save > best_save:
                best, best_save = (c, users), save
        if not best:
            return chosen
        c, users = best
        chosen.append(best)
        taken.update(users)


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != '--line-map'):
        sys.exit(__doc__)
    src, out_dir = argv[1], argv[2]
    line_map_path = argv[4] if len(argv) == 5 else None
    lines = open(src, encoding='utf-8').read().split('\n')
    if lines and lines[-1] == '':
        lines.pop()
    n = len(lines)
    kw = [keyword(l) for l in lines]

    # Regions: the top (before the first bank), each bank block, the routines' header comment,
    # and each routine block. A block starts at its statement, or at the comment lines right
    # above it.
    def start_of(i):
        while i > 0 and is_comment(lines[i - 1]):
            i -= 1
        return i

    bank_at = [i for i in range(n) if kw[i] == 'bank']
    routine_at = [i for i in range(n) if kw[i] == 'routine']
    assert routine_at and routine_at[0] > bank_at[-1], 'the routines close the plan'
    assert not any(kw[i] == 'bank' for i in range(routine_at[0], n))
    starts = [start_of(i) for i in bank_at]
    routines_start = start_of(routine_at[0])
    top = list(range(0, starts[0]))
    banks = {}
    for k, i in enumerate(bank_at):
        end = starts[k + 1] if k + 1 < len(starts) else routines_start
        banks[int(lines[i].split()[1])] = list(range(starts[k], end))
    routines_header = list(range(routines_start, routine_at[0]))
    routine_blocks = [list(range(i, routine_at[k + 1] if k + 1 < len(routine_at) else n))
                      for k, i in enumerate(routine_at)]
    for i in itertools.chain(top, routines_header):
        assert kw[i] is None or kw[i] not in ('class', 'window', 'routine'), (i + 1, lines[i])

    # The class lines of each window block.
    window_classes = collections.OrderedDict()
    for b, region in banks.items():
        cur = None
        for i in region:
            k = kw[i]
            if k == 'window':
                cur = (b, int(lines[i].split()[1]))
                window_classes[cur] = []
            elif k in ('windows', 'group', 'bank', 'routine'):
                cur = None
            elif k == 'class':
                assert cur is not None, (i + 1, 'a class line outside a window block')
                window_classes[cur].append(i)
    texts = {w: [lines[i].strip() for i in idx] for w, idx in window_classes.items()}
    for w, t in texts.items():
        assert len(set(t)) == len(t), (w, 'a class line twice in one window')
    sets = choose_sets(texts)
    names = [set_name(users) for _, users in sets]
    assert len(set(names)) == len(names)
    set_of = {}
    for k, (c, users) in enumerate(sets):
        for w in users:
            set_of[w] = k

    # Which old lines leave their window (into a set) and where each window's classes line goes.
    moved = set()
    classes_line_at = {}
    for w, idx in window_classes.items():
        if w not in set_of:
            continue
        c = sets[set_of[w]][0]
        mine = [i for i in idx if lines[i].strip() in c]
        assert len(mine) == len(c)
        moved.update(mine)
        classes_line_at[mine[0]] = w

    files = collections.OrderedDict()  # name -> list of (old line index or None, text)

    def emit(name, idx):
        body = files.setdefault(name, [])
        for i in idx:
            if i in moved:
                if i in classes_line_at:
                    indent = re.match(r'^\s*', lines[i]).group(0)
                    body.append((None, '%sclasses "%s"' % (indent, names[set_of[classes_line_at[i]]])))
                continue
            if kw[i] == 'class':
                for text in wrap_class(re.match(r'^\s*', lines[i]).group(0), lines[i].strip()):
                    body.append((i, text))
            else:
                body.append((i, lines[i]))

    def trim(name):
        body = files[name]
        while body and not body[-1][1].strip():
            body.pop()
        while body and not body[0][1].strip():
            body.pop(0)

    # The class sets, in the order of their first window; each set's lines in that window's order.
    subsystems = collections.OrderedDict()
    for blk in routine_blocks:
        sub = [lines[i] for i in blk if kw[i] == 'subsystem']
        assert len(sub) == 1, lines[blk[0]]
        subsystems.setdefault(re.search(r'"([^"]*)"', sub[0]).group(1), []).append(blk)

    jump = collections.defaultdict(set)
    jump_lists = collections.defaultdict(set)
    for w, t in texts.items():
        for d in t:
            tokens = re.findall(r'"[^"]*"', d)
            if tokens[0] in ('"jump"', '"jumps"'):
                jump[tokens[0]].add(w[0])
                jump_lists[tokens[0]].add(frozenset(tokens[1:]))
    alike = len(jump_lists['"jump"'] & jump_lists['"jumps"'])
    assert alike == len(jump_lists['"jump"'])

    def banks_text(bs):
        bs = sorted(bs)
        return ', '.join(map(str, bs[:-1])) + ' and %d' % bs[-1] if len(bs) > 1 else str(bs[0])

    cls = files.setdefault('classes.plan', [])
    for text in [
            '# Class sets of the game plan: the census classes that two or more windows define alike, each',
            '# set named by the windows that name it (classes "NAME" in their blocks), which count its',
            '# classes as their own. A window names one set at most; its other classes are in its block.',
            '#',
            ] + ['# ' + x for x in textwrap.wrap(
                '"jump" (the texts of banks %s) and "jumps" (banks %s) are one class under two names: each of '
                'the %d member lists that "jump" is given is also a list of "jumps". A window\'s figures and the '
                'report name the class as the window\'s text does, so both names stay.' % (
                    banks_text(jump['"jump"']), banks_text(jump['"jumps"']), alike), 96)]:
        cls.append((None, text))
    first_window = {k: min(users, key=lambda w: list(window_classes).index(w)) for k, (_, users) in enumerate(sets)}
    order = sorted(range(len(sets)), key=lambda k: list(window_classes).index(first_window[k]))
    for k in order:
        c, users = sets[k]
        cls.append((None, ''))
        cls.append((None, 'class-set "%s"' % names[k]))
        for i in window_classes[first_window[k]]:
            if lines[i].strip() in c:
                for text in wrap_class('  ', lines[i].strip()):
                    cls.append((i, text))

    # The top: the old file's statements before the first bank, then the include lines.
    head = [i for i in top]
    comment_end = 0
    while comment_end < len(head) and is_comment(lines[head[comment_end]]):
        comment_end += 1
    t = files.setdefault('game.plan', [])
    for i in head[:comment_end]:
        t.append((i, lines[i]))
    sub_files = ['routines-%s.plan' % slug(s) for s in subsystems]
    t.append((None, '#'))
    t.append((None, '# The plan is in files, included in this order: classes.plan (the class sets that windows'))
    t.append((None, '# name), bank00.plan ... bank15.plan (each unit\'s block: its figures, its windows and groups)'))
    t.append((None, '# and one file of structured routines per part of the game:'))
    for f in sub_files:
        t.append((None, '#   %s' % f))
    for i in head[comment_end:]:
        t.append((i, lines[i]))
    trim('game.plan')
    t.append((None, ''))
    t.append((None, 'include "classes.plan"'))
    t.append((None, ''))
    for b in sorted(banks):
        t.append((None, 'include "bank%02d.plan"' % b))
    t.append((None, ''))
    # The routines' header comment, rewrapped: each file keeps its routines in address order.
    words = ' '.join(lines[i].lstrip('#').strip() for i in routines_header)
    words = words.replace("in the address switch's order.", 'each file of them in address order.')
    for k, text in enumerate(textwrap.wrap(words, 96)):
        t.append((routines_header[min(k, len(routines_header) - 1)], '# ' + text))
    for f in sub_files:
        t.append((None, 'include "%s"' % f))

    for b in sorted(banks):
        name = 'bank%02d.plan' % b
        emit(name, banks[b])
        trim(name)
    for s, f in zip(subsystems, sub_files):
        for blk in subsystems[s]:
            emit(f, blk)
        trim(f)

    # Every line of the old file is in one new file, but the class lines a set holds for its
    # windows, and blank lines at the ends of blocks.
    written = collections.Counter(i for body in files.values() for i, _ in body if i is not None and kw[i] != 'class')
    assert all(v == 1 for v in written.values())
    written.update(i for body in files.values() for i, _ in body if i is not None and kw[i] == 'class')
    for i in range(n):
        if i not in written:
            assert i in moved or not lines[i].strip(), (i + 1, lines[i])

    os.makedirs(out_dir, exist_ok=True)
    line_map = []
    for name, body in files.items():
        with open(os.path.join(out_dir, name), 'w', encoding='utf-8', newline='\n') as f:
            for k, (i, text) in enumerate(body):
                f.write(text + '\n')
                if i is not None and (not line_map or line_map[-1][0] != i + 1):
                    line_map.append((i + 1, os.path.join(out_dir, name), k + 1))
    if line_map_path:
        with open(line_map_path, 'w', encoding='utf-8') as f:
            for old, name, new in sorted(line_map):
                f.write('%d %s %d\n' % (old, name, new))
    class_lines = sum(len(v) for v in window_classes.values())
    kept = class_lines - len(moved)
    print('%d windows with class lines, %d class lines; %d class sets of %d lines, named by %d windows; '
          '%d class lines left in windows' % (sum(1 for v in window_classes.values() if v), class_lines, len(sets),
                                            sum(len(c) for c, _ in sets), len(set_of), kept))


if __name__ == '__main__':
    main(sys.argv)
