#!/usr/bin/env python3
"""The one-off that moved the game plan's figures, classes and notes into figures files.

Each file of plans/game/ that game.plan includes is read in the order the plan reads it, with
the blocks it opens (bank, window, group, routine) followed across files. Every expect, note,
class, class-set and classes line, and every group block, goes to the file's figures file
(NAME-figures.plan), under bank N, window W and routine NAME lines that name the block it stood
in; every other statement stays. A comment goes with the statement that follows it. game.plan
then reads the figures files after the files it includes, in the same order, so each block's
figures, classes and notes keep their order and the plan means what it meant. Kept to show how;
the build never runs it.

    python3 plans/tools/split_figures.py plans/game
"""
import os
import re
import sys

FIGURE_WORDS = {"expect", "note", "class", "class-set", "classes"}
# Words that end a group block (plans/README.md).
GROUP_ENDS = {"window", "windows", "bank", "routine", "group"}


def words(line):
    """The statement's first word and its words, or None for a blank or comment line."""
    stripped = line.strip()
    if not stripped or stripped.startswith("#"):
        return None
    return stripped.split()[0], stripped.split()


class Splitter:
    def __init__(self):
        # The blocks open in the plan's reading: what a figure line stands in.
        self.bank, self.window, self.routine, self.group = -1, -1, None, False
        # The scope that the figures output names at its end.
        self.fig = None

    def scope_lines(self, out):
        """Lines that bring the figures output to the block the plan is in."""
        want_bank, want_window, want_routine = self.bank, self.window, self.routine
        lines = []
        fig = self.fig or {"bank": -1, "window": -1, "routine": None}
        if want_routine is not None:
            if fig["routine"] != want_routine:
                lines.append("routine " + want_routine)
                fig = {"bank": -1, "window": -1, "routine": want_routine}
        elif want_bank >= 0:
            if fig["routine"] is not None or fig["bank"] != want_bank or (fig["window"] != -1 and want_window == -1):
                lines.append("bank %d" % want_bank)
                fig = {"bank": want_bank, "window": -1, "routine": None}
            if want_window >= 0 and fig["window"] != want_window:
                lines.append("  window %d" % want_window)
                fig["window"] = want_window
        else:
            if fig["bank"] != -1 or fig["routine"] is not None:
                raise SystemExit("a figure of the whole plan after a block: cannot be moved")
        self.fig = fig
        return lines

    def split(self, lines):
        directives, figures, pending = [], [], []
        for line in lines:
            w = words(line)
            if w is None:
                pending.append(line)
                continue
            k, tok = w
            if self.group and k in GROUP_ENDS:
                self.group = False
            to_figures = k in FIGURE_WORDS or k == "group" or self.group
            if k == "group":
                self.window = -1
            if to_figures:
                if not self.group:
                    figures.extend(pending_trim(pending, figures))
                    figures.extend(self.scope_lines(figures))
                else:
                    figures.extend(pending_trim(pending, figures))
                figures.append(line)
                if k == "group":
                    self.group = True
                    # A window line or a bank line must follow before other figures.
                    self.fig["window"] = "group"
            else:
                directives.extend(pending_trim(pending, directives))
                directives.append(line)
                if k == "bank":
                    self.bank, self.window, self.routine = int(tok[1]), -1, None
                elif k == "window":
                    self.window = int(tok[1])
                elif k == "windows":
                    self.window = -1
                elif k == "routine":
                    self.routine, self.bank, self.window = tok[2], -1, -1
            pending = []
        directives.extend(pending)
        return directives, figures


def pending_trim(pending, out):
    """The comments and blank lines before a statement, without a blank line at the top of a file."""
    p = list(pending)
    while p and not p[0].strip() and (not out or not out[-1].strip()):
        p.pop(0)
    return p


def main():
    folder = sys.argv[1]
    top = os.path.join(folder, "game.plan")
    with open(top) as f:
        top_lines = f.read().split("\n")
    if top_lines and top_lines[-1] == "":
        top_lines.pop()
    order = [m.group(1) for m in (re.match(r'include "([^"]+)"', l) for l in top_lines) if m]
    s = Splitter()
    # game.plan itself up to its first include, then each included file, in reading order.
    first_include = next(i for i, l in enumerate(top_lines) if l.startswith("include "))
    head = [l for l in top_lines[:first_include]]
    head_dir, head_fig = s.split(head)
    results = {}
    for name in order:
        with open(os.path.join(folder, name)) as f:
            text = f.read().split("\n")
        if text and text[-1] == "":
            text.pop()
        s.fig = None  # each figures file begins outside every block
        results[name] = s.split(text)
    figure_files = []
    if any(l.strip() and not l.strip().startswith("#") for l in head_fig):
        figure_files.append(("game-figures.plan", head_fig))
    for name in order:
        d, fg = results[name]
        base = name[: -len(".plan")]
        if any(l.strip() and not l.strip().startswith("#") for l in fg):
            figure_files.append((base + "-figures.plan", fg))
        if any(l.strip() and not l.strip().startswith("#") for l in d):
            with open(os.path.join(folder, name), "w") as f:
                f.write("\n".join(d).rstrip("\n") + "\n")
        else:
            os.remove(os.path.join(folder, name))
            top_lines = [l for l in top_lines if l != 'include "%s"' % name]
    for fname, fg in figure_files:
        with open(os.path.join(folder, fname), "w") as f:
            f.write("\n".join(fg).strip("\n") + "\n")
    rest = top_lines[next(i for i, l in enumerate(top_lines) if l.startswith("include ")):]
    new_top = head_dir + rest
    while new_top and not new_top[-1].strip():
        new_top.pop()
    new_top += ["", "# The figures, classes and notes of the blocks above, in the same order: files that hold only",
                "# those (figures \"FILE\"), each naming the bank, window, group or routine its lines stand in."]
    new_top += ['figures "%s"' % fname for fname, _ in figure_files]
    with open(top, "w") as f:
        f.write("\n".join(new_top) + "\n")


if __name__ == "__main__":
    main()
