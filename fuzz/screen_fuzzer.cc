// The screen: arbitrary texts printed, lines ended, locates in range and
// clears, through the program's own print operations on a run whose output
// is the screen; now and then the renderer draws the difference on a
// terminal of some size.
//
// Checked after every step: the cursor is on the grid, the pending wrap only
// ever stands in column 80, and row 25 stays blank. After every draw, a
// small terminal that obeys the renderer's bytes shows exactly the model's
// cells (clipped to its size) and its cursor, and no byte was drawn past the
// terminal's last column.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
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

// A terminal that knows what the renderer sends: cursor moves, clearing,
// cursor visibility, the bell, and cells as UTF-8 glyphs or raw bytes.
struct Terminal {
  int rows, cols;
  bool utf8;
  std::vector<uint32_t> cells;  // row-major, each a glyph's bytes packed
  int row = 1, col = 1;
  bool cursor_visible = false;
  uint32_t bells = 0;

  Terminal(int r, int c, bool u) : rows(r), cols(c), utf8(u), cells(size_t(r * c), ' ') {}

  NO_COVERAGE void apply(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char b = bytes[i];
      if (b == 0x1b) {
        i = escape(bytes, i);
      } else if (b == '\a') {
        ++bells;
        ++i;
      } else {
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
    cells[size_t((row - 1) * cols + (col - 1))] = glyph;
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
    if (bytes[j] == 'H') {
      row = params[0] ? params[0] : 1;
      col = count ? params[1] : 1;
      FUZZ_CHECK(row <= rows && col <= cols, "a cursor move off the terminal");
    } else {
      FUZZ_CHECK(bytes[j] == 'J' && digits && params[0] == 2, "an escape the terminal does not know");
      std::fill(cells.begin(), cells.end(), ' ');
    }
    return j + 1;
  }
};

// What a cell holding `byte` shows on the terminal.
NO_COVERAGE uint32_t shown(unsigned char byte, bool utf8) {
  static const auto table = [] {
    std::array<std::array<uint32_t, 256>, 2> t;
    for (int b = 0; b < 256; ++b) {
      t[1][b] = pack(console::cp437_glyph_utf8(static_cast<unsigned char>(b)));
      t[0][b] = b == 0 ? ' ' : (b < 32 || b == 127) ? '?' : uint32_t(b);
    }
    return t;
  }();
  return table[utf8][byte];
}

NO_COVERAGE void check_screen(const console::Screen& s) {
  FUZZ_CHECK(s.row >= 1 && s.row <= kRows && s.col >= 1 && s.col <= kCols, "cursor off the grid");
  FUZZ_CHECK(!s.pending_wrap || s.col == kCols, "a pending wrap away from column 80");
  for (unsigned char c : s.cells[kRows - 1]) FUZZ_CHECK(c == console::kBlank, "row 25 written");
}

NO_COVERAGE void check_drawn(const Terminal& t, const console::Screen& s) {
  int height = std::min(kRows, t.rows), width = std::min(kCols, t.cols);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      FUZZ_CHECK(t.cells[size_t(r * t.cols + c)] == shown(s.cells[r][c], t.utf8), "the terminal shows another cell");
  FUZZ_CHECK(t.row == std::min(s.row, height) && t.col == std::min(s.col, width), "the cursor is drawn elsewhere");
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
  run.stdout_console = true;  // printed text goes to the screen model; no terminal to flush to

  console::RenderSetup setup;
  setup.hide_cursor = kHide;
  setup.show_cursor = kShow;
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
        setup.utf8 = (op & 8) != 0;
        terminal = Terminal(setup.rows, setup.cols, setup.utf8);
        terminal.bells = drawn.bells;
        terminal.cursor_visible = drawn.cursor_visible;
        drawn.valid = false;
        [[fallthrough]];
      }
      case 6:
        terminal.apply(console::render(drawn, run.screen, setup));
        check_drawn(terminal, run.screen);
        break;
      default: console::print_text(run, std::string(1, char(op >> 3))); break;
    }
    check_screen(run.screen);
  }
  terminal.apply(console::render(drawn, run.screen, setup));
  check_drawn(terminal, run.screen);
  return 0;
}
