/*
 * Reads the bytes in one pass and gives operations in the order they are asked for. Plain bytes
 * gather in a pending text, which is flushed before each escape sequence or control character and
 * once more at the end, so text is placed before the cursor moves on. Nothing is kept between
 * calls.
 */
#include "host/console_ops.h"

namespace host {
namespace {

constexpr char kEsc = 0x1b;

ConsoleOp op(ConsoleOpKind kind, int row = 0, int col = 0, bool on = false) { return {kind, row, col, on, {}}; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One CSI sequence from `at` (past ESC [): its parameters and final byte.
struct Csi {
  std::string parameters;
  char final = 0;
  size_t end = 0;  // just past it
};

// Everything before the first byte from 0x40 to 0x7e counts as parameters, marks such as ? and
// spaces included. When the bytes run out first, the final byte is 0, which add_op drops, and the
// end is the size, which stops the caller's loop.
Csi read_csi(std::string_view bytes, size_t at) {
  Csi csi;
  size_t i = at;
  while (i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7e)) ++i;
  csi.parameters = std::string(bytes.substr(at, i - at));
  csi.final = i < bytes.size() ? bytes[i] : 0;
  csi.end = i < bytes.size() ? i + 1 : i;
  return csi;
}

// The numbers of "r;c", each 1 when missing.
std::vector<int> numbers(const std::string& parameters) {
  std::vector<int> out{0};
  for (char c : parameters) {
    if (c == ';')
      out.push_back(0);
    else if (is_digit(c))
      out.back() = out.back() * 10 + (c - '0');
  }
  // A written 0 counts as 1 too; "5;" gives 5 and 1.
  for (int& n : out)
    if (n == 0) n = 1;
  return out;
}

void add_op(std::vector<ConsoleOp>& ops, const Csi& csi) {
  const std::vector<int> n = numbers(csi.parameters);
  switch (csi.final) {
    // From 1-based to 0-based: "3;10" becomes row 2, column 9, and no parameters become 0, 0.
    case 'H': ops.push_back(op(ConsoleOpKind::kMoveTo, n[0] - 1, (n.size() > 1 ? n[1] : 1) - 1)); return;
    case 'A': ops.push_back(op(ConsoleOpKind::kMoveBy, -n[0], 0)); return;
    case 'B': ops.push_back(op(ConsoleOpKind::kMoveBy, n[0], 0)); return;
    case 'C': ops.push_back(op(ConsoleOpKind::kMoveBy, 0, n[0])); return;
    case 'D': ops.push_back(op(ConsoleOpKind::kMoveBy, 0, -n[0])); return;
    case 'K': ops.push_back(op(ConsoleOpKind::kEraseLine)); return;
    case 'J': ops.push_back(op(csi.parameters == "2" ? ConsoleOpKind::kClear : ConsoleOpKind::kEraseBelow)); return;
    case 'h':
    case 'l':
      if (csi.parameters == "?25") ops.push_back(op(ConsoleOpKind::kShowCursor, 0, 0, csi.final == 'h'));
      return;
    case 'q':
      // The space before the q is still in the parameters, since read_csi stops only at 0x40 or
      // above.
      if (csi.parameters == "4 ") ops.push_back(op(ConsoleOpKind::kShapeCursor, 0, 0, true));
      if (csi.parameters == "0 ") ops.push_back(op(ConsoleOpKind::kShapeCursor, 0, 0, false));
      return;
    default: return;
  }
}

}  // namespace

std::vector<ConsoleOp> console_ops(std::string_view bytes) {
  std::vector<ConsoleOp> ops;
  std::string text;
  auto flush_text = [&] {
    if (!text.empty()) ops.push_back({ConsoleOpKind::kText, 0, 0, false, std::move(text)});
    // A moved-from string has no promised content, so it is emptied before gathering again.
    text.clear();
  };
  for (size_t i = 0; i < bytes.size();) {
    char c = bytes[i];
    if (c == kEsc && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      flush_text();
      Csi csi = read_csi(bytes, i + 2);
      add_op(ops, csi);
      i = csi.end;
      continue;
    }
    if (c == kEsc || c == '\r' || c == '\b' || c == '\a' || c == '\n') {
      flush_text();
      if (c == '\r') ops.push_back(op(ConsoleOpKind::kLineStart));
      if (c == '\b') ops.push_back(op(ConsoleOpKind::kMoveBy, 0, -1));
      // Down one row in the same column; only CR returns to the line's start.
      if (c == '\n') ops.push_back(op(ConsoleOpKind::kMoveBy, 1, 0));
      if (c == '\a') ops.push_back(op(ConsoleOpKind::kBell));
      ++i;
      continue;
    }
    text += c;
    ++i;
  }
  flush_text();
  return ops;
}

}  // namespace host
