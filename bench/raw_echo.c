/* The least a key echo can cost: the terminal in raw mode, the first
 * question, then for each read one write of what it shows (BS SP BS for a
 * Backspace). The end of input ends it. */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  raw.c_lflag &= ~(tcflag_t)(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_oflag &= ~(tcflag_t)OPOST;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSADRAIN, &raw) != 0) return 1;
  static const char prompt[] = "\033[H\033[2JAre you running a MULTI-NODE system (Y/N/Q)? ";
  if (write(1, prompt, sizeof prompt - 1) < 0) return 1;
  char in[256], out[3 * sizeof in];
  ssize_t n;
  while ((n = read(0, in, sizeof in)) > 0) {
    size_t m = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (in[i] == 0x7f) {
        out[m++] = '\b';
        out[m++] = ' ';
        out[m++] = '\b';
      } else {
        out[m++] = in[i];
      }
    }
    if (write(1, out, m) < 0) break;
  }
  tcsetattr(0, TCSADRAIN, &saved);
  return 0;
}
