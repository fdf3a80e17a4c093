// The local screen's console device and teletype output. The input is a
// list of operations, each an operation byte and its operands:
//   op % 10 = 0-2  ConsWrite of the next n+1 bytes (n the byte after op)
//             3    Print of the next n+1 bytes
//             4    SetWindow(a % 27, b % 27)
//             5    Locate(a - 128, b - 128)   a, b the next two bytes
//             6    SetColor(a - 128, b - 128)
//             7    Put(a - 128, b - 128, c, d)
//             8    Clear()
//             9    SetAttr(a) and SetCursorVisible(b & 1)
// A second screen gets the same operations with every run of ConsWrite
// calls joined into one: a sequence split across calls must act as if it
// came in one piece (the cursor, colour and window are compared after each
// other operation, the cells at the end). After each operation the cursor
// and the window stay on the screen.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/screen.h"

namespace {

using platform::Screen;

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  int Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Take(size_t n) {
    if (n > size_ - pos_) n = size_ - pos_;
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void CheckBounds(const Screen& s) {
  if (s.row() < 1 || s.row() > Screen::kRows || s.col() < 1 ||
      s.col() > Screen::kCols) {
    fuzz::Finding("cursor off the screen at " + std::to_string(s.row()) + "," +
                  std::to_string(s.col()));
  }
  if (s.window_top() < 1 || s.window_top() > s.window_bottom() ||
      s.window_bottom() > Screen::kRows) {
    fuzz::Finding("window " + std::to_string(s.window_top()) + "-" +
                  std::to_string(s.window_bottom()));
  }
}

void CheckSameState(const Screen& a, const Screen& b) {
  if (a.row() != b.row() || a.col() != b.col() || a.attr() != b.attr() ||
      a.cursor_visible() != b.cursor_visible() ||
      a.window_top() != b.window_top() ||
      a.window_bottom() != b.window_bottom()) {
    fuzz::Finding("split ConsWrite leaves a different cursor or colour");
  }
}

void CheckSameCells(const Screen& a, const Screen& b) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      if (!(a.At(row, col) == b.At(row, col))) {
        fuzz::Finding("split ConsWrite differs at cell " + std::to_string(row) +
                      "," + std::to_string(col));
      }
    }
  }
}

// Every row whose cells differ from `before` counts as changed since the
// generation `before` had: a console skips the others.
void CheckRowsMarked(const Screen& before, const Screen& after,
                     uint64_t since) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (after.RowChangedSince(row, since)) continue;
    if (std::memcmp(before.RowCells(row), after.RowCells(row),
                    Screen::kCols * sizeof(platform::Cell)) != 0) {
      fuzz::Finding("row " + std::to_string(row) +
                    " changed but does not count as changed");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Screen split, joined;
  std::string pending;  // ConsWrite bytes not yet given to `joined`
  auto flush = [&] {
    joined.ConsWrite(pending);
    pending.clear();
  };
  Reader in(data, size);
  Screen before = split;
  uint64_t since = split.generation();
  while (!in.done()) {
    CheckRowsMarked(before, split, since);
    before = split;
    since = split.generation();
    int op = in.Byte() % 10;
    if (op <= 2) {
      std::string bytes = in.Take(static_cast<size_t>(in.Byte()) + 1);
      split.ConsWrite(bytes);
      pending += bytes;
      CheckBounds(split);
      continue;
    }
    flush();
    if (op == 3) {
      std::string bytes = in.Take(static_cast<size_t>(in.Byte()) + 1);
      split.Print(bytes);
      joined.Print(bytes);
      CheckBounds(split);
      CheckSameState(split, joined);
      continue;
    }
    int a = in.Byte(), b = in.Byte();
    switch (op) {
      case 4:
        split.SetWindow(a % 27, b % 27);
        joined.SetWindow(a % 27, b % 27);
        break;
      case 5:
        split.Locate(a - 128, b - 128);
        joined.Locate(a - 128, b - 128);
        break;
      case 6:
        split.SetColor(a - 128, b - 128);
        joined.SetColor(a - 128, b - 128);
        break;
      case 7: {
        uint8_t ch = static_cast<uint8_t>(in.Byte());
        uint8_t attr = static_cast<uint8_t>(in.Byte());
        split.Put(a - 128, b - 128, ch, attr);
        joined.Put(a - 128, b - 128, ch, attr);
        break;
      }
      case 8:
        split.Clear();
        joined.Clear();
        break;
      case 9:
        split.SetAttr(static_cast<uint8_t>(a));
        split.SetCursorVisible(b & 1);
        joined.SetAttr(static_cast<uint8_t>(a));
        joined.SetCursorVisible(b & 1);
        break;
    }
    CheckBounds(split);
    CheckSameState(split, joined);
  }
  CheckRowsMarked(before, split, since);
  flush();
  CheckBounds(joined);
  CheckSameState(split, joined);
  CheckSameCells(split, joined);
  for (int row = 1; row <= Screen::kRows; ++row) {
    if (split.RowText(row).size() != static_cast<size_t>(Screen::kCols)) {
      fuzz::Finding("row " + std::to_string(row) + " not 80 characters");
    }
  }
  return 0;
}
