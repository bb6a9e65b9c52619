/* A dynamic ncurses program that does what the dialogue's start does: it
 * takes the terminal, clears it, shows the first question and waits for a
 * key, which it echoes (a Backspace erases). The end of input ends it. */
#include <curses.h>
#include <locale.h>

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  mvaddstr(0, 0, "Are you running a MULTI-NODE system (Y/N/Q)? ");
  refresh();
  int c;
  while ((c = getch()) != ERR) {
    if (c == 0x7f || c == KEY_BACKSPACE) {
      int y, x;
      getyx(stdscr, y, x);
      mvaddch(y, x - 1, ' ');
      move(y, x - 1);
    } else {
      addch((chtype)c);
    }
    refresh();
  }
  endwin();
  return 0;
}
