/* Runs commands many times and prints, for each command, one line with
 * the median, the fastest and the slowest wall-clock time in microseconds:
 * "median min max".
 *
 *   timeit [-n RUNS] [-w WARMUP] [-u TEXT] -- COMMAND [ARG...] [::: COMMAND [ARG...]]...
 *
 * Several commands are run in turn, one run of each per round, so that a
 * machine that speeds up or slows down meanwhile affects them all alike. A
 * command that starts with "-C DIR" runs in DIR.
 *
 * Each run starts in a new session, so the command has no controlling
 * terminal (as at boot under init), with standard input and output on
 * /dev/null. With -u the clock stops when TEXT first appears on the
 * command's standard output, read from a pipe, while its standard input is
 * a pipe held open (nothing typed yet); standard input is then closed and
 * the command left to end. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

static int compare(const void* a, const void* b) {
  long long x = *(const long long*)a, y = *(const long long*)b;
  return (x > y) - (x < y);
}

static void die(const char* what) {
  perror(what);
  exit(1);
}

/* One run; returns its time in microseconds. */
static long long run_once(char** argv, const char* until) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (until && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) die("pipe");
  long long start = now_us();
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (strcmp(argv[0], "-C") == 0) {
      if (!argv[1] || chdir(argv[1]) != 0) _exit(126);
      argv += 2;
    }
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(until ? in[0] : null, 0);
    dup2(until ? out[1] : null, 1);
    execvp(argv[0], argv);
    _exit(127);
  }
  long long took = -1;
  if (until) {
    close(in[0]);
    close(out[1]);
    size_t want = strlen(until), have = 0;
    char seen[65536];
    ssize_t n;
    while (took < 0 && have < sizeof seen - 1 && (n = read(out[0], seen + have, sizeof seen - 1 - have)) > 0) {
      have += (size_t)n;
      seen[have] = '\0';
      if (have >= want && memmem(seen, have, until, want)) took = now_us() - start;
    }
    close(in[1]); /* the end of input ends the dialogue */
    while (read(out[0], seen, sizeof seen) > 0) {
    }
    close(out[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!until) took = now_us() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "timeit: %s ended with status %d\n", strcmp(argv[0], "-C") ? argv[0] : argv[2], status);
    exit(1);
  }
  if (took < 0) {
    fprintf(stderr, "timeit: \"%s\" never appeared\n", until);
    exit(1);
  }
  return took;
}

enum { kMaxCommands = 8 };

int main(int argc, char** argv) {
  int runs = 31, warmup = 3;
  const char* until = NULL;
  int opt;
  while ((opt = getopt(argc, argv, "+n:w:u:")) != -1) {
    if (opt == 'n')
      runs = atoi(optarg);
    else if (opt == 'w')
      warmup = atoi(optarg);
    else if (opt == 'u')
      until = optarg;
    else
      return 2;
  }
  if (optind >= argc || runs < 1) {
    fprintf(stderr, "usage: timeit [-n RUNS] [-w WARMUP] [-u TEXT] -- COMMAND [ARG...] [::: COMMAND...]\n");
    return 2;
  }
  char** commands[kMaxCommands];
  int count = 0;
  commands[count++] = argv + optind;
  for (int i = optind; i < argc; ++i) {
    if (strcmp(argv[i], ":::") != 0) continue;
    argv[i] = NULL;
    if (count == kMaxCommands || i + 1 >= argc) return 2;
    commands[count++] = argv + i + 1;
  }
  long long* times = calloc((size_t)(runs * count), sizeof *times);
  if (!times) die("calloc");
  for (int i = 0; i < warmup; ++i)
    for (int c = 0; c < count; ++c) run_once(commands[c], until);
  for (int i = 0; i < runs; ++i)
    for (int c = 0; c < count; ++c) times[c * runs + i] = run_once(commands[c], until);
  for (int c = 0; c < count; ++c) {
    long long* t = times + c * runs;
    qsort(t, (size_t)runs, sizeof *t, compare);
    printf("%lld %lld %lld\n", t[runs / 2], t[0], t[runs - 1]);
  }
  free(times);
  return 0;
}
