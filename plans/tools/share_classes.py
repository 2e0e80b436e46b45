#!/usr/bin/env python3
"""The one-off that wrote each census class definition of the game plan's windows once.

A window's classes are those of the class sets it names (classes "NAME" ...) and its own class
lines. This reads them as the recompiler does, takes each definition (a class name and its
members) with the windows that define it alike, and writes the definitions that two or more
windows share into class sets, one set per group of windows that share exactly those
definitions, named by the windows (classes-figures.plan); each window then names its sets on a
classes line and keeps its own definitions in its block. Every window counts the same classes
with the same members, so the plan means what it meant. Kept to show how; the build never runs
it.

    python3 plans/tools/share_classes.py plans/game
"""
import glob
import os
import re
import sys

TOKEN = re.compile(r'"[^"]*"|[^\s"]+')


def tokens(line):
    """The words of a statement, quoted texts kept whole with their quotes; none for a comment."""
    out, quoted = [], False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif c == "#" and not quoted:
            line = line[:i]
            break
    return TOKEN.findall(line)


def unquote(t):
    return t[1:-1] if t.startswith('"') else t


def read_sets(path):
    """The class sets of classes-figures.plan: name -> {class: [members]} (the reader's order)."""
    sets, cur = {}, None
    with open(path) as f:
        for line in f:
            t = tokens(line)
            if not t:
                continue
            if t[0] == "class-set":
                cur = unquote(t[1])
                sets[cur] = {}
            elif t[0] == "class" and cur is not None:
                sets[cur].setdefault(unquote(t[1]), []).extend(unquote(m) for m in t[2:])
            else:
                cur = None
    return sets


def window_classes(paths, sets):
    """Each window's classes, as the reader builds them: (bank, window) -> {class: [members]}."""
    out = {}
    for path in paths:
        bank, window = -1, -1
        with open(path) as f:
            for line in f:
                t = tokens(line)
                if not t:
                    continue
                k = t[0]
                if k == "bank":
                    bank, window = int(t[1]), -1
                elif k == "window":
                    window = int(t[1])
                elif k in ("group", "routine"):
                    window = -1
                elif k == "classes" and window >= 0:
                    cls = out.setdefault((bank, window), {})
                    for name in t[1:]:
                        for c, members in sorted(sets[unquote(name)].items()):
                            cls.setdefault(c, []).extend(members)
                elif k == "class" and window >= 0:
                    out.setdefault((bank, window), {}).setdefault(unquote(t[1]), []).extend(unquote(m) for m in t[2:])
    return out


def runs(numbers):
    """Window numbers as the plan's texts write them: 2-3, 8."""
    numbers, parts, i = sorted(numbers), [], 0
    while i < len(numbers):
        j = i
        while j + 1 < len(numbers) and numbers[j + 1] == numbers[j] + 1:
            j += 1
        parts.append(str(numbers[i]) if i == j else "%d-%d" % (numbers[i], numbers[j]))
        i = j + 1
    return ", ".join(parts)


def set_name(windows):
    by_bank = {}
    for b, w in windows:
        by_bank.setdefault(b, []).append(w)
    return "; ".join("bank %d window%s %s" % (b, "s" if len(ws) > 1 else "", runs(ws)) for b, ws in sorted(by_bank.items()))


def class_lines(name, members, indent):
    """One definition on lines of at most about 100 characters (class lines of one name add up)."""
    lines, cur = [], []
    for m in members:
        line = indent + 'class "%s" ' % name + " ".join('"%s"' % x for x in cur + [m])
        if cur and len(line) > 100:
            lines.append(indent + 'class "%s" ' % name + " ".join('"%s"' % x for x in cur))
            cur = []
        cur.append(m)
    lines.append(indent + 'class "%s" ' % name + " ".join('"%s"' % x for x in cur))
    return lines


def quoted_lines(word, names, indent):
    lines, cur = [], []
    for n in names:
        if cur and len(indent + word + " " + " ".join(cur + ['"%s"' % n])) > 100:
            lines.append(indent + word + " " + " ".join(cur))
            cur = []
        cur.append('"%s"' % n)
    if cur:
        lines.append(indent + word + " " + " ".join(cur))
    return lines


def main():
    folder = sys.argv[1]
    classes_file = os.path.join(folder, "classes-figures.plan")
    bank_files = sorted(glob.glob(os.path.join(folder, "bank*-figures.plan")))
    sets = read_sets(classes_file)
    wc = window_classes(bank_files, sets)
    # Each definition (a class and its members, in any order) with the windows that give it.
    users = {}
    first_members = {}
    for win, cls in sorted(wc.items()):
        for c, members in cls.items():
            d = (c, frozenset(members))
            users.setdefault(d, []).append(win)
            first_members.setdefault(d, members)
    # The shared definitions, grouped by the windows that share exactly them.
    groups = {}
    for d, wins in users.items():
        if len(wins) > 1:
            groups.setdefault(tuple(sorted(wins)), []).append(d)
    new_sets = {}  # name -> definitions
    named = {}  # window -> set names
    for wins in sorted(groups, key=lambda w: (w[0], -len(w), w)):
        name = set_name(wins)
        new_sets[name] = sorted(groups[wins])
        for win in wins:
            named.setdefault(win, []).append(name)
    own = {win: sorted(d for d in ((c, frozenset(m)) for c, m in cls.items()) if len(users[d]) == 1)
           for win, cls in wc.items()}

    # classes-figures.plan: its opening comment, then the sets.
    with open(classes_file) as f:
        head = []
        for line in f:
            if tokens(line):
                break
            head.append(line.rstrip("\n"))
    out = [l for l in head]
    while out and not out[-1].strip():
        out.pop()
    for name, defs in new_sets.items():
        out += ["", 'class-set "%s"' % name]
        for d in defs:
            out += class_lines(d[0], first_members[d], "  ")
    with open(classes_file, "w") as f:
        f.write("\n".join(out) + "\n")

    # Each window block: its classes lines and own class lines in place of the old ones, right
    # after the window line.
    for path in bank_files:
        with open(path) as f:
            lines = f.read().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        result, bank, window = [], -1, -1
        for line in lines:
            t = tokens(line)
            k = t[0] if t else ""
            if k == "bank":
                bank, window = int(t[1]), -1
            elif k in ("group", "routine"):
                window = -1
            if k in ("classes", "class") and window >= 0:
                continue
            result.append(line)
            if k == "window":
                window = int(t[1])
                win = (bank, window)
                result += quoted_lines("classes", named.get(win, []), "    ")
                for d in own.get(win, []):
                    result += class_lines(d[0], first_members[d], "    ")
        with open(path, "w") as f:
            f.write("\n".join(result) + "\n")


if __name__ == "__main__":
    main()
