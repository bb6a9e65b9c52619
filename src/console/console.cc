#include "console/console.h"

#include "console/glyphs.h"
#include "console/run_end.h"
#include "host/charset.h"
#include "host/errno_map.h"
#include "host/run_error.h"

namespace console {
namespace {

constexpr size_t kOutputBufferSize = 4096;

void screen_text(Run& run, std::string_view text) {
  if (needs_line_end(run.console.screen.col, text.size())) line_end(run.console.screen);
  for (unsigned char c : text) put_char(run.console.screen, c);
}

void output_line_end(Run& run) {
  run.console.output.buffer += "\r\n";
  run.console.output.col = 1;
  run.console.output.pending_wrap = false;
}

// On a terminal that gets lines, a character is its glyph; the erase of a
// field (code 29, a blank, 29) is the teletype's BS SP BS.
void line_char(Run& run, unsigned char c) {
  RedirectedOutput& out = run.console.output;
  if (c == kCursorLeft) {
    out.buffer += '\b';
    if (out.col > 1) --out.col;
    out.pending_wrap = false;
    return;
  }
  out.buffer += c == kBell ? std::string("\a") : run.console.renderer.glyphs()[c];
}

// Redirected output counts its own columns, with the same wrap as the
// screen, so the fit rule lays the text out as it would stand there.
void output_text(Run& run, std::string_view text) {
  RedirectedOutput& out = run.console.output;
  if (needs_line_end(out.col, text.size())) output_line_end(run);
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      output_line_end(run);
      continue;
    }
    if (out.lines) {
      line_char(run, static_cast<unsigned char>(c));
      if (c == kCursorLeft || c == kBell) continue;
    } else {
      out.buffer += c;
    }
    if (out.pending_wrap) {
      out.col = 1;
      out.pending_wrap = false;
    }
    if (out.col == kCols)
      out.pending_wrap = true;
    else
      ++out.col;
  }
  if (out.buffer.size() >= kOutputBufferSize) flush_output(run);
}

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

// On a terminal that gets lines, each clear and move starts a new line.
void new_line_of_text(Run& run) {
  if (run.console.output.lines && (run.console.output.col != 1 || run.console.output.pending_wrap))
    output_line_end(run);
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
  new_line_of_text(run);
  // Whatever the run showed before the clear reaches the terminal first,
  // so each stamp is seen before it is cleared. A screen that holds nothing
  // since the last clear has nothing to show.
  if (!is_blank(run.console.screen)) flush_screen(run);
  clear(run.console.screen);
}

void locate(Run& run, int row, int col, Site site) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) fail(run, host::kIllegalFunctionCall, site);
  new_line_of_text(run);
  move_cursor(run.console.screen, row, col);
}

void show_cursor(Run& run) { run.console.screen.cursor_visible = true; }

void print_text(Run& run, std::string_view text) {
  if (run.console.stdout_console)
    screen_text(run, text);
  else
    output_text(run, text);
}

void print_line(Run& run, std::string_view text) {
  print_text(run, text);
  if (run.console.stdout_console)
    line_end(run.console.screen);
  else
    output_line_end(run);
}

void flush_screen(Run& run) {
  if (!run.console.terminal || !run.console.renderer.attached()) return;
  if (host::Terminal::take_redraw_request()) {
    host::TerminalSize size = run.console.terminal->size();
    run.console.renderer.forget(size.rows, size.cols);
  }
  if (run.console.renderer.shows_cursor_anew(run.console.screen)) run.console.terminal->note_shape_set();
  std::string bytes = run.console.renderer.frame(run.console.screen);
  if (bytes.empty()) return;
  run.console.terminal->write(bytes);
  run.console.terminal->set_leave_text(run.console.renderer.leave_text());
}

void end_line_of_text(Run& run) {
  new_line_of_text(run);
  flush_output(run);
}

void flush_output(Run& run) {
  std::string& buffer = run.console.output.buffer;
  size_t done = 0;
  int error = 0;
  while (done < buffer.size()) {
    ssize_t n = run.fs.write(run.console.stdout_fd, buffer.data() + done, buffer.size() - done);
    // A part is written on from where it stopped; nothing at all is a
    // failure, an empty write the device that is full.
    if (n <= 0) {
      error = int(-host::write_shortfall(n, 1));
      break;
    }
    done += size_t(n);
  }
  buffer.clear();
  if (!error || run.failed_with) return;
  // Whatever node the run is at, the failure is not its log's.
  note_own_file_trouble(run, "standard output", host::reason_of(error));
  fail(run, host::run_error_for(error, host::FileOp::kWrite));
}

void write_standard_output(Run& run, std::string_view text) {
  if (!run.console.stdout_console) {
    run.console.output.buffer += text;
    flush_output(run);
    return;
  }
  for (unsigned char c : text) {
    if (c == '\r')
      move_cursor(run.console.screen, run.console.screen.row, 1);
    else if (c == '\n')
      line_end(run.console.screen);
    else
      put_char(run.console.screen, c);
  }
}

}  // namespace console
