/* The least a stamp run can do, as a yardstick: read the node table in one
 * go (its size asked first), then for each log open it, read its last 128 bytes, write the
 * 128-byte stamp over the first end-of-file mark among them (or at the
 * end) and close it. Paths are used as host paths, with no DOS mapping, no
 * screen and no error report. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kRecord = 50, kTail = 128 };

int main(void) {
  int fd = open("TOLVARIN.SET", O_RDONLY);
  if (fd < 0) return 1;
  struct stat table_info;
  if (fstat(fd, &table_info) != 0) return 1;
  char* table = malloc((size_t)table_info.st_size + 1);
  if (!table) return 1;
  ssize_t size = read(fd, table, (size_t)table_info.st_size);
  close(fd);
  if (size < 0) return 1;

  time_t now = time(NULL);
  struct tm t;
  localtime_r(&now, &t);
  char stamp[kTail + 2];
  char line[64];
  strftime(line, sizeof line, "%m-%d-%y (%H:%M) SYSTEM REBOOT AT %H:%M:%S", &t);
  snprintf(stamp, sizeof stamp, "%-62s\r\n%.62s\r\n", line,
           "**************************************************************");

  for (ssize_t at = 0; at + kRecord <= size; at += kRecord) {
    char path[kRecord + 1];
    int first = 0, last = kRecord;
    while (first < last && table[at + first] == ' ') ++first;
    while (last > first && table[at + last - 1] == ' ') --last;
    memcpy(path, table + at + first, (size_t)(last - first));
    path[last - first] = '\0';

    int log = open(path, O_RDWR | O_CREAT, 0666);
    if (log < 0) return 1;
    struct stat st;
    if (fstat(log, &st) != 0) return 1;
    off_t start = st.st_size > kTail ? st.st_size - kTail : 0;
    char tail[kTail];
    ssize_t got = pread(log, tail, (size_t)(st.st_size - start), start);
    if (got < 0) return 1;
    char* mark = memchr(tail, 0x1a, (size_t)got);
    off_t write_at = mark ? start + (mark - tail) : st.st_size;
    if (pwrite(log, stamp, kTail, write_at) != kTail) return 1;
    if (close(log) != 0) return 1;
  }
  free(table);
  return 0;
}
