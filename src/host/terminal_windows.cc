// The terminal on Windows: the console of the process. The renderer's
// frames (the ANSI terminal's few sequences) are carried out with the
// console's own calls: text written into the cells of the visible window,
// the cursor placed, shown and shaped with SetConsoleCursorInfo. Every
// console does those alike, the one before Windows 10, Windows Terminal and
// Wine's, where virtual-terminal sequences vary.
//
// Keys come from ReadConsoleInputW as key events and are handed to the key
// decoder as the xterm sequences of the same keys.
//
// Every end puts back the console's modes and cursor: the normal end and
// the console's own (Ctrl-Break, the window closed, logoff, shutdown),
// whose handler runs on a thread of its own; it writes the end text set
// aside and resets the modes, and the default handler ends the process.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "host/console_keys.h"
#include "host/console_ops.h"
#include "host/terminal.h"
#include "host/terminal_input.h"
#include "host/text_windows.h"

namespace host {
namespace {

struct ConsoleState {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  bool have_cursor = false;
  bool raw = false;
  WORD attributes = 0;  // of the cells the console had at start
  // Where the program's cursor stands in the window, and how it looks.
  int row = 0;
  int col = 0;
  bool pending_wrap = false;  // past the last column, as a terminal keeps it
  bool visible = true;
  bool underline = false;
  char end_text[256] = {};  // what an end forced by the console writes
  size_t end_size = 0;
};

ConsoleState g_console;
volatile LONG g_armed = 0;
volatile LONG g_redraw = 0;

struct Window {
  SHORT top = 0, left = 0;
  int rows = 25, cols = 80;
};

Window window() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  Window w;
  if (GetConsoleScreenBufferInfo(g_console.output, &info)) {
    w.top = info.srWindow.Top;
    w.left = info.srWindow.Left;
    w.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    w.cols = info.srWindow.Right - info.srWindow.Left + 1;
  }
  return w;
}

COORD cell(const Window& w, int row, int col) { return {SHORT(w.left + col), SHORT(w.top + row)}; }

void blank(const Window& w, int row, int col, int count) {
  DWORD done = 0;
  FillConsoleOutputCharacterW(g_console.output, L' ', DWORD(count), cell(w, row, col), &done);
  FillConsoleOutputAttribute(g_console.output, g_console.attributes, DWORD(count), cell(w, row, col), &done);
}

void put_text(const Window& w, const std::string& text) {
  std::wstring cells = wide_text(text).value_or(L"?");
  size_t at = 0;
  while (at < cells.size()) {
    if (g_console.pending_wrap) {
      g_console.col = 0;
      g_console.row = std::min(g_console.row + 1, w.rows - 1);
      g_console.pending_wrap = false;
    }
    size_t run = std::min(cells.size() - at, size_t(w.cols - g_console.col));
    DWORD done = 0;
    WriteConsoleOutputCharacterW(g_console.output, cells.data() + at, DWORD(run), cell(w, g_console.row, g_console.col),
                                 &done);
    at += run;
    g_console.col += int(run);
    if (g_console.col >= w.cols) {
      g_console.col = w.cols - 1;
      g_console.pending_wrap = true;
    }
  }
}

void place_cursor(const Window& w) {
  SetConsoleCursorPosition(g_console.output, cell(w, g_console.row, g_console.col));
  CONSOLE_CURSOR_INFO shape = g_console.cursor;
  // The cursor's height in percent of a cell: the console's own default
  // when its shape could not be read, and a low bar for an underline.
  constexpr DWORD kDefaultCursorPercent = 25;
  constexpr DWORD kUnderlineCursorPercent = 15;
  if (!g_console.have_cursor) shape.dwSize = kDefaultCursorPercent;
  if (g_console.underline) shape.dwSize = kUnderlineCursorPercent;
  shape.bVisible = g_console.visible;
  SetConsoleCursorInfo(g_console.output, &shape);
}

// Carries out the renderer's bytes on the visible window.
void draw(std::string_view bytes) {
  const Window w = window();
  for (const ConsoleOp& op : console_ops(bytes)) {
    if (op.kind != ConsoleOpKind::kText && op.kind != ConsoleOpKind::kShowCursor &&
        op.kind != ConsoleOpKind::kShapeCursor && op.kind != ConsoleOpKind::kBell)
      g_console.pending_wrap = false;
    switch (op.kind) {
      case ConsoleOpKind::kText: put_text(w, op.text); break;
      case ConsoleOpKind::kMoveTo:
        g_console.row = std::clamp(op.row, 0, w.rows - 1);
        g_console.col = std::clamp(op.col, 0, w.cols - 1);
        break;
      case ConsoleOpKind::kMoveBy:
        g_console.row = std::clamp(g_console.row + op.row, 0, w.rows - 1);
        g_console.col = std::clamp(g_console.col + op.col, 0, w.cols - 1);
        break;
      case ConsoleOpKind::kLineStart: g_console.col = 0; break;
      case ConsoleOpKind::kEraseLine: blank(w, g_console.row, g_console.col, w.cols - g_console.col); break;
      case ConsoleOpKind::kEraseBelow:
        blank(w, g_console.row, g_console.col, w.cols - g_console.col);
        for (int r = g_console.row + 1; r < w.rows; ++r) blank(w, r, 0, w.cols);
        break;
      case ConsoleOpKind::kClear:
        for (int r = 0; r < w.rows; ++r) blank(w, r, 0, w.cols);
        g_console.row = g_console.col = 0;
        break;
      case ConsoleOpKind::kShowCursor: g_console.visible = op.on; break;
      case ConsoleOpKind::kShapeCursor: g_console.underline = op.on; break;
      case ConsoleOpKind::kBell: {
        DWORD put = 0;
        WriteConsoleW(g_console.output, L"\a", 1, &put, nullptr);
        break;
      }
    }
  }
  place_cursor(w);
}

void put_modes_back() {
  if (g_console.raw) SetConsoleMode(g_console.input, g_console.input_mode);
  if (g_console.have_cursor) SetConsoleCursorInfo(g_console.output, &g_console.cursor);
}

BOOL WINAPI on_console_end(DWORD event) {
  if (InterlockedCompareExchange(&g_armed, 0, 1) == 1) {
    draw(std::string_view(g_console.end_text, g_console.end_size));
    put_modes_back();
  }
  (void)event;
  return FALSE;  // the default handler ends the process
}

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

// Shift, Alt and Ctrl of a key event; AltGr (right Alt with left Ctrl)
// types a character and is neither.
ConsoleKeyEvent key_event(const KEY_EVENT_RECORD& key) {
  DWORD state = key.dwControlKeyState;
  bool alt_gr = (state & RIGHT_ALT_PRESSED) && (state & LEFT_CTRL_PRESSED) && key.uChar.UnicodeChar != 0;
  ConsoleKeyEvent event;
  event.virtual_key = key.wVirtualKeyCode;
  event.character = char32_t(key.uChar.UnicodeChar);
  event.shift = state & SHIFT_PRESSED;
  event.alt = !alt_gr && (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED));
  event.ctrl = !alt_gr && (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED));
  // Halves of a pair that stand alone are no character.
  if (event.character >= 0xd800 && event.character <= 0xdfff) event.character = 0;
  return event;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open() {
  HANDLE output = open_console(L"CONOUT$");
  if (output == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE input = open_console(L"CONIN$");
  DWORD mode = 0;
  if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(output, &mode)) {
    CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    return nullptr;
  }
  g_console.input = input;
  g_console.output = output;
  std::unique_ptr<Terminal> terminal = open_on(0);
  terminal->owns_fd_ = true;
  return terminal;
}

// The console is the only terminal there is; the descriptor names nothing.
std::unique_ptr<Terminal> Terminal::open_on(int fd) {
  std::unique_ptr<Terminal> terminal(new Terminal(fd, false));
  GetConsoleMode(g_console.input, &g_console.input_mode);
  g_console.have_cursor = GetConsoleCursorInfo(g_console.output, &g_console.cursor);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(g_console.output, &info)) {
    g_console.attributes = info.wAttributes;
    g_console.row = std::max(0, info.dwCursorPosition.Y - info.srWindow.Top);
    g_console.col = std::max(0, info.dwCursorPosition.X - info.srWindow.Left);
  }
  terminal->caps_ = read_terminal_caps(fd);
  terminal->utf8_ = true;
  terminal->erase_ = '\b';
  terminal->arm_emergency_restore();
  terminal->write(terminal->caps_.hide);
  return terminal;
}

Terminal::Terminal(int fd, bool owns_fd) : fd_(fd), owns_fd_(owns_fd) {}

Terminal::~Terminal() {
  restore();
  if (owns_fd_) {
    CloseHandle(g_console.input);
    CloseHandle(g_console.output);
    g_console.input = g_console.output = INVALID_HANDLE_VALUE;
  }
}

void Terminal::arm_emergency_restore() {
  rearm_emergency_text();
  SetConsoleCtrlHandler(on_console_end, TRUE);
}

void Terminal::enter_raw_input() {
  if (raw_) return;
  // No line editing, no echo, Ctrl-C a key; size changes reported.
  DWORD mode = g_console.input_mode & ~DWORD(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                             ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_MOUSE_INPUT);
  if (SetConsoleMode(g_console.input, mode | ENABLE_WINDOW_INPUT)) {
    g_console.raw = true;
    raw_ = true;
  }
}

void Terminal::write(std::string_view bytes) {
  if (restored_ || bytes.empty()) return;
  draw(bytes);
}

bool Terminal::in_foreground() const { return true; }

void Terminal::rearm_emergency_text() {
  InterlockedExchange(&g_armed, 0);  // no handler may write a half-copied text
  std::string text = end_text();
  g_console.end_size = std::min(text.size(), sizeof g_console.end_text);
  std::memcpy(g_console.end_text, text.data(), g_console.end_size);
  InterlockedExchange(&g_armed, 1);
}

TerminalSize Terminal::size() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  TerminalSize size;
  if (GetConsoleScreenBufferInfo(g_console.output, &info)) {
    size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    size.cols = info.srWindow.Right - info.srWindow.Left + 1;
  }
  return size;
}

InputRead Terminal::read_input(int, bool) {
  InputRead read;
  std::string& bytes = read.bytes;
  INPUT_RECORD events[64];
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(g_console.input, &waiting) && waiting > 0) {
    DWORD got = 0;
    if (!ReadConsoleInputW(g_console.input, events, DWORD(std::size(events)), &got) || got == 0) {
      read.outcome = InputOutcome::kEnded;  // the console went away
      return read;
    }
    for (DWORD i = 0; i < got; ++i) {
      if (events[i].EventType == WINDOW_BUFFER_SIZE_EVENT) InterlockedExchange(&g_redraw, 1);
      if (events[i].EventType != KEY_EVENT || !events[i].Event.KeyEvent.bKeyDown) continue;
      std::string key = console_key_bytes(key_event(events[i].Event.KeyEvent));
      for (WORD n = std::max<WORD>(events[i].Event.KeyEvent.wRepeatCount, 1); n > 0; --n) bytes += key;
    }
  }
  read.outcome = bytes.empty() ? InputOutcome::kNothing : InputOutcome::kBytes;
  return read;
}

Wait Terminal::wait_input(int, int timeout_ms) {
  DWORD waited = WaitForSingleObject(g_console.input, timeout_ms < 0 ? INFINITE : DWORD(timeout_ms));
  if (waited == WAIT_OBJECT_0) return Wait::kReady;
  return waited == WAIT_TIMEOUT ? Wait::kTimeout : Wait::kInterrupted;
}

void Terminal::discard_input(int) { FlushConsoleInputBuffer(g_console.input); }

void Terminal::restore() {
  if (restored_) return;
  InterlockedExchange(&g_armed, 0);
  draw(end_text());
  put_modes_back();
  g_console.raw = false;
  SetConsoleCtrlHandler(on_console_end, FALSE);
  restored_ = true;
}

bool Terminal::take_redraw_request() { return InterlockedExchange(&g_redraw, 0) != 0; }

// The renderer's ANSI sequences are carried out here, on any console.
TerminalCaps read_terminal_caps(int) {
  TerminalCaps caps = ansi_terminal_caps();
  caps.underline = "\x1b[4 q";  // the cursor as an underline
  caps.reset_shape = "\x1b[0 q";
  return caps;
}

}  // namespace host
