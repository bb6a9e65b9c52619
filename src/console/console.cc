#include "console/console.h"

#include "console/glyphs.h"
#include "console/output.h"
#include "console/run_end.h"
#include "host/charset.h"
#include "host/run_error.h"

namespace console {
namespace {

// Each glyph in the locale's character set, `?` where the set has none or
// its bytes could act on the terminal.
GlyphTable locale_glyph_table() {
  GlyphTable table;
  for (int b = 0; b < 256; ++b) {
    std::string glyph = b == 0 ? " " : host::locale_encode(text::cp437_to_unicode(static_cast<unsigned char>(b)));
    table[size_t(b)] = safe_to_show(glyph, false) ? glyph : "?";
  }
  return table;
}

HighBytes locale_high_bytes() {
  HighBytes table;
  for (int b = 0x80; b < 0x100; ++b) {
    long c = host::locale_decode(static_cast<unsigned char>(b));
    table[size_t(b - 0x80)] = short(c < 0 ? -1 : text::cp437_from_unicode(char32_t(c)));
  }
  return table;
}

}  // namespace

void use_descriptors(Run& run, int stdin_fd, int stdout_fd) {
  run.console.stdin_fd = stdin_fd;
  run.console.stdout_fd = stdout_fd;
}

void print_to_screen(Run& run) { run.console.stdout_console = true; }

void attach_terminal(Run& run, host::Terminal* terminal, bool stdin_is_tty, bool stdout_is_tty) {
  run.console.terminal = terminal;
  run.console.stdin_console = terminal && stdin_is_tty;
  if (!terminal) return;
  const host::TerminalCaps& caps = terminal->caps();
  run.console.stdout_console = stdout_is_tty && caps.addressable;
  run.console.output.lines = stdout_is_tty && !caps.addressable;
  if (terminal->utf8()) {
    run.console.renderer.set_glyphs(utf8_glyph_table());
  } else {
    run.console.renderer.set_glyphs(locale_glyph_table());
    run.console.keyboard.high_bytes = locale_high_bytes();
  }
  if (!caps.addressable) return;
  host::TerminalSize size = terminal->size();
  run.console.renderer.attach(caps, size.rows, size.cols);
}

void want_whole_screen(Run& run) { run.console.renderer.want_size_notice(); }

void clear_screen(Run& run) {
  start_line_of_text(run);
  Screen& screen = run.console.screen;
  if (!run.console.stdout_console) {
    // Printed text goes elsewhere: the cells stay blank, and the clear
    // costs nothing but the cursor's way home.
    move_cursor(screen, 1, 1);
    ++screen.clears;
    return;
  }
  // Whatever the run showed before the clear reaches the terminal first,
  // so each stamp is seen before it is cleared. A screen that holds nothing
  // since the last clear has nothing to show, nor has one drawn nowhere.
  if (run.console.renderer.attached() && !is_blank(screen)) flush_screen(run);
  clear(screen);
}

void locate(Run& run, int row, int col, Site site) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) fail(run, host::kIllegalFunctionCall, site);
  start_line_of_text(run);
  move_cursor(run.console.screen, row, col);
}

void show_cursor(Run& run) { run.console.screen.cursor_visible = true; }

void print_text(Run& run, std::string_view text) {
  put_text(run, text);
  if (output_due(run)) flush_output(run);
}

void print_line(Run& run, std::string_view text) {
  print_text(run, text);
  put_line_end(run);
}

void print_line_without_breaks(Run& run, std::string_view text) {
  if (!put_line_without_breaks(run, text)) return print_line(run, text);
  if (output_due(run)) flush_output(run);
}

void flush_output(Run& run) { fail_on_output(run, write_output(run)); }

void end_line_of_text(Run& run) {
  start_line_of_text(run);
  flush_output(run);
}

void write_standard_output(Run& run, std::string_view text) {
  put_teletype(run, text);
  if (!run.console.stdout_console) flush_output(run);
}

}  // namespace console
