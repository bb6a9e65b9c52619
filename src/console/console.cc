#include "console/console.h"

#include <errno.h>

#include "console/run_end.h"
#include "host/errno_map.h"
#include "host/run_error.h"

namespace console {
namespace {

constexpr size_t kOutputBufferSize = 4096;

void screen_text(Run& run, std::string_view text) {
  if (needs_line_end(run.screen.col, text.size())) line_end(run.screen);
  for (unsigned char c : text) put_char(run.screen, c);
}

void output_line_end(Run& run) {
  run.output.buffer += "\r\n";
  run.output.col = 1;
  run.output.pending_wrap = false;
}

// Redirected output counts its own columns, with the same wrap as the
// screen, so the fit rule lays the text out as it would stand there.
void output_text(Run& run, std::string_view text) {
  RedirectedOutput& out = run.output;
  if (needs_line_end(out.col, text.size())) output_line_end(run);
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      output_line_end(run);
      continue;
    }
    out.buffer += c;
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

}  // namespace

void attach_terminal(Run& run, host::Terminal* terminal, bool stdin_is_tty, bool stdout_is_tty) {
  run.terminal = terminal;
  run.stdin_console = terminal && stdin_is_tty;
  run.stdout_console = terminal && stdout_is_tty;
  if (!terminal) return;
  host::TerminalSize size = terminal->size();
  run.render_setup.rows = size.rows;
  run.render_setup.cols = size.cols;
  run.render_setup.utf8 = terminal->utf8();
  run.render_setup.hide_cursor = terminal->caps().hide;
  run.render_setup.show_cursor = terminal->caps().show + terminal->caps().underline;
  // The console-break setting is off for the whole run: Ctrl-C is a key.
  if (run.stdin_console) terminal->enter_raw_input();
}

void clear_screen(Run& run) {
  // Whatever the run showed before the clear reaches the terminal first,
  // so each stamp is seen before it is cleared. A screen that holds nothing
  // since the last clear has nothing to show.
  if (!is_blank(run.screen)) flush_screen(run);
  clear(run.screen);
}

void locate(Run& run, int row, int col, Site site) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) fail(run, host::kIllegalFunctionCall, site);
  move_cursor(run.screen, row, col);
}

void show_cursor(Run& run) { run.screen.cursor_visible = true; }

void print_text(Run& run, std::string_view text) {
  if (run.stdout_console)
    screen_text(run, text);
  else
    output_text(run, text);
}

void print_line(Run& run, std::string_view text) {
  print_text(run, text);
  if (run.stdout_console)
    line_end(run.screen);
  else
    output_line_end(run);
}

void flush_screen(Run& run) {
  if (!run.terminal) return;
  if (host::Terminal::take_redraw_request()) {
    host::TerminalSize size = run.terminal->size();
    run.render_setup.rows = size.rows;
    run.render_setup.cols = size.cols;
    run.drawn.valid = false;
    // A continue has hidden the cursor again; after a resize, showing it
    // once more does no harm.
    run.drawn.cursor_visible = false;
  }
  if (run.screen.cursor_visible && !run.drawn.cursor_visible) run.terminal->note_shape_set();
  std::string bytes = render(run.drawn, run.screen, run.render_setup);
  if (!bytes.empty()) run.terminal->write(bytes);
}

void flush_output(Run& run) {
  std::string& buffer = run.output.buffer;
  size_t done = 0;
  int error = 0;
  while (done < buffer.size()) {
    ssize_t n = run.fs.write(run.stdout_fd, buffer.data() + done, buffer.size() - done);
    if (n <= 0) {
      error = n < 0 ? int(-n) : ENOSPC;
      break;
    }
    done += size_t(n);
  }
  buffer.clear();
  if (error && !run.failed_with) fail(run, host::run_error_for(error, host::FileOp::kWrite));
}

void write_standard_output(Run& run, std::string_view text) {
  if (!run.stdout_console) {
    run.output.buffer += text;
    flush_output(run);
    return;
  }
  for (unsigned char c : text) {
    if (c == '\r')
      move_cursor(run.screen, run.screen.row, 1);
    else if (c == '\n')
      line_end(run.screen);
    else
      put_char(run.screen, c);
  }
}

}  // namespace console
