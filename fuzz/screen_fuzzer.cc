// The screen: arbitrary texts printed, lines ended, locates in range and
// clears, through the program's own print operations on a run whose output
// is the screen; now and then the renderer draws the difference on a
// terminal of some size.
//
// Checked after every step: the cursor is on the grid, the pending wrap only
// ever stands in column 80, and row 25 stays blank. After every draw, a
// small terminal that obeys the renderer's bytes shows exactly the model's
// cells in the view around the cursor and its cursor, no byte was drawn past
// the terminal's last column, and no control byte (nor, outside UTF-8, a C1
// control) reached it as a glyph.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/glyphs.h"
#include "console/render.h"
#include "console/run.h"
#include "console/screen.h"
#include "fuzz_support.h"

namespace {

using console::kCols;
using console::kRows;

// The checks need no coverage of their own; without it they run faster.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

constexpr const char* kHide = "\x1b[?25l";
constexpr const char* kShow = "\x1b[?25h";

// Up to four bytes of one glyph as one number.
NO_COVERAGE uint32_t pack(std::string_view glyph) {
  uint32_t packed = 0;
  for (size_t i = 0; i < glyph.size() && i < 4; ++i)
    packed |= uint32_t(static_cast<unsigned char>(glyph[i])) << (8 * i);
  return packed;
}

// A terminal that knows what the renderer sends to an ANSI terminal: cursor
// moves absolute and relative, carriage return, line feed and backspace, clearing,
// erasing to the end of the line and of the screen, cursor visibility, the
// bell, and cells as UTF-8 glyphs or single bytes.
struct Terminal {
  int rows, cols;
  bool utf8;
  std::vector<uint32_t> cells;  // row-major, each a glyph's bytes packed
  int row = 1, col = 1;
  bool cursor_visible = false;
  uint32_t bells = 0;

  Terminal(int r, int c, bool u) : rows(r), cols(c), utf8(u), cells(size_t(r) * size_t(c), ' ') {}

  NO_COVERAGE uint32_t& at(int r, int c) { return cells[size_t(r - 1) * size_t(cols) + size_t(c - 1)]; }

  NO_COVERAGE void apply(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        i = escape(bytes, i);
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else if (b == '\r') {
        col = 1;
        ++i;
      } else if (b == '\n') {
        FUZZ_CHECK(row < rows, "a line feed that scrolls");
        ++row;
        ++i;
      } else if (b == '\b') {
        FUZZ_CHECK(col > 1, "a backspace at the left edge");
        --col;
        ++i;
      } else {
        FUZZ_CHECK(b >= 0x20 && b != 0x7f, "a control byte sent as a glyph");
        FUZZ_CHECK(utf8 || b < 0x80 || b > 0x9f, "a C1 control sent outside UTF-8");
        size_t length = utf8 ? glyph_length(b) : 1;
        FUZZ_CHECK(i + length <= bytes.size(), "a glyph cut off");
        put(pack(bytes.substr(i, length)));
        i += length;
      }
    }
  }

  NO_COVERAGE static size_t glyph_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xf0) return 4;
    if (lead >= 0xe0) return 3;
    return 2;
  }

  NO_COVERAGE void put(uint32_t glyph) {
    FUZZ_CHECK(col >= 1 && col <= cols && row >= 1 && row <= rows, "drawn past the edge, trusting a wrap");
    at(row, col) = glyph;
    ++col;
  }

  NO_COVERAGE size_t escape(std::string_view bytes, size_t i) {
    if (bytes.substr(i, 6) == kHide || bytes.substr(i, 6) == kShow) {
      cursor_visible = bytes.substr(i, 6) == kShow;
      return i + 6;
    }
    FUZZ_CHECK(bytes.substr(i, 2) == "\x1b[", "an escape the terminal does not know");
    size_t j = i + 2;
    int params[2] = {0, 0};
    int count = 0;
    bool digits = false;
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
      if (bytes[j] == ';') {
        FUZZ_CHECK(++count < 2, "too many parameters");
      } else {
        params[count] = params[count] * 10 + (bytes[j] - '0');
        digits = true;
      }
      ++j;
    }
    FUZZ_CHECK(j < bytes.size(), "an escape cut off");
    int n = params[0] ? params[0] : 1;
    switch (bytes[j]) {
      case 'H':
        row = params[0] ? params[0] : 1;
        col = count ? params[1] : 1;
        break;
      case 'A': row -= n; break;
      case 'B': row += n; break;
      case 'C': col += n; break;
      case 'D': col -= n; break;
      case 'K':
        FUZZ_CHECK(!digits, "an erase of another part of the line");
        for (int c = col; c <= cols; ++c) at(row, c) = ' ';
        break;
      case 'J':
        if (digits) {
          FUZZ_CHECK(params[0] == 2, "an erase the terminal does not know");
          std::fill(cells.begin(), cells.end(), ' ');
        } else {
          for (int r = row; r <= rows; ++r)
            for (int c = r == row ? col : 1; c <= cols; ++c) at(r, c) = ' ';
        }
        break;
      default: FUZZ_CHECK(false, "an escape the terminal does not know");
    }
    FUZZ_CHECK(row >= 1 && row <= rows && col >= 1 && col <= cols, "a cursor move off the terminal");
    return j + 1;
  }
};

// What a cell holding `byte` shows on the terminal, through `glyphs`.
NO_COVERAGE uint32_t shown(unsigned char byte, const console::GlyphTable& glyphs) { return pack(glyphs[byte]); }

// A character set of single bytes in which most glyphs are missing, as a
// Latin-1 or plain ASCII terminal has it.
NO_COVERAGE const console::GlyphTable& single_byte_glyphs() {
  static const console::GlyphTable table = [] {
    console::GlyphTable t;
    for (int b = 0; b < 256; ++b)
      t[size_t(b)] = b == 0 ? " " : (b >= 0x20 && b < 0x7f) || b >= 0xa0 ? std::string(1, char(b)) : "?";
    return t;
  }();
  return table;
}

NO_COVERAGE void check_screen(const console::Screen& s) {
  FUZZ_CHECK(s.row >= 1 && s.row <= kRows && s.col >= 1 && s.col <= kCols, "cursor off the grid");
  FUZZ_CHECK(!s.pending_wrap || s.col == kCols, "a pending wrap away from column 80");
  for (unsigned char c : s.cells[kRows - 1]) FUZZ_CHECK(c == console::kBlank, "row 25 written");
}

// The terminal shows the part of the grid the renderer says it shows, with
// the cursor's cell in it, and the size notice on its bottom row when the
// view is smaller than the grid and the notice was asked for.
NO_COVERAGE void check_drawn(const Terminal& t, const console::Screen& s, const console::Drawn& d,
                             const console::RenderSetup& setup) {
  bool small = t.rows < kRows || t.cols < kCols;
  bool notice = setup.size_notice && small && t.rows > 1;
  FUZZ_CHECK(d.notice == notice, "the size notice shown when not asked for, or missing");
  int height = std::min(kRows, t.rows - (notice ? 1 : 0)), width = std::min(kCols, t.cols);
  FUZZ_CHECK(d.top >= 1 && d.top + height - 1 <= kRows && d.left >= 1 && d.left + width - 1 <= kCols,
             "a view off the grid");
  FUZZ_CHECK(s.row >= d.top && s.row < d.top + height && s.col >= d.left && s.col < d.left + width,
             "the cursor's cell is out of view");
  for (int r = 1; r <= height; ++r)
    for (int c = 1; c <= width; ++c)
      FUZZ_CHECK(const_cast<Terminal&>(t).at(r, c) ==
                     shown(s.cells[size_t(d.top + r - 2)][size_t(d.left + c - 2)], setup.glyphs),
                 "the terminal shows another cell");
  // A hidden cursor stays wherever the drawing left it.
  if (s.cursor_visible)
    FUZZ_CHECK(t.row == s.row - d.top + 1 && t.col == s.col - d.left + 1, "the cursor is drawn elsewhere");
  FUZZ_CHECK(t.cursor_visible == s.cursor_visible, "cursor visibility differs");
  FUZZ_CHECK(t.bells == s.bells, "bells lost or added");
}

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ == size_; }
  uint8_t next() { return empty() ? 0 : data_[at_++]; }
  std::string_view take(size_t n) {
    n = std::min(n, size_ - at_);
    std::string_view s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::FixedClock clock;
  console::Run run(host::posix_file_system(), clock);
  console::print_to_screen(run);  // no terminal to flush to

  console::RenderSetup setup;
  setup.caps = host::ansi_terminal_caps();
  setup.caps.hide = kHide;
  setup.caps.show = kShow;
  console::Drawn drawn;
  Terminal terminal(kRows, kCols, true);

  Bytes in(data, size);
  while (!in.empty()) {
    uint8_t op = in.next();
    switch (op % 8) {
      case 0: console::print_text(run, in.take(in.next())); break;
      case 1: console::print_line(run, in.take(in.next())); break;
      case 2: {
        int row = in.next() % kRows + 1;
        console::locate(run, row, in.next() % kCols + 1);
        break;
      }
      case 3: console::clear_screen(run); break;
      case 4: console::show_cursor(run); break;
      case 5: {
        // A terminal of another size or kind: the renderer starts over.
        setup.rows = 1 + in.next() % 40;
        setup.cols = 1 + in.next() % 120;
        bool utf8 = (op & 8) != 0;
        setup.glyphs = utf8 ? console::utf8_glyph_table() : single_byte_glyphs();
        setup.size_notice = (op & 16) != 0;
        terminal = Terminal(setup.rows, setup.cols, utf8);
        terminal.bells = drawn.bells;
        terminal.cursor_visible = drawn.cursor_visible;
        drawn.valid = false;
        [[fallthrough]];
      }
      case 6:
        terminal.apply(console::render(drawn, run.console.screen, setup));
        check_drawn(terminal, run.console.screen, drawn, setup);
        break;
      default: console::print_text(run, std::string(1, char(op >> 3))); break;
    }
    check_screen(run.console.screen);
  }
  terminal.apply(console::render(drawn, run.console.screen, setup));
  check_drawn(terminal, run.console.screen, drawn, setup);
  return 0;
}
