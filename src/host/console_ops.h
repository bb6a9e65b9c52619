// What the renderer's bytes ask of a console that is driven by its own
// calls rather than by escape sequences: the Windows console through
// SetConsoleCursorPosition and WriteConsoleOutputCharacterW, which every
// Windows console (and Wine's) carries out alike. The renderer writes only
// the sequences of the ANSI terminal, so only those are read here; pure
// code, tested directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class ConsoleOpKind {
  kText,         // `text` at the cursor, which moves past it
  kMoveTo,       // to `row`, `col` (0-based)
  kMoveBy,       // by `row`, `col` cells
  kLineStart,    // CR
  kEraseLine,    // from the cursor to the end of its line
  kEraseBelow,   // from the cursor to the end of the screen
  kClear,        // the whole screen
  kShowCursor,   // `on`
  kShapeCursor,  // `on`: an underline; off: the user's own shape
  kBell,
};

struct ConsoleOp {
  ConsoleOpKind kind;
  int row = 0;
  int col = 0;
  bool on = false;
  std::string text;  // UTF-8
};

// The operations `bytes` stand for; a sequence the renderer never writes
// is dropped.
std::vector<ConsoleOp> console_ops(std::string_view bytes);

}  // namespace host
