#include "console/render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/glyphs.h"

namespace console {
namespace {

bool shows_notice(const RenderSetup& setup) {
  return setup.size_notice && (setup.rows < kRows || setup.cols < kCols) && setup.rows > 1;
}

// The rows shown end at the cursor's row, or start at the top when it is
// near enough: the text above the cursor is what was just written.
int view_top(int row, int height) { return std::max(1, row - height + 1); }

// The columns shown start at the left edge while the cursor is near it;
// beyond, they move on by half the width at a time, just far enough to show
// the cursor, so that typing along a row redraws the view now and then
// rather than at every key, and each move on puts the cursor in the middle.
int view_left(int col, int width) {
  if (col <= width) return 1;
  int step = std::max(1, width / 2);
  int left = 1 + (col - width + step - 1) / step * step;
  return std::min(left, kCols - width + 1);
}

// A view of the terminal's size, at the top left of the grid.
View sized_view(const RenderSetup& setup) {
  View v;
  v.height = std::max(1, std::min(kRows, setup.rows - (shows_notice(setup) ? 1 : 0)));
  v.width = std::max(1, std::min(kCols, setup.cols));
  return v;
}

// The row below the view, where the notice stands.
int notice_row(const View& v) { return v.height + 1; }

// How much of the notice fits on its row: all of the terminal's width, but
// the last cell of the bottom row where writing there would scroll.
size_t notice_length(const View& v, const RenderSetup& setup) {
  int room = setup.cols - (notice_row(v) == setup.rows && setup.caps.last_cell_scrolls ? 1 : 0);
  return std::min(kSizeNotice.size(), size_t(std::max(room, 0)));
}

// Cell `r`, `c` of view `v` on `grid`, 1-based within the view.
unsigned char view_cell(const Grid& grid, const View& v, int r, int c) {
  return grid[size_t(v.top + r - 2)][size_t(v.left + c - 2)];
}

// Eight cells at `at`, to compare eight at a time.
uint64_t eight_cells(const unsigned char* at) {
  uint64_t cells = 0;
  std::memcpy(&cells, at, sizeof cells);
  return cells;
}

constexpr uint64_t kEightBlanks = 0x0101010101010101ULL * kBlank;

// The number of cells `a` and `b` have alike at their start, of `n`.
int same_cells(const unsigned char* a, const unsigned char* b, int n) {
  int i = 0;
  while (i + 8 <= n && eight_cells(a + i) == eight_cells(b + i)) i += 8;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The last of the `n` cells at `row` that is not blank, 1-based; 0 when
// they are all blank.
int last_text_of(const unsigned char* row, int n) {
  while (n >= 8 && eight_cells(row + n - 8) == kEightBlanks) n -= 8;
  while (n > 0 && row[n - 1] == kBlank) --n;
  return n;
}

// The last column of row `r` of the view whose cell is not blank, 0 when
// none.
int last_text(const Grid& grid, const View& v, int r) {
  return last_text_of(&grid[size_t(v.top + r - 2)][size_t(v.left - 1)], v.width);
}

// The same of what the terminal shows, from the last text kept for each
// row of the grid: a row's text ends before the view, in it, or past its
// right edge, where only the cells shown are looked at.
int shown_last_text(const Drawn& drawn, const View& v, int r) {
  int last = drawn.text_end[size_t(v.top + r - 2)];
  if (last < v.left) return 0;
  if (last < v.left + v.width) return last - v.left + 1;
  return last_text(drawn.cells, v, r);
}

// The rows of the grid from `first` to `last`.
RowSet rows_between(int first, int last) { return first > last ? 0 : (row_bit(last + 1) - 1) & ~(row_bit(first) - 1); }

// The last of `rows`, a grid row, or 0 when there is none.
int last_of(RowSet rows) { return std::bit_width(rows); }

// The place from which every cell of the view is blank on the model; rows
// outside `changed` are what the terminal shows, so only those and the
// rows it shows text on may hold text.
std::pair<int, int> blank_from(const Screen& now, const Drawn& drawn, const View& v, RowSet changed) {
  RowSet rows = (changed | drawn.text_rows) & rows_between(v.top, v.top + v.height - 1);
  for (int g = last_of(rows); g > 0; rows &= ~row_bit(g), g = last_of(rows)) {
    int r = g - v.top + 1;
    int last = changed & row_bit(g) ? last_text(now.cells, v, r) : shown_last_text(drawn, v, r);
    if (last == v.width) return {r + 1, 1};
    if (last > 0) return {r, last + 1};
  }
  return {1, 1};
}

// Whether the terminal shows text where the model is blank to the end of
// the view: only then may an erase to the end of the screen beat drawing
// the changes, which is otherwise the same frame.
bool erase_below_may_pay(const Drawn& drawn, const Screen& now, const RenderSetup& setup, const View& v,
                         RowSet changed) {
  if (setup.caps.erase_below.empty()) return false;
  auto [row, col] = blank_from(now, drawn, v, changed);
  RowSet rows = drawn.text_rows & rows_between(v.top + row - 1, v.top + v.height - 1);
  for (int g = last_of(rows); g > 0; rows &= ~row_bit(g), g = last_of(rows)) {
    int r = g - v.top + 1;
    if (shown_last_text(drawn, v, r) >= (r == row ? col : 1)) return true;
  }
  return false;
}

// The ways to a frame: a clear and everything drawn anew; the changes; the
// changes down to where the model is blank, then one erase to the end of
// the screen, from that place or from the first text the terminal shows
// beyond it (often where the cursor is to stand).
enum class Way { kClear, kChanges, kChangesAndBelow, kChangesAndBelowText };

// Writes one frame into `out`, keeping `drawn` up to date as it goes. Rows
// outside `changed` hold what the terminal shows already.
class Painter {
 public:
  Painter(Drawn& drawn, const Screen& now, const RenderSetup& setup, const View& view, RowSet changed)
      : drawn_(drawn), now_(now), setup_(setup), view_(view), changed_(changed) {}

  std::string paint(Way way) {
    const host::TerminalCaps& caps = setup_.caps;
    bool below = way == Way::kChangesAndBelow || way == Way::kChangesAndBelowText;
    if (below && caps.erase_below.empty()) below = false;
    if (way == Way::kClear) clear_all();
    auto [below_row, below_col] = below ? blank_from(now_, drawn_, view_, changed_) : std::pair(0, 0);
    // The rows changed, top down, and the one where the erase goes.
    bool erase = below && below_row <= view_.height;
    RowSet rows = changed_ & rows_between(view_.top, grid_row(erase ? below_row - 1 : view_.height));
    for (; rows != 0; rows &= rows - 1) draw_row(std::countr_zero(rows) + 1 - view_.top + 1, view_.width);
    if (erase) {
      draw_row(below_row, below_col - 1);
      erase_below(below_row, below_col, way == Way::kChangesAndBelowText);
    }
    if (shows_notice(setup_) && !drawn_.notice) draw_notice();
    place_cursor();
    for (int g = last_of(redrawn_); g > 0; redrawn_ &= ~row_bit(g), g = last_of(redrawn_))
      set_text_end(g, last_text_of(drawn_.cells[size_t(g - 1)].data(), kCols));
    drawn_.valid = true;
    drawn_.rows = setup_.rows;
    drawn_.cols = setup_.cols;
    drawn_.top = view_.top;
    drawn_.left = view_.left;
    return std::move(out_);
  }

 private:
  unsigned char want(int r, int c) const { return view_cell(now_.cells, view_, r, c); }
  unsigned char& have(int r, int c) { return drawn_.cells[size_t(view_.top + r - 2)][size_t(view_.left + c - 2)]; }
  int grid_row(int r) const { return view_.top + r - 1; }

  void set_text_end(int g, int end) {
    drawn_.text_end[size_t(g - 1)] = end;
    if (end > 0)
      drawn_.text_rows |= row_bit(g);
    else
      drawn_.text_rows &= ~row_bit(g);
  }

  // The rows of the view from `r` on that may show text now.
  RowSet may_show_text(int r) const {
    return (drawn_.text_rows | redrawn_) & rows_between(grid_row(r), grid_row(view_.height));
  }

  // The last text the terminal shows on row `r` of the view, as it is now.
  int shown_last(int r) {
    return redrawn_ & row_bit(grid_row(r)) ? last_text(drawn_.cells, view_, r) : shown_last_text(drawn_, view_, r);
  }

  // Cell `c` of row `r` now shows `byte`: the row's last text is kept, or
  // found again at the end where it may have moved back.
  void shown(int r, int c, unsigned char byte) {
    have(r, c) = byte;
    int g = grid_row(r);
    if (redrawn_ & row_bit(g)) return;
    int last = drawn_.text_end[size_t(g - 1)];
    int column = view_.left + c - 1;
    if (byte != kBlank && column > last)
      set_text_end(g, column);
    else if (byte == kBlank && column == last)
      redrawn_ |= row_bit(g);
  }

  // Columns `from` to the end of the view of row `r` now show blanks.
  void shown_blank(int r, int from) {
    unsigned char* row = &have(r, 1);
    std::fill(row + from - 1, row + view_.width, kBlank);
    int g = grid_row(r);
    int last = drawn_.text_end[size_t(g - 1)];
    int first = view_.left + from - 1, end = view_.left + view_.width - 1;
    if ((redrawn_ & row_bit(g)) || last < first || last > end) return;
    if (first == 1)
      set_text_end(g, 0);
    else
      redrawn_ |= row_bit(g);
  }

  void clear_all() {
    const host::TerminalCaps& caps = setup_.caps;
    if (!caps.clear.empty()) {
      out_ += caps.clear;
    } else {
      out_ += caps.moves.to(1, 1) + caps.erase_below;
    }
    drawn_.cells = Screen::blank_grid();
    drawn_.text_end.fill(0);
    drawn_.text_rows = 0;
    redrawn_ = 0;
    drawn_.cursor_row = drawn_.cursor_col = 1;
    drawn_.notice = false;
  }

  // Brings columns 1..`through` of row `r` to what the model holds.
  void draw_row(int r, int through) {
    if (!(changed_ & row_bit(grid_row(r)))) return;
    const unsigned char* wanted = &now_.cells[size_t(view_.top + r - 2)][size_t(view_.left - 1)];
    const unsigned char* shown = &have(r, 1);
    // Most rows written since the last frame are as shown: those take one
    // comparison.
    if (std::memcmp(wanted, shown, size_t(through)) == 0) return;
    int c = same_cells(wanted, shown, through) + 1;
    int wanted_last = last_text(now_.cells, view_, r);
    for (; c <= through; c += same_cells(wanted + c, shown + c, through - c) + 1) {
      // Only blanks from here on: one erase may do for all of them.
      if (c > wanted_last && through == view_.width && !setup_.caps.erase_line.empty()) {
        if (int(setup_.caps.erase_line.size()) < shown_last(r) - c + 1) {
          move(r, c);
          out_ += setup_.caps.erase_line;
          shown_blank(r, c);
          return;
        }
      }
      put(r, c, wanted[c - 1]);
    }
  }

  // Erases from `r`, `c` to the end of the screen, or from the first text
  // shown there with `from_text`; the cells before it are blank already.
  void erase_below(int r, int c, bool from_text) {
    auto [text_row, text_col] = first_shown(r, c);
    if (text_row == 0) return;
    if (from_text) {
      r = text_row;
      c = text_col;
    }
    move(r, c);
    out_ += setup_.caps.erase_below;
    shown_blank(r, c);
    RowSet rows = may_show_text(r + 1);
    for (int g = last_of(rows); g > 0; rows &= ~row_bit(g), g = last_of(rows)) shown_blank(g - view_.top + 1, 1);
    // The notice below the view goes with the rest of the screen.
    drawn_.notice = false;
  }

  // The first cell from `r`, `c` on that the terminal shows text in; row 0
  // when there is none.
  std::pair<int, int> first_shown(int r, int c) {
    for (int row = r; row <= view_.height; ++row) {
      int from = row == r ? c : 1;
      if (!(may_show_text(row) & row_bit(grid_row(row))) || shown_last(row) < from) continue;
      const unsigned char* shown = &have(row, 1);
      while (shown[from - 1] == kBlank) ++from;
      return {row, from};
    }
    return {0, 0};
  }

  void put(int r, int c, unsigned char byte) {
    move(r, c);
    out_ += setup_.glyphs[byte];
    shown(r, c, byte);
    advance(c);
  }

  // In the terminal's last column its own wrap state is unknown to us.
  void advance(int c) {
    if (c >= setup_.cols)
      drawn_.cursor_row = drawn_.cursor_col = 0;
    else
      drawn_.cursor_col = c + 1;
  }

  // On the row below the view: the terminal's bottom row, or the one below
  // the grid on a terminal that is only too narrow.
  void draw_notice() {
    int row = notice_row(view_);
    if (row <= host::kDrawnRows) {
      move(row, 1);
    } else {
      move(host::kDrawnRows, 1);
      out_ += "\r\n";
    }
    size_t length = notice_length(view_, setup_);
    out_ += kSizeNotice.substr(0, length);
    drawn_.notice = true;
    if (row <= host::kDrawnRows)
      advance(int(length));
    else
      drawn_.cursor_row = drawn_.cursor_col = 0;
  }

  // A hidden cursor stays where the drawing left it: a move would show
  // nothing, and the next frame starts from wherever it is.
  void place_cursor() {
    if (now_.cursor_visible) move(now_.row - view_.top + 1, now_.col - view_.left + 1);
    if (now_.cursor_visible != drawn_.cursor_visible) {
      out_ += now_.cursor_visible ? setup_.caps.show + setup_.caps.underline : setup_.caps.hide;
      drawn_.cursor_visible = now_.cursor_visible;
    }
    for (; drawn_.bells != now_.bells; ++drawn_.bells) out_ += '\a';
  }

  // The ways along a row, each with its length; the shortest is found by
  // arithmetic on the lengths and only it is written out.
  enum class Across { kNone, kStay, kRight, kRewrite, kSteps, kLeft, kStart, kStartRight, kStartRewrite };
  struct Route {
    Across across = Across::kNone;
    size_t length = 0;
  };

  // Keeps the way `across` of `length` bytes when it is the first found or
  // shorter than the best so far: of two as long, the one tried first stays.
  static void keep_shorter(Route& best, Across across, size_t length) {
    if (best.across == Across::kNone || length < best.length) best = {across, length};
  }

  // The bytes of the glyphs the terminal shows in columns from..to of row
  // `r`, which writing again moves the cursor over and changes nothing;
  // false past the view. Counting stops at `enough` bytes: no shorter way
  // can be found past there.
  bool rewrite_length(int r, int from, int to, size_t enough, size_t& length) {
    if (to > view_.width) return false;
    length = 0;
    for (int c = from; c <= to && length < enough; ++c) length += setup_.glyphs[have(r, c)].size();
    return true;
  }

  // The bound for a rewrite tried against `best`: past it, it cannot win.
  static size_t bound(const Route& best) { return best.across == Across::kNone ? SIZE_MAX : best.length; }

  // The shortest way along row `r` from column `from` to `to`.
  Route horizontal(int r, int from, int to) {
    const host::TerminalCaps& caps = setup_.caps;
    const host::TerminalMoves& moves = caps.moves;
    Route best;
    size_t length = 0;
    if (to == from) return {Across::kStay, 0};
    if (to > from) {
      if (size_t n = moves.by(host::Direction::kRight, to - from).size()) keep_shorter(best, Across::kRight, n);
      if (rewrite_length(r, from, to - 1, bound(best), length)) keep_shorter(best, Across::kRewrite, length);
    } else {
      size_t n = size_t(from - to);
      // Steps left one at a time are tried only while short: a few of them
      // beat a move by count.
      constexpr size_t kMostStepBytes = 8;
      if (!caps.left.empty() && n * caps.left.size() <= kMostStepBytes)
        keep_shorter(best, Across::kSteps, n * caps.left.size());
      // A move by count takes a byte or more: not asked for when it cannot
      // be shorter.
      if (best.across == Across::kNone || best.length > 1)
        if (size_t by = moves.by(host::Direction::kLeft, int(n)).size()) keep_shorter(best, Across::kLeft, by);
    }
    // Every way from the line's start takes a byte or more.
    if (best.across != Across::kNone && best.length <= 1) return best;
    if (size_t start = caps.line_start.size()) {
      if (to == 1)
        keep_shorter(best, Across::kStart, start);
      else if (best.across == Across::kNone || best.length > start + 1)
        if (size_t right = moves.by(host::Direction::kRight, to - 1).size())
          keep_shorter(best, Across::kStartRight, start + right);
      size_t rest = best.across == Across::kNone ? SIZE_MAX : best.length - std::min(best.length, start);
      if (to > 1 && rewrite_length(r, 1, to - 1, rest, length))
        keep_shorter(best, Across::kStartRewrite, start + length);
    }
    return best;
  }

  void write_glyphs(int r, int from, int to) {
    for (int c = from; c <= to; ++c) out_ += setup_.glyphs[have(r, c)];
  }

  void write_across(Across across, int r, int from, int to) {
    const host::TerminalCaps& caps = setup_.caps;
    switch (across) {
      case Across::kNone:
      case Across::kStay: break;
      case Across::kRight: out_ += caps.moves.by(host::Direction::kRight, to - from); break;
      case Across::kRewrite: write_glyphs(r, from, to - 1); break;
      case Across::kSteps:
        for (int i = to; i < from; ++i) out_ += caps.left;
        break;
      case Across::kLeft: out_ += caps.moves.by(host::Direction::kLeft, from - to); break;
      case Across::kStart: out_ += caps.line_start; break;
      case Across::kStartRight:
        out_ += caps.line_start;
        out_ += caps.moves.by(host::Direction::kRight, to - 1);
        break;
      case Across::kStartRewrite:
        out_ += caps.line_start;
        write_glyphs(r, 1, to - 1);
        break;
    }
  }

  void move(int r, int c) {
    if (drawn_.cursor_row == r && drawn_.cursor_col == c) return;
    const host::TerminalMoves& moves = setup_.caps.moves;
    static const std::string kNoVertical;
    const std::string* vertical = &kNoVertical;
    Route across;  // none: the cursor address
    size_t best = SIZE_MAX;
    int dr = 0;
    if (drawn_.cursor_row > 0) {
      dr = r - drawn_.cursor_row;
      if (dr != 0) vertical = &moves.by(dr > 0 ? host::Direction::kDown : host::Direction::kUp, std::abs(dr));
      if (dr == 0 || !vertical->empty()) across = horizontal(r, drawn_.cursor_col, c);
      if (across.across != Across::kNone) best = vertical->size() + across.length;
    }
    // A cursor address takes more than a byte: a way of one is taken without
    // making the address.
    if (best > 1) {
      size_t address = moves.to(r, c).size();
      if (best >= address) {
        across = Route();
        best = address;
      }
    }
    // The start of the next line, as a teletype goes there; never from the
    // bottom row, where it would scroll.
    if (dr == 1 && c == 1 && drawn_.cursor_row < setup_.rows && best > 2) {
      out_ += "\r\n";
      drawn_.cursor_row = r;
      drawn_.cursor_col = c;
      return;
    }
    if (across.across == Across::kNone) {
      out_ += moves.to(r, c);
    } else {
      out_ += *vertical;
      write_across(across.across, r, drawn_.cursor_col, c);
    }
    drawn_.cursor_row = r;
    drawn_.cursor_col = c;
  }

  Drawn& drawn_;
  const Screen& now_;
  const RenderSetup& setup_;
  const View& view_;
  const RowSet changed_;
  RowSet redrawn_ = 0;  // grid rows whose last text is to be found again
  std::string out_;
};

}  // namespace

const std::string& Renderer::leave_text() const {
  LeaveKey key{drawn_.valid, drawn_.top, drawn_.left, drawn_.notice, last_row_shown(drawn_, setup_)};
  if (!leave_known_ || !(key == leave_key_)) {
    leave_text_ = leave_below_text(drawn_, setup_);
    leave_key_ = key;
    leave_known_ = true;
  }
  return leave_text_;
}

View view_of(const Screen& now, const RenderSetup& setup) {
  View v = sized_view(setup);
  v.top = view_top(now.row, v.height);
  v.left = view_left(now.col, v.width);
  return v;
}

// The fewest bytes a frame that clears can take, with `drawn` showing all
// the model holds: the clear, and each cell with text drawn anew.
size_t least_after_clear(const Drawn& drawn, const View& v, const RenderSetup& setup) {
  constexpr uint64_t kLowBits = 0x7f7f7f7f7f7f7f7fULL;
  size_t cells = 0;
  RowSet rows = drawn.text_rows & rows_between(v.top, v.top + v.height - 1);
  for (int g = last_of(rows); g > 0; rows &= ~row_bit(g), g = last_of(rows)) {
    const unsigned char* row = &drawn.cells[size_t(g - 1)][size_t(v.left - 1)];
    int n = shown_last_text(drawn, v, g - v.top + 1), c = 0;
    for (; c + 8 <= n; c += 8) {
      // A byte other than a blank keeps its high bit here.
      uint64_t other = eight_cells(row + c) ^ kEightBlanks;
      cells += size_t(std::popcount((((other & kLowBits) + kLowBits) | other) & ~kLowBits));
    }
    for (; c < n; ++c) cells += row[c] != kBlank;
  }
  if (cells == 0) return setup.caps.clear.size();
  size_t shortest = SIZE_MAX;
  for (int byte = 0; byte < 256; ++byte)
    if (byte != kBlank) shortest = std::min(shortest, setup.glyphs[size_t(byte)].size());
  return setup.caps.clear.size() + cells * shortest;
}

std::string render(Drawn& drawn, const Screen& now, const RenderSetup& setup, RowSet changed) {
  if (!setup.caps.moves.addressable()) return "";
  View view = view_of(now, setup);
  bool fresh = !drawn.valid || drawn.rows != setup.rows || drawn.cols != setup.cols || drawn.top != view.top ||
               drawn.left != view.left;
  // A terminal in an unknown state, or one that shows another part of the
  // grid, is cleared.
  if (fresh) return Painter(drawn, now, setup, view, kAllRows).paint(Way::kClear);
  // Otherwise the cheapest way wins, most often the changes alone, drawn
  // in place. A clear keeps what the terminal has rung and whether it shows
  // the cursor.
  const uint32_t bells = drawn.bells;
  const bool cursor_visible = drawn.cursor_visible;
  std::string out;
  if (erase_below_may_pay(drawn, now, setup, view, changed)) {
    const Drawn before = drawn;
    out = Painter(drawn, now, setup, view, changed).paint(Way::kChanges);
    for (Way way : {Way::kChangesAndBelow, Way::kChangesAndBelowText}) {
      Drawn erased = before;
      std::string other = Painter(erased, now, setup, view, changed).paint(way);
      if (other.size() < out.size()) {
        drawn = erased;
        out = std::move(other);
      }
    }
  } else {
    out = Painter(drawn, now, setup, view, changed).paint(Way::kChanges);
  }
  // Clearing costs at least the clear and a glyph for each cell with text:
  // not worth trying when the changes are that cheap already.
  if (out.size() > setup.caps.clear.size() && out.size() > least_after_clear(drawn, view, setup)) {
    Drawn cleared;
    cleared.bells = bells;
    cleared.cursor_visible = cursor_visible;
    std::string redrawn = Painter(cleared, now, setup, view, kAllRows).paint(Way::kClear);
    if (redrawn.size() < out.size()) {
      drawn = cleared;
      return redrawn;
    }
  }
  return out;
}

int last_row_shown(const Drawn& drawn, const RenderSetup& setup) {
  View shown = sized_view(setup);
  shown.top = drawn.top;
  shown.left = drawn.left;
  RowSet rows = drawn.text_rows & rows_between(shown.top, shown.top + shown.height - 1);
  for (int g = last_of(rows); g > 0; rows &= ~row_bit(g), g = last_of(rows))
    if (shown_last_text(drawn, shown, g - shown.top + 1) > 0) return g - shown.top + 1;
  return 0;
}

std::string leave_below_text(const Drawn& drawn, const RenderSetup& setup) {
  if (!drawn.valid || !setup.caps.moves.addressable()) return "";
  const host::TerminalCaps& caps = setup.caps;
  const View v = sized_view(setup);
  // Column 1 of terminal row `row`: past the rows a move can reach, line
  // ends go on from the last of them; past the bottom row they make room.
  auto reach = [&](int row) {
    int from = std::min({row, setup.rows, host::kDrawnRows});
    std::string text = caps.moves.to(from, 1);
    for (int r = from; r < row; ++r) text += "\r\n";
    return text;
  };
  int last = last_row_shown(drawn, setup);
  std::string text;
  if (drawn.notice) {
    // The notice was for the run: it goes, and its row takes the prompt
    // when the text reaches down to it, so nothing scrolls away.
    text = reach(notice_row(v));
    text += caps.erase_line.empty() ? std::string(notice_length(v, setup), ' ') + "\r" : caps.erase_line;
    if (last + 1 == notice_row(v)) return text;
  }
  return text + reach(last + 1);
}

}  // namespace console
