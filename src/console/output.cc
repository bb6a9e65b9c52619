#include "console/output.h"

#include <algorithm>

#include "host/write_all.h"

namespace console {
namespace {

constexpr size_t kOutputBufferSize = 4096;

void screen_text(Run& run, std::string_view text) {
  if (needs_line_end(run.console.screen.col, text.size())) line_end(run.console.screen);
  put_text(run.console.screen, text);
}

void output_line_end(Run& run) {
  run.console.output.buffer.push_back('\r');
  run.console.output.buffer.push_back('\n');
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

// Moves the column of redirected output on by `n` glyphs written, with the
// wrap of the screen: a glyph in column 80 leaves the next one pending for
// column 1 of the next row.
void advance_output(RedirectedOutput& out, size_t n) {
  if (n == 0) return;
  size_t first = out.pending_wrap ? 0 : size_t(out.col - 1);  // 0-based column of the first glyph
  int last = int((first + n - 1) % kCols) + 1;
  out.pending_wrap = last == kCols;
  out.col = out.pending_wrap ? kCols : last + 1;
}

// The length of the run at the start of `text` that goes out byte for byte:
// up to a line end, and on a terminal that gets lines, up to a byte that is
// no printable ASCII and so is shown by its glyph.
size_t plain_run(std::string_view text, bool lines) {
  if (!lines) return std::min(text.find('\n'), text.find('\r'));  // npos when neither
  size_t n = 0;
  while (n < text.size() && text[n] >= 0x20 && text[n] <= 0x7e) ++n;
  return n;
}

// Redirected output counts its own columns, with the same wrap as the
// screen, so the fit rule lays the text out as it would stand there. Text
// goes into the buffer in runs.
void output_text(Run& run, std::string_view text) {
  RedirectedOutput& out = run.console.output;
  if (needs_line_end(out.col, text.size())) output_line_end(run);
  while (!text.empty()) {
    size_t n = std::min(plain_run(text, out.lines), text.size());
    out.buffer.append(text.substr(0, n));
    advance_output(out, n);
    text.remove_prefix(n);
    if (text.empty()) break;
    unsigned char c = static_cast<unsigned char>(text[0]);
    text.remove_prefix(1);
    if (c == '\n' || c == '\r') {
      output_line_end(run);
      continue;
    }
    line_char(run, c);
    if (c != kCursorLeft && c != kBell) advance_output(out, 1);
  }
}

}  // namespace

void put_text(Run& run, std::string_view text) {
  if (run.console.stdout_console)
    screen_text(run, text);
  else
    output_text(run, text);
}

bool put_line_without_breaks(Run& run, std::string_view text) {
  RedirectedOutput& out = run.console.output;
  if (run.console.stdout_console || out.lines) return false;
  if (needs_line_end(out.col, text.size())) output_line_end(run);
  // Its line end follows at once, so the column it leaves is the first.
  out.buffer.append(text).append("\r\n", 2);
  out.col = 1;
  out.pending_wrap = false;
  return true;
}

void put_line_end(Run& run) {
  if (run.console.stdout_console)
    line_end(run.console.screen);
  else
    output_line_end(run);
}

void put_teletype(Run& run, std::string_view text) {
  if (!run.console.stdout_console) {
    run.console.output.buffer += text;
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

void start_line_of_text(Run& run) {
  if (run.console.output.lines && (run.console.output.col != 1 || run.console.output.pending_wrap))
    output_line_end(run);
}

bool output_due(const Run& run) { return run.console.output.buffer.size() >= kOutputBufferSize; }

int write_output(Run& run) {
  std::string& buffer = run.console.output.buffer;
  int rc = int(host::write_all(run.fs, run.console.stdout_fd, buffer));
  buffer.clear();
  return rc;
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

}  // namespace console
