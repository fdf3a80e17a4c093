#!/usr/bin/env python3
"""Draws the door's three ANSI screens and writes them to art/.

    QORVAN1.ANS  the title screen, shown once when a caller enters
    QORVAN2.ANS  the question menu: 1 asks a question, 2 leaves
    QORVAN3.ANS  the answer screen; the door writes the answer (up to five
                 letters, white on blue) at row 7, column 10

Run it from anywhere: python3 scripts/make_art.py

The screens are drawn on a canvas of 80 x 20 cells (CP437 character,
foreground 0-15, background 0-7) and written as ANSI: every row starts with
its own cursor position, because the door joins a screen file's lines
without their line ends before it sends them. What the screens must keep:

  - Rows 21 to 23 belong to the door (the question prompt, the typed
    question, "Thinking"); rows 24 and 25 are the sysop's status line.
    Nothing is drawn below row 20 and nothing makes the screen scroll.
  - The door clears the screen before it shows one, and so do we not: a
    clear would also wipe the status line of the sysop's screen.
  - One of a screen file's first three lines holds ESC "[s"; that is how
    the door tells an ANSI screen from a text file.
  - No control characters (bytes below 32) are drawn: a caller's terminal
    would act on them instead of drawing them.
"""

import math
import os
import random
import sys

ROWS, COLS = 20, 80
ESC = '\x1b'

# PC colour numbers.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARKGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

# ANSI colour digit of a PC colour (its low three bits).
ANSI_DIGIT = [0, 4, 2, 6, 1, 5, 3, 7]

FULL, LOWER, UPPER, LEFT, RIGHT = '█', '▄', '▀', '▌', '▐'
SHADES = '░▒▓'


class Cell:
  __slots__ = ('ch', 'fg', 'bg', 'blink')

  def __init__(self, ch=' ', fg=GREY, bg=BLACK, blink=False):
    self.ch, self.fg, self.bg, self.blink = ch, fg, bg, blink


class Canvas:
  """80 x 20 cells, 0-based rows and columns."""

  def __init__(self):
    self.cells = [[Cell() for _ in range(COLS)] for _ in range(ROWS)]

  def inside(self, r, c):
    return 0 <= r < ROWS and 0 <= c < COLS

  def put(self, r, c, ch, fg=None, bg=None, blink=False):
    if not self.inside(r, c):
      return
    cell = self.cells[r][c]
    cell.ch = ch
    if fg is not None:
      cell.fg = fg
    if bg is not None:
      cell.bg = bg
    cell.blink = blink

  def text(self, r, c, s, fg, bg=None):
    for i, ch in enumerate(s):
      self.put(r, c + i, ch, fg, bg)

  def center(self, r, s, fg, bg=None, width=COLS, left=0):
    self.text(r, left + (width - len(s)) // 2, s, fg, bg)

  def fill(self, r0, c0, r1, c1, ch=' ', fg=GREY, bg=BLACK):
    for r in range(r0, r1 + 1):
      for c in range(c0, c1 + 1):
        self.put(r, c, ch, fg, bg)

  def box(self, r0, c0, r1, c1, fg, bg=BLACK, double=True, fill=True):
    tl, tr, bl, br, h, v = ('╔╗╚╝═║' if double else '┌┐└┘─│')
    for c in range(c0 + 1, c1):
      self.put(r0, c, h, fg, bg)
      self.put(r1, c, h, fg, bg)
    for r in range(r0 + 1, r1):
      self.put(r, c0, v, fg, bg)
      self.put(r, c1, v, fg, bg)
      if fill:
        for c in range(c0 + 1, c1):
          self.put(r, c, ' ', fg, bg)
    self.put(r0, c0, tl, fg, bg)
    self.put(r0, c1, tr, fg, bg)
    self.put(r1, c0, bl, fg, bg)
    self.put(r1, c1, br, fg, bg)

  def sprite(self, r, c, art, colours, legend):
    """Draws `art` (lines of glyphs) at (r, c). `colours` holds one key per
    glyph, looked up in `legend` as (fg, bg); bg None keeps the background
    underneath. A blank glyph with a blank key is transparent."""
    for dr, (line, keys) in enumerate(zip(art, colours)):
      keys = keys.ljust(len(line))
      for dc, ch in enumerate(line):
        key = keys[dc]
        if ch == ' ' and key == ' ':
          continue
        fg, bg = legend[key]
        self.put(r + dr, c + dc, ch, fg, bg)


class Pixels:
  """Square pixels of half a cell each: 80 x 40. A cell shows its two
  pixels with a half block, the upper one as foreground or background."""

  def __init__(self):
    self.px = {}

  def set(self, x, y, colour):
    if 0 <= x < COLS and 0 <= y < 2 * ROWS:
      self.px[(x, y)] = colour

  def get(self, x, y):
    return self.px.get((x, y))

  def draw(self, canvas):
    """Draws every cell that has a pixel set; an unset pixel shows the
    cell's background as it was."""
    cells = {(x, y // 2) for (x, y) in self.px}
    for x, r in cells:
      top = self.get(x, 2 * r)
      bottom = self.get(x, 2 * r + 1)
      under = canvas.cells[r][x].bg
      top = under if top is None else top
      bottom = under if bottom is None else bottom
      if top == bottom:
        if top < 8:
          canvas.put(r, x, ' ', top, top)
        else:
          canvas.put(r, x, FULL, top, under)
      elif bottom < 8:
        canvas.put(r, x, UPPER, top, bottom)
      elif top < 8:
        canvas.put(r, x, LOWER, bottom, top)
      else:
        # Two bright colours cannot share a cell; the lower one gives way
        # to its dark form.
        canvas.put(r, x, UPPER, top, bottom - 8)


def stars(canvas, seed, count, rows, cols, avoid=()):
  """Scatters a deterministic field of stars on blank cells."""
  rng = random.Random(seed)
  kinds = [('·', DARKGREY)] * 5 + [('·', GREY)] * 3 + [('∙', GREY)] * 2 + \
          [('∙', WHITE), ('*', WHITE), ('+', LCYAN), ('°', LBLUE),
           ('·', LCYAN)]
  placed = 0
  while placed < count:
    r = rng.randrange(rows[0], rows[1] + 1)
    c = rng.randrange(cols[0], cols[1] + 1)
    if any(r0 <= r <= r1 and c0 <= c <= c1 for r0, c0, r1, c1 in avoid):
      continue
    cell = canvas.cells[r][c]
    if cell.ch != ' ':
      continue
    ch, fg = rng.choice(kinds)
    canvas.put(r, c, ch, fg, cell.bg)
    placed += 1


# --- The crystal ball -----------------------------------------------------

# Glass from dark to bright: (glyph, fg, bg), in rising brightness.
GLASS = [
    ('░', BLUE, BLACK), ('▒', BLUE, BLACK), ('▓', BLUE, BLACK),
    (' ', BLUE, BLUE), ('░', LBLUE, BLUE), ('▒', LBLUE, BLUE),
    ('▓', LBLUE, BLUE), (FULL, LBLUE, BLUE), ('▒', LCYAN, BLUE),
    ('▓', LCYAN, BLUE), (FULL, LCYAN, CYAN), ('▓', WHITE, CYAN),
    (FULL, WHITE, CYAN),
]
# The solid colour of each glass level, for the rim's half blocks.
GLASS_SOLID = [BLUE, BLUE, BLUE, BLUE, BLUE, LBLUE, LBLUE, LBLUE, LBLUE,
               LCYAN, LCYAN, WHITE, WHITE]


def crystal_ball(canvas, cx, cy, radius, mist_seed=0, mist=MAGENTA,
                 outside=BLACK):
  """A glass sphere lit from the upper left, with a swirl of mist in it.
  (cx, cy) is the centre in pixels (half cells), radius in pixels."""
  light = (-0.55, -0.6, 0.58)
  norm = math.sqrt(sum(v * v for v in light))
  light = tuple(v / norm for v in light)

  def level(x, y):
    """Glass level at pixel coordinates (fractional), None outside."""
    dx, dy = (x - cx) / radius, (y - cy) / radius
    d2 = dx * dx + dy * dy
    if d2 > 1.0:
      return None
    dz = math.sqrt(1.0 - d2)
    lambert = max(0.0, dx * light[0] + dy * light[1] + dz * light[2])
    # A glass ball glows at its rim on the far side and shines where the
    # light meets it.
    rim = 0.35 * (math.sqrt(d2) ** 6) * max(0.0, dx * 0.4 + dy * 0.9)
    spec = max(0.0, lambert) ** 18
    value = 0.12 + 0.62 * lambert + rim + 0.6 * spec
    return max(0, min(len(GLASS) - 1, int(value * (len(GLASS) - 1))))

  rng = random.Random(mist_seed)
  phase = rng.uniform(0, math.tau)

  def misty(x, y):
    dx, dy = (x - cx) / radius, (y - cy) / radius
    d = math.sqrt(dx * dx + dy * dy)
    if d > 0.78:
      return False
    angle = math.atan2(dy, dx)
    swirl = math.sin(angle * 2 + d * 7.5 + phase)
    return swirl > 0.55 and 0.15 < d

  r0 = int((cy - radius) // 2) - 1
  r1 = int((cy + radius) // 2) + 1
  c0 = int(cx - radius) - 1
  c1 = int(cx + radius) + 1
  for r in range(r0, r1 + 1):
    for c in range(c0, c1 + 1):
      top = level(c + 0.5, 2 * r + 0.5)
      bottom = level(c + 0.5, 2 * r + 1.5)
      if top is None and bottom is None:
        continue
      if top is not None and bottom is not None:
        lv = level(c + 0.5, 2 * r + 1.0)
        if lv is None:
          lv = min(top, bottom)
        ch, fg, bg = GLASS[lv]
        if misty(c + 0.5, 2 * r + 1.0) and 3 <= lv <= 9:
          shade = '▒' if lv < 7 else '▓'
          ch, fg = shade, mist + (8 if lv >= 6 else 0)
          if bg == BLACK:
            bg = BLUE
        canvas.put(r, c, ch, fg, bg)
      elif top is not None:
        canvas.put(r, c, UPPER, GLASS_SOLID[top], outside)
      else:
        canvas.put(r, c, LOWER, GLASS_SOLID[bottom], outside)


# --- The big letters ----------------------------------------------------

LOGO = {
    'Q': ['▄██████▄ ',
          '██    ██ ',
          '██    ██ ',
          '██  ▀▄██ ',
          '▀█████▀█▄'],
    'U': ['██    ██',
          '██    ██',
          '██    ██',
          '██    ██',
          '▀██████▀'],
    'O': ['▄██████▄',
          '██    ██',
          '██    ██',
          '██    ██',
          '▀██████▀'],
    'R': ['███████▄',
          '██    ██',
          '███████▀',
          '██  ▀█▄ ',
          '██    ██'],
    'V': ['██    ██',
          '██    ██',
          '▀██  ██▀',
          ' ▀████▀ ',
          '  ▀██▀  '],
    'A': ['▄██████▄',
          '██    ██',
          '████████',
          '██    ██',
          '██    ██'],
    'N': ['███▄  ██',
          '████▄ ██',
          '██ ▀████',
          '██  ▀███',
          '██    ██'],
    'E': ['████████',
          '██      ',
          '██████  ',
          '██      ',
          '████████'],
}


def logo(canvas, word, r, c, gradient, shadow):
  """Draws `word` in the big letters at (r, c): letter pixels take their
  colour from `gradient` (one per pixel row), and a shadow falls one pixel
  right and one down."""
  letters = Pixels()
  x = c
  for ch in word:
    glyph = LOGO[ch]
    for dr, line in enumerate(glyph):
      for dx, g in enumerate(line):
        y = 2 * (r + dr)
        if g in (FULL, UPPER):
          letters.set(x + dx, y, gradient[2 * dr])
        if g in (FULL, LOWER):
          letters.set(x + dx, y + 1, gradient[2 * dr + 1])
    x += len(glyph[0]) + 1
  image = Pixels()
  for (px, py) in letters.px:
    image.set(px + 1, py + 1, shadow)
  for (px, py), colour in letters.px.items():
    image.set(px, py, colour)
  image.draw(canvas)
  return x - 1 - c


# --- Encoding -------------------------------------------------------------

def blank(cell):
  return cell.ch == ' ' and cell.bg == BLACK


def sgr(state, fg, bg, blink):
  """The SGR sequence that turns `state` (fg, bg, blink) into the new
  colours, '' when nothing changes."""
  bright = fg >= 8
  params = []
  if (state is None or (state[0] >= 8 and not bright) or
      (state[2] and not blink)):
    params.append('0')
    if bright:
      params.append('1')
    if blink:
      params.append('5')
    params.append('3%d' % ANSI_DIGIT[fg & 7])
    if bg != BLACK:
      params.append('4%d' % ANSI_DIGIT[bg])
  else:
    if bright and state[0] < 8:
      params.append('1')
    if blink and not state[2]:
      params.append('5')
    if fg & 7 != state[0] & 7:
      params.append('3%d' % ANSI_DIGIT[fg & 7])
    if bg != state[1]:
      params.append('4%d' % ANSI_DIGIT[bg])
  return ESC + '[' + ';'.join(params) + 'm' if params else ''


def encode(canvas, cursor):
  """The screen as CP437 bytes: one line per row, each positioned by
  itself, ended with CR LF but for the last one. `cursor` (row, column,
  1-based) is where the cursor is left."""
  lines = []
  state = None
  for r in range(ROWS):
    row = canvas.cells[r]
    out = ESC + '[s' if r == 0 else ''
    last = max((c for c in range(COLS) if not blank(row[c])), default=-1)
    c = 0
    while c <= last and blank(row[c]):
      c += 1
    if last >= 0:
      out += '%s[%d;%dH' % (ESC, r + 1, c + 1)
    while c <= last:
      if blank(row[c]):
        run = c
        while blank(row[run]):
          run += 1
        n = run - c
        if state is not None and state[1] == BLACK and n < 5:
          out += ' ' * n
        else:
          out += '%s[%dC' % (ESC, n) if n > 1 else ESC + '[C'
        c = run
        continue
      cell = row[c]
      fg, bg = cell.fg, cell.bg
      if state is not None:
        # A blank needs no foreground, a full block no background.
        if cell.ch == ' ' and not cell.blink:
          fg = state[0]
        elif cell.ch == FULL:
          bg = state[1]
      code = sgr(state, fg, bg, cell.blink)
      if code:
        out += code
        state = (fg, bg, cell.blink)
      out += cell.ch
      c += 1
    lines.append(out)
  lines[-1] += '%s[0m%s[%d;%dH' % (ESC, ESC, cursor[0], cursor[1])
  data = '\r\n'.join(lines).encode('cp437')
  check(data)
  return data


def check(data):
  """Refuses a screen that would draw a control character or reach below
  row 20."""
  i = 0
  while i < len(data):
    b = data[i]
    if b == 0x1b:
      j = i + 2
      while chr(data[j]) in '0123456789;':
        j += 1
      if chr(data[j]) in 'Hf':
        row = int(data[i + 2:j].split(b';')[0] or b'1')
        if row > ROWS:
          sys.exit('cursor placed on row %d' % row)
      i = j + 1
      continue
    if b < 32 and b not in (13, 10):
      sys.exit('control character %d in the screen' % b)
    i += 1


# --- The screens ----------------------------------------------------------

def title_screen():
  cv = Canvas()
  stars(cv, 7, 70, (0, 19), (0, 79), avoid=[(1, 3, 7, 77), (8, 24, 19, 56)])
  gradient = [WHITE, WHITE, LMAGENTA, LMAGENTA, LMAGENTA, MAGENTA,
              MAGENTA, MAGENTA, BLUE, BLUE]
  logo(cv, 'QUORVANE', 1, 4, gradient, BLUE)
  crystal_ball(cv, 40, 26, 9, mist_seed=3)
  cv.center(8, 'T H E   S E E R   O F   Y E S   A N D   N O', LCYAN)
  return encode(cv, (1, 1))


def menu_screen():
  cv = Canvas()
  stars(cv, 11, 40, (0, 19), (0, 79))
  crystal_ball(cv, 16, 24, 8, mist_seed=5)
  cv.box(3, 34, 16, 76, LBLUE, BLACK, double=True)
  cv.center(5, 'THE SANCTUM OF QUORVANE', YELLOW, width=41, left=35)
  cv.text(9, 40, '[', CYAN)
  cv.text(9, 41, '1', YELLOW)
  cv.text(9, 42, ']', CYAN)
  cv.text(9, 45, 'Ask the Oracle a question', WHITE)
  cv.text(11, 40, '[', CYAN)
  cv.text(11, 41, '2', YELLOW)
  cv.text(11, 42, ']', CYAN)
  cv.text(11, 45, 'Leave the sanctum', WHITE)
  cv.fill(19, 0, 19, 79, ' ', WHITE, BLUE)
  return encode(cv, (14, 50))


def answer_screen():
  cv = Canvas()
  stars(cv, 19, 40, (0, 19), (0, 79))
  cv.box(4, 3, 8, 19, LCYAN, BLUE, double=True)
  cv.text(2, 3, 'The Oracle speaks:', LMAGENTA)
  crystal_ball(cv, 52, 20, 15, mist_seed=9)
  return encode(cv, (1, 1))


def main():
  art = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'art')
  screens = {
      'QORVAN1.ANS': title_screen(),
      'QORVAN2.ANS': menu_screen(),
      'QORVAN3.ANS': answer_screen(),
  }
  for name, data in screens.items():
    with open(os.path.join(art, name), 'wb') as f:
      f.write(data)
    print('%s: %d bytes' % (name, len(data)))


if __name__ == '__main__':
  main()
