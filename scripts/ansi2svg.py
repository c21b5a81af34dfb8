#!/usr/bin/env python3
"""Renders terminal output with SGR colours as a small SVG picture.

Input is an asciicast v2 recording (as scripts/lib/pty_answer.py writes it) or
raw terminal text. The text is laid out on a terminal grid: East Asian wide
characters take two columns, long lines wrap, carriage return and line feed
move the cursor. SGR 0, 1, 2, 22, 30-37, 39 and 90-97 are understood; other
escape sequences are dropped. Only the standard library is used.

  ansi2svg.py [--until-input N | --from-input N] [--title T] INPUT OUTPUT.svg

--until-input N: the screen as it stood when the N-th answer was typed, up to
the cursor's row, with the cursor drawn. --from-input N: the final screen from
the row where the cursor stood when the N-th answer was typed.
"""
import argparse
import json
import re
import sys
import unicodedata
from xml.sax.saxutils import escape

CELL_WIDTH = 8.4
LINE_HEIGHT = 18
FONT_SIZE = 14
PADDING = 14
TITLE_BAR = 28

BACKGROUND = "#1e1e1e"
FOREGROUND = "#d4d4d4"
PALETTE = {
    30: "#666666", 31: "#f14c4c", 32: "#23d18b", 33: "#f5f543",
    34: "#3b8eea", 35: "#d670d6", 36: "#29b8db", 37: "#e5e5e5",
}

ESCAPE = re.compile(r"\x1b(?:\[([0-9;?]*)([@-~])|\][^\x07\x1b]*(?:\x07|\x1b\\)|[@-Z\\-_])")


class Style:
    __slots__ = ("fg", "bold", "dim")

    def __init__(self, fg=None, bold=False, dim=False):
        self.fg, self.bold, self.dim = fg, bold, dim

    def key(self):
        return (self.fg, self.bold, self.dim)

    def apply(self, params):
        codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        for code in codes:
            if code == 0:
                self.fg, self.bold, self.dim = None, False, False
            elif code == 1:
                self.bold = True
            elif code == 2:
                self.dim = True
            elif code == 22:
                self.bold = self.dim = False
            elif 30 <= code <= 37:
                self.fg = code
            elif 90 <= code <= 97:
                self.fg = code - 60
            elif code == 39:
                self.fg = None


class Screen:
    """An endless terminal: rows of cells, each a (character, style key) or None
    for the right half of a wide character."""

    def __init__(self, width):
        self.width = width
        self.rows = [[]]
        self.row = 0
        self.col = 0
        self.style = Style()

    def _cell_row(self):
        while len(self.rows) <= self.row:
            self.rows.append([])
        line = self.rows[self.row]
        while len(line) < self.col:
            line.append((" ", Style().key()))
        return line

    def _put(self, ch):
        wide = unicodedata.east_asian_width(ch) in ("W", "F")
        cells = 2 if wide else 1
        if unicodedata.combining(ch):
            return
        if self.col + cells > self.width:
            self.row += 1
            self.col = 0
        line = self._cell_row()
        new = [(ch, self.style.key())] + ([None] if wide else [])
        line[self.col:self.col + cells] = new
        self.col += cells

    def feed(self, text):
        pos = 0
        for match in ESCAPE.finditer(text):
            self._text(text[pos:match.start()])
            if match.group(2) == "m":
                self.style.apply(match.group(1))
            pos = match.end()
        self._text(text[pos:])

    def _text(self, text):
        for ch in text:
            if ch == "\n":
                self.row += 1
                self.col = 0
            elif ch == "\r":
                self.col = 0
            elif ch == "\b":
                self.col = max(0, self.col - 1)
            elif ch == "\t":
                self.col = min(self.width - 1, (self.col // 8 + 1) * 8)
            elif ch >= " " and ch != "\x7f":
                self._put(ch)

    def snapshot(self):
        return [list(r) for r in self.rows], self.row, self.col


def read_events(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    first = text.split("\n", 1)[0]
    try:
        header = json.loads(first)
        if isinstance(header, dict) and header.get("version") == 2:
            events = [json.loads(line) for line in text.split("\n")[1:] if line.strip()]
            return header.get("width", 80), [(e[1], e[2]) for e in events]
    except ValueError:
        pass
    return 80, [("o", text)]


def style_attrs(key):
    fg, bold, dim = key
    parts = []
    if fg is not None:
        parts.append("c%d" % fg)
    if bold:
        parts.append("b")
    if dim:
        parts.append("d")
    return ' class="%s"' % " ".join(parts) if parts else ""


def runs(line):
    """Yields (first column, cell count, text, style key) for each stretch of
    one style, without the blanks around it."""
    col = 0
    while col < len(line):
        cell = line[col]
        if cell is None or cell[0] == " ":
            col += 1
            continue
        key = cell[1]
        start = col
        end = col
        while end < len(line) and (line[end] is None or line[end][1] == key):
            end += 1
        while end > start and line[end - 1] is not None and line[end - 1][0] == " ":
            end -= 1
        text = "".join(c[0] for c in line[start:end] if c is not None)
        yield start, end - start, text, key
        col = end


def render(rows, width, title, cursor=None):
    while rows and not any(c is not None and c[0] != " " for c in rows[-1]):
        if cursor and cursor[0] == len(rows) - 1:
            break
        rows.pop()
    w = round(width * CELL_WIDTH + 2 * PADDING)
    h = round(TITLE_BAR + len(rows) * LINE_HEIGHT + 2 * PADDING)
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">' % (w, h, w, h),
        "<style>text{font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,'Liberation Mono',monospace;"
        "font-size:%dpx;fill:%s;white-space:pre}" % (FONT_SIZE, FOREGROUND)
        + "".join(".c%d{fill:%s}" % (k, v) for k, v in PALETTE.items())
        + ".b{font-weight:bold}.d{opacity:.6}</style>",
        '<rect width="%d" height="%d" rx="8" fill="%s"/>' % (w, h, BACKGROUND),
        '<circle cx="18" cy="14" r="6" fill="#ff5f57"/><circle cx="38" cy="14" r="6" fill="#febc2e"/>'
        '<circle cx="58" cy="14" r="6" fill="#28c840"/>',
    ]
    if title:
        out.append('<text x="%d" y="19" text-anchor="middle" class="d">%s</text>' % (w // 2, escape(title)))
    for i, line in enumerate(rows):
        y = TITLE_BAR + PADDING + i * LINE_HEIGHT + FONT_SIZE
        spans = []
        for col, cells, text, key in runs(line):
            spans.append('<tspan x="%.1f" textLength="%.1f"%s>%s</tspan>'
                         % (PADDING + col * CELL_WIDTH, cells * CELL_WIDTH, style_attrs(key), escape(text)))
        if spans:
            out.append('<text y="%d" xml:space="preserve">%s</text>' % (y, "".join(spans)))
    if cursor:
        row, col = cursor
        out.append('<rect x="%.1f" y="%d" width="%.1f" height="%d" fill="%s" opacity=".7"/>'
                   % (PADDING + col * CELL_WIDTH, TITLE_BAR + PADDING + row * LINE_HEIGHT + 2,
                      CELL_WIDTH, LINE_HEIGHT, FOREGROUND))
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    which = parser.add_mutually_exclusive_group()
    which.add_argument("--until-input", type=int, metavar="N")
    which.add_argument("--from-input", type=int, metavar="N")
    parser.add_argument("--title", default="")
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args()

    width, events = read_events(args.input)
    screen = Screen(width)
    inputs = 0
    mark = None
    for kind, data in events:
        if kind == "o":
            screen.feed(data)
        elif kind == "i":
            inputs += 1
            if inputs == (args.until_input or args.from_input):
                mark = screen.snapshot()
                if args.until_input:
                    break
    wanted = args.until_input or args.from_input
    if wanted and mark is None:
        sys.exit("ansi2svg: the recording has fewer than %d inputs" % wanted)

    if args.until_input:
        rows, row, col = mark
        svg = render(rows[:row + 1], width, args.title, cursor=(row, col))
    elif args.from_input:
        svg = render(screen.rows[mark[1]:], width, args.title)
    else:
        svg = render(screen.rows, width, args.title)
    with open(args.output, "w", encoding="utf-8") as f:
        f.write(svg)


if __name__ == "__main__":
    main()
