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
  - The door clears the screen before it shows one; the screens never
    clear it themselves, as that would wipe the sysop's status line too.
    Blank black cells are skipped, not written.
  - One of a screen file's first three lines holds ESC "[s"; that is how
    the door tells an ANSI screen from a text file.
  - No control characters (bytes below 32) are drawn: a caller's terminal
    would act on them instead of drawing them.
  - The door puts its output position on the row numbered as the file's
    lines, here row 20, and echoes the menu key there at column 1 in blue
    on blue: the menu screen has a blank blue field there, so the key never
    shows, with "Your choice" pointing at it from its right, and leaves the
    caller's cursor in it.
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

FULL, LOWER, UPPER = '█', '▄', '▀'

# The blank blue cells at the start of the menu's last row that take the
# caller's key.
FIELD_WIDTH = 2


class Cell:
  __slots__ = ('ch', 'fg', 'bg', 'blink')

  def __init__(self, ch=' ', fg=GREY, bg=BLACK, blink=False):
    self.ch, self.fg, self.bg, self.blink = ch, fg, bg, blink


def seen_colour(cell):
  """The colour a cell mostly shows, as a background colour."""
  if cell.ch == FULL:
    return cell.fg & 7
  return cell.bg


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
      under = seen_colour(canvas.cells[r][x])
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
  for _ in range(count * 50):
    if placed == count:
      break
    r = rng.randrange(rows[0], rows[1] + 1)
    c = rng.randrange(cols[0], cols[1] + 1)
    if any(r0 <= r <= r1 and c0 <= c <= c1 for r0, c0, r1, c1 in avoid):
      continue
    cell = canvas.cells[r][c]
    near = [canvas.cells[r + dr][c + dc] for dr in (-1, 0, 1)
            for dc in (-1, 0, 1) if canvas.inside(r + dr, c + dc)]
    if any(n.ch != ' ' for n in near):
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
# The one colour of each glass level, for the half blocks of the rim.
GLASS_SOLID = [BLUE] * 5 + [LBLUE] * 4 + [LCYAN] * 2 + [WHITE] * 2


def crystal_ball(canvas, cx, cy, radius, mist_phase=0.0, mist=0.45,
                 aura=True):
  """A glass sphere glowing from within, a bright spot where the light
  meets it and a swirl of violet mist inside. (cx, cy) is the centre in
  pixels (half cells), `radius` in pixels; `mist` from -1 (all mist) to 1
  (none)."""

  def level(x, y):
    dx, dy = (x - cx) / radius, (y - cy) / radius
    d2 = dx * dx + dy * dy
    if d2 > 1.0:
      return None
    glow = math.exp(-((dx - 0.05) ** 2 + (dy - 0.1) ** 2) / 0.15)
    spot = math.exp(-((dx + 0.42) ** 2 + (dy + 0.45) ** 2) / 0.025)
    value = 0.15 + 0.85 * glow + 0.3 * d2 ** 4 + 0.9 * spot
    return max(0, min(len(GLASS) - 1, int(round(value * (len(GLASS) - 1)))))

  def misty(x, y):
    dx, dy = (x - cx) / radius, (y - cy) / radius
    d = math.hypot(dx, dy)
    if d > 0.8 or d < 0.12:
      return False
    return math.sin(2 * math.atan2(dy, dx) + 6 * d + mist_phase) > mist

  if aura:
    for r in range(ROWS):
      for c in range(COLS):
        d = math.hypot(c + 0.5 - cx, 2 * r + 1 - cy)
        if radius < d < radius + 2.2 and blank(canvas.cells[r][c]):
          canvas.put(r, c, '░', BLUE, BLACK)

  for r in range(int((cy - radius) // 2) - 1, int((cy + radius) // 2) + 2):
    for c in range(int(cx - radius) - 1, int(cx + radius) + 2):
      if not canvas.inside(r, c):
        continue
      top = level(c + 0.5, 2 * r + 0.5)
      bottom = level(c + 0.5, 2 * r + 1.5)
      if top is None and bottom is None:
        continue
      outside = seen_colour(canvas.cells[r][c])
      if top is None:
        canvas.put(r, c, LOWER, GLASS_SOLID[bottom], outside)
        continue
      if bottom is None:
        canvas.put(r, c, UPPER, GLASS_SOLID[top], outside)
        continue
      lv = level(c + 0.5, 2 * r + 1.0)
      if lv is None:
        lv = min(top, bottom)
      ch, fg, bg = GLASS[lv]
      if misty(c + 0.5, 2 * r + 1.0) and lv < 10:
        if lv <= 1:
          ch, fg, bg = '░', MAGENTA, BLACK
        elif lv <= 3:
          ch, fg, bg = '░', MAGENTA, BLUE
        elif lv <= 6:
          ch, fg, bg = '▒', MAGENTA, BLUE
        else:
          ch, fg, bg = '▒', LMAGENTA, BLUE
      canvas.put(r, c, ch, fg, bg)


def stand(canvas, cx, row, width, parts=3):
  """A brass stand from `row` down, centred on column `cx`: a cup as wide
  as `width` on the lower half of `row` that holds the bottom of a ball,
  then (with `parts` 3) a neck and a foot on the two rows below. Its left
  side catches the light."""
  shapes = [(width, LOWER, LOWER), (int(width * 0.45), FULL, FULL),
            (int(width * 0.8), LOWER, FULL)]
  for i, (w, edge, body) in enumerate(shapes[:parts]):
    w -= (w - width) % 2  # every part centred alike
    c0 = cx - w // 2
    for k in range(w):
      ch = edge if k in (0, w - 1) else body
      lit = c0 + k < cx + width // 8
      under = seen_colour(canvas.cells[row + i][c0 + k])
      canvas.put(row + i, c0 + k, ch, YELLOW if lit else BROWN, under)


CANDLE = (['  ▄  ',
           ' ▐█▌ ',
           '  █  ',
           ' ███ ',
           '▄███▄'],
          ['  y  ',
           ' rYr ',
           '  w  ',
           ' WWg ',
           'bWWgb'])
CANDLE_COLOURS = {'y': (YELLOW, None), 'Y': (YELLOW, RED), 'r': (LRED, None),
                  'w': (GREY, None), 'W': (WHITE, None), 'g': (GREY, None),
                  'b': (BROWN, None)}


def candle(canvas, r, c):
  canvas.sprite(r, c, CANDLE[0], CANDLE[1], CANDLE_COLOURS)


# --- The seer -------------------------------------------------------------

def seer(canvas, cx, top, ball):
  """A hooded seer in a starry robe, his middle on pixel column `cx`, the
  tip of his hood on pixel row `top`, his hands around a crystal ball at
  `ball` (centre x, centre y and radius in pixels) that is drawn
  afterwards."""
  robe, lit, shade = MAGENTA, LMAGENTA, BLUE
  p = Pixels()
  for y in range(top, 2 * ROWS):
    t = y - top
    if t < 12:
      hw = 1.0 + t * 0.62
    elif t < 15:
      hw = 7.8 + (t - 12) * 0.3
    elif t < 19:
      hw = 8.7 + (t - 15) * 0.9
    else:
      hw = 12.3 + (t - 19) * 0.3
    for x in range(int(round(cx - hw)), int(round(cx + hw)) + 1):
      rel = (x + 0.5 - cx) / hw
      p.set(x, y, lit if rel < -0.86 else shade if rel > 0.86 else robe)

  # Folds of the robe.
  for fold in (-7, 7):
    for y in range(top + 19, 2 * ROWS):
      x = cx + fold + (y - top - 19) * 0.12 * (1 if fold > 0 else -1)
      p.set(int(round(x)), y, shade if fold > 0 else lit)

  # The hands cup the ball from below its middle; the sleeves end above
  # them.
  bx, by, br = ball
  for side in (-1, 1):
    for step in range(0, 13):
      a = math.radians(8 + step * 5)
      for reach in (0.4, 1.4):
        x = bx + side * (br + reach) * math.cos(a)
        y = by + (br + reach) * math.sin(a)
        p.set(int(math.floor(x)), int(math.floor(y)),
              WHITE if step < 7 else GREY)
    for dy in range(-3, 0):
      for reach in range(1, 5):
        p.set(int(math.floor(bx + side * (br + reach))), int(by) + dy, lit)

  # The hood's opening, the face in its shadow, the beard and the eyes.
  fy = top + 10
  for y in range(fy - 7, fy + 7):
    for x in range(cx - 7, cx + 8):
      e = ((x - cx) / 4.3) ** 2 + ((y + 0.5 - fy) / 5.5) ** 2
      rim = ((x - cx) / 5.4) ** 2 + ((y + 0.5 - fy) / 6.6) ** 2
      if e <= 1:
        p.set(x, y, BLACK)
      elif rim <= 1 and p.get(x, y) is not None:
        p.set(x, y, lit)
  for y in range(fy + 2, fy + 15):
    hw = 3.2 - (y - fy - 2) * 0.24
    for x in range(int(round(cx - hw)), int(round(cx + hw)) + 1):
      p.set(x, y, WHITE if x <= cx else GREY)
  for x in (cx - 2, cx - 1, cx + 2, cx + 3):
    p.set(x, fy - 1, YELLOW)
  p.draw(canvas)

  # Stars stitched into the robe.
  rng = random.Random(cx * 31 + top)
  for _ in range(9):
    r = rng.randrange((top + 14) // 2, ROWS)
    c = rng.randrange(cx - 14, cx + 15)
    if canvas.inside(r, c):
      cell = canvas.cells[r][c]
      if cell.ch == ' ' and cell.bg == robe:
        canvas.put(r, c, rng.choice('∙*·'), YELLOW, robe)


# --- The big letters ----------------------------------------------------

LOGO = {
    'Q': ['▄█████▄ ',
          '██   ██ ',
          '██   ██ ',
          '██ ▀▄██ ',
          '▀████▀█▄'],
    'U': ['██   ██',
          '██   ██',
          '██   ██',
          '██   ██',
          '▀█████▀'],
    'O': ['▄█████▄',
          '██   ██',
          '██   ██',
          '██   ██',
          '▀█████▀'],
    'R': ['██████▄',
          '██   ██',
          '██████▀',
          '██  ▀█▄',
          '██   ██'],
    'V': ['██   ██',
          '██   ██',
          '▀█▄ ▄█▀',
          ' ▀███▀ ',
          '  ▀█▀  '],
    'A': ['▄█████▄',
          '██   ██',
          '███████',
          '██   ██',
          '██   ██'],
    'N': ['██▄  ██',
          '███▄ ██',
          '██▀█▄██',
          '██ ▀███',
          '██   ██'],
    'E': ['███████',
          '██     ',
          '█████  ',
          '██     ',
          '███████'],
}
LETTER_WIDTH, LETTER_GAP = 7, 2


def logo(canvas, word, r, c, gradient, shadow):
  """Draws `word` in the big letters from (r, c): letter pixels take their
  colour from `gradient` (one per pixel row, ten in all), and a shadow
  falls one pixel right and one down."""
  letters = Pixels()
  x = c
  for ch in word:
    for dr, line in enumerate(LOGO[ch]):
      for dx, g in enumerate(line):
        y = 2 * (r + dr)
        if g in (FULL, UPPER):
          letters.set(x + dx, y, gradient[2 * dr])
        if g in (FULL, LOWER):
          letters.set(x + dx, y + 1, gradient[2 * dr + 1])
    x += LETTER_WIDTH + LETTER_GAP
  image = Pixels()
  for (px, py) in letters.px:
    image.set(px + 1, py + 1, shadow)
  for (px, py), colour in letters.px.items():
    image.set(px, py, colour)
  image.draw(canvas)


def logo_width(word):
  return len(word) * (LETTER_WIDTH + LETTER_GAP) - LETTER_GAP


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
  """Refuses a screen that the door would not show as an ANSI screen, that
  would draw a control character, clear the screen or reach below row
  20."""
  lines = data.split(b'\r\n')
  if len(lines) != ROWS or not any(b'[s' in line for line in lines[:3]):
    sys.exit('not %d lines with "[s" at the start' % ROWS)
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
      if chr(data[j]) == 'J':
        sys.exit('the screen clears itself')
      i = j + 1
      continue
    if b < 32 and b not in (13, 10):
      sys.exit('control character %d in the screen' % b)
    i += 1


# --- The screens ----------------------------------------------------------

def title_screen():
  cv = Canvas()
  # The sky first, so that everything else is drawn over it.
  stars(cv, 7, 90, (0, 19), (0, 79),
        avoid=[(1, 4, 6, 76), (7, 14, 7, 66), (8, 28, 19, 52),
               (9, 3, 14, 26), (9, 54, 14, 77), (19, 60, 19, 79),
               (14, 21, 19, 27), (14, 52, 19, 58)])
  left = (COLS - logo_width('QUORVANE')) // 2
  logo(cv, 'QUORVANE', 1, left,
       [WHITE, WHITE] + [LMAGENTA] * 4 + [MAGENTA] * 4, BLUE)
  crystal_ball(cv, 40, 26, 9.2)
  stand(cv, 40, 17, 16)
  tagline = 'T H E   S E E R   O F   Y E S   A N D   N O'
  start = (COLS - len(tagline)) // 2
  cv.text(7, start, tagline, LCYAN)
  cv.text(7, start - 8, '∙─────', BLUE)
  cv.text(7, start - 2, '≡', LBLUE)
  cv.text(7, start + len(tagline) + 1, '≡', LBLUE)
  cv.text(7, start + len(tagline) + 2, '─────∙', BLUE)

  candle(cv, 15, 22)
  candle(cv, 15, 53)

  for left, lines in ((1, ['Three questions', 'may be asked of',
                            'the Seer upon', 'every visit.']),
                       (53, ['He hears not', 'your words, but',
                             'the silence', 'between them.'])):
    cv.center(9, '∙ ───── ∙', MAGENTA, width=26, left=left)
    for i, line in enumerate(lines):
      cv.center(10 + i, line, GREY, width=26, left=left)
    cv.center(14, '∙ ───── ∙', MAGENTA, width=26, left=left)
  cv.text(19, 67, 'version 1.00', DARKGREY)
  return cv, (1, 1)


def menu_screen():
  cv = Canvas()
  stars(cv, 11, 70, (0, 17), (0, 79), avoid=[(2, 35, 16, 78)])
  ball = (17.5, 28, 7)
  seer(cv, 17, 2, ball)
  crystal_ball(cv, *ball, mist_phase=1.0, aura=False)
  stand(cv, 17, 17, 10, parts=1)

  # The table the seer sits at: a blue cloth with a golden hem. Its left
  # end is the answer field: the door echoes the caller's key at row 20,
  # column 1 in blue on blue, and the screen leaves the cursor there, so
  # the caller sees it wait in the field that "Your choice" points at.
  cv.fill(18, 0, 18, 79, LOWER, BLUE, BLACK)
  prompt = 'Your choice'
  after = FIELD_WIDTH + 5 + len(prompt)
  for c in range(COLS):
    cv.put(19, c, '·' if c % 4 == 2 and c > after else ' ', YELLOW, BLUE)
  # A light frame over and beside the field sets it off from the cloth.
  cv.fill(18, 0, 18, FIELD_WIDTH, LOWER, LBLUE, BLACK)
  cv.put(19, FIELD_WIDTH, '▌', LBLUE, BLUE)
  cv.text(19, FIELD_WIDTH + 1, '«─', YELLOW)
  cv.text(19, FIELD_WIDTH + 4, prompt, WHITE)

  cv.box(2, 35, 16, 77, LBLUE, BLACK, double=True)
  cv.center(3, 'THE SANCTUM OF THE SEER', YELLOW, width=41, left=36)
  cv.center(4, '─────────────────────', BROWN, width=41, left=36)
  cv.center(6, 'The Seer lifts his eyes from the glass.', GREY, width=41,
            left=36)
  cv.center(7, 'What would you know, traveller?', GREY, width=41, left=36)
  for r, key, what in ((9, '1', 'Ask the Seer a question'),
                       (11, '2', 'Leave the sanctum')):
    cv.text(r, 42, '[', LBLUE)
    cv.text(r, 43, key, YELLOW)
    cv.text(r, 44, ']', LBLUE)
    cv.text(r, 47, what, WHITE)
  cv.text(14, 42, 'Press 1 or 2.', LCYAN)
  return cv, (ROWS, 1)


def answer_screen():
  cv = Canvas()
  stars(cv, 19, 80, (0, 19), (0, 79),
        avoid=[(0, 0, 14, 23), (0, 27, 19, 67), (14, 8, 19, 14),
               (14, 69, 19, 75)])

  # The door writes the answer at row 7, column 10, white on blue: the
  # middle of this panel.
  for r in range(3, 10):
    for c in range(2, 21):
      cv.put(r, c, '░', BLUE, BLACK)
  cv.box(4, 3, 8, 19, LCYAN, BLUE, double=True)
  cv.center(1, 'The Seer has spoken', LMAGENTA, width=23, left=0)
  cv.center(2, '∙ ─────────── ∙', MAGENTA, width=23, left=0)

  for i, line in enumerate(['So the mists', 'have answered.', '',
                            'Heed them well.']):
    cv.center(11 + i, line, GREY, width=23, left=0)
  candle(cv, 15, 9)
  candle(cv, 15, 70)

  crystal_ball(cv, 47, 19, 15, mist_phase=2.0, mist=0.3)
  stand(cv, 47, 17, 22)
  return cv, (1, 1)


SCREENS = {
    'QORVAN1.ANS': title_screen,
    'QORVAN2.ANS': menu_screen,
    'QORVAN3.ANS': answer_screen,
}


def main():
  art = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'art')
  for name, screen in SCREENS.items():
    data = encode(*screen())
    with open(os.path.join(art, name), 'wb') as f:
      f.write(data)
    print('%s: %d bytes' % (name, len(data)))


if __name__ == '__main__':
  main()
