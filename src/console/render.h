// Turns the screen model into the bytes that bring a terminal from what it
// last showed to what the model holds now, in one string: the changed cells,
// the cursor and its visibility. Knows the terminal's capabilities and
// nothing of how text is laid out.
//
// Each frame is the cheapest of the ways there: redrawing the changed cells
// (erasing line ends and the rest of the screen with one sequence each where
// that is shorter, moving the cursor relatively where that is shorter) or
// clearing and drawing anew. A terminal smaller than the screen shows a view
// of it that follows the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "console/glyphs.h"
#include "console/screen.h"
#include "host/terminal.h"

namespace console {

struct RenderSetup {
  int rows = kRows;  // the terminal's size
  int cols = kCols;
  host::TerminalCaps caps;
  GlyphTable glyphs = utf8_glyph_table();
  // The run wants the whole screen: a smaller terminal says so on its
  // bottom row, and the view of the grid takes the rows above it.
  bool size_notice = false;
};

// What the terminal shows, as far as the renderer knows.
struct Drawn {
  bool valid = false;  // false: unknown, redraw everything
  Grid cells = Screen::blank_grid();
  // Of each row of `cells`: its last column that is not blank, 0 for none.
  std::array<int, kRows> text_end{};
  RowSet text_rows = 0;  // the rows whose text_end is not 0
  int cursor_row = 0;    // the terminal's own cursor; 0 when unknown
  int cursor_col = 0;
  bool cursor_visible = false;
  int rows = 0;
  int cols = 0;
  int top = 1;  // the grid's cell at the terminal's top left
  int left = 1;
  bool notice = false;  // the size notice is on the bottom row
  uint32_t bells = 0;
};

inline constexpr std::string_view kSizeNotice = "This dialogue is made for 80x25; the view follows the cursor.";

// The part of the grid the terminal shows: grid rows top..top+height-1 on
// terminal rows 1..height, and so for the columns.
struct View {
  int top = 1;
  int left = 1;
  int height = kRows;
  int width = kCols;
};

// The view of a terminal of `setup`'s size with the cursor where `now` has
// it: a function of the two alone, so that a full redraw shows what the
// frames before it showed.
View view_of(const Screen& now, const RenderSetup& setup);

// The bytes to write, and `drawn` updated to what they show. Rows outside
// `changed` are the same as when `drawn` was last brought to the model.
std::string render(Drawn& drawn, const Screen& now, const RenderSetup& setup, RowSet changed = kAllRows);

// The bytes that put the cursor at the start of the line below the last text
// the terminal shows, where a shell's prompt should start after the run.
std::string leave_below_text(const Drawn& drawn, const RenderSetup& setup);
// The row of the terminal with the last text it shows; 0 when none.
int last_row_shown(const Drawn& drawn, const RenderSetup& setup);

// The renderer of one run: the terminal's capabilities and glyphs, and what
// it last drew there, which nothing else changes.
class Renderer {
 public:
  // Draws on a terminal of `caps` and `size`; before this it draws nothing.
  void attach(const host::TerminalCaps& caps, int rows, int cols) {
    setup_.caps = caps;
    setup_.rows = rows;
    setup_.cols = cols;
    leave_known_ = false;
  }
  void set_glyphs(GlyphTable glyphs) { setup_.glyphs = std::move(glyphs); }
  void want_size_notice() {
    setup_.size_notice = true;
    leave_known_ = false;
  }
  bool attached() const { return setup_.caps.moves.addressable(); }
  const GlyphTable& glyphs() const { return setup_.glyphs; }
  // Whether the next frame shows the cursor where the last did not.
  bool shows_cursor_anew(const Screen& now) const { return now.cursor_visible && !drawn_.cursor_visible; }

  // The terminal may show anything now (it was resized, or continued after
  // a stop, which hides the cursor): the next frame draws everything.
  void forget(int rows, int cols) {
    setup_.rows = rows;
    setup_.cols = cols;
    leave_known_ = false;
    drawn_.valid = false;
    drawn_.cursor_visible = false;
  }

  // The bytes from what it last drew to `now`, the one screen it draws,
  // whose rows changed since are all it compares.
  std::string frame(Screen& now) {
    std::string bytes = render(drawn_, now, setup_, now.changed_rows);
    now.changed_rows = 0;
    return bytes;
  }
  // leave_below_text of what it drew, made again only when that changed.
  const std::string& leave_text() const;

 private:
  // What the text to leave by depends on, beside the terminal.
  struct LeaveKey {
    bool valid = false;
    int top = 0, left = 0;
    bool notice = false;
    int last_row = 0;
    bool operator==(const LeaveKey&) const = default;
  };

  // No glyphs until a terminal is there to show them.
  RenderSetup setup_{kRows, kCols, host::TerminalCaps(), GlyphTable(), false};
  Drawn drawn_;
  mutable bool leave_known_ = false;
  mutable LeaveKey leave_key_;
  mutable std::string leave_text_;
};

}  // namespace console
