// The same start as curses_prompt.c, built as a C++ program that uses the
// standard library and so loads it at start, as tolvarin does: the yardstick
// for a program that links the shared C++ library.
#include <curses.h>
#include <locale.h>

#include <string>

int main() {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  const std::string question = "Are you running a MULTI-NODE system (Y/N/Q)? ";
  mvaddstr(0, 0, question.c_str());
  refresh();
  int c;
  while ((c = getch()) != ERR) {
    std::string key(1, char(c));
    addstr(key.c_str());
    refresh();
  }
  endwin();
  return 0;
}
