/* Runs commands many times and prints, for each command, one line with
 * the median, the fastest and the slowest wall-clock time in microseconds:
 * "median min max".
 *
 *   timeit [-n RUNS] [-w WARMUP] [-u TEXT] [-o null|pipe|socket|pty] -- COMMAND [ARG...] [::: COMMAND [ARG...]]...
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
 * the command left to end.
 *
 * With -o the standard output (and error) of each run goes, instead of to
 * /dev/null, into a pipe, a stream socket (as a unit's output goes to the
 * journal) or a pseudo-terminal that is the run's controlling terminal,
 * read by timeit until the run closes it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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

enum Output { kNull, kPipe, kSocket, kPty };

/* The two ends of where a run's output goes: [0] read here, [1] the run's. */
static void open_output(enum Output output, int ends[2]) {
  ends[0] = ends[1] = -1;
  if (output == kPipe && pipe2(ends, O_CLOEXEC) != 0) die("pipe");
  if (output == kSocket && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) die("socketpair");
  if (output == kPty) {
    ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) die("posix_openpt");
    struct winsize size = {25, 80, 0, 0};
    ioctl(ends[0], TIOCSWINSZ, &size);
  }
}

/* One run; returns its time in microseconds. */
static long long run_once(char** argv, const char* until, enum Output output) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, sink[2];
  if (until && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) die("pipe");
  long long start = now_us();
  open_output(output, sink);
  pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (strcmp(argv[0], "-C") == 0) {
      if (!argv[1] || chdir(argv[1]) != 0) _exit(126);
      argv += 2;
    }
    setsid();
    int null = open("/dev/null", O_RDWR);
    int to = null;
    if (output == kPty) {
      to = open(ptsname(sink[0]), O_RDWR); /* the session's controlling terminal */
      if (to < 0) _exit(126);
    } else if (output != kNull) {
      to = sink[1];
    }
    dup2(until ? in[0] : (output == kPty ? to : null), 0);
    dup2(until ? out[1] : to, 1);
    if (output != kNull) dup2(to, 2);
    execvp(argv[0], argv);
    _exit(127);
  }
  if (output != kNull) {
    if (sink[1] >= 0) close(sink[1]);
    char drained[4096];
    /* Until the run closes its end (a pty answers EIO once it is gone). */
    while (read(sink[0], drained, sizeof drained) > 0) {
    }
    close(sink[0]);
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
  enum Output output = kNull;
  int opt;
  while ((opt = getopt(argc, argv, "+n:w:u:o:")) != -1) {
    if (opt == 'n') {
      runs = atoi(optarg);
    } else if (opt == 'w') {
      warmup = atoi(optarg);
    } else if (opt == 'u') {
      until = optarg;
    } else if (opt == 'o') {
      if (strcmp(optarg, "pipe") == 0)
        output = kPipe;
      else if (strcmp(optarg, "socket") == 0)
        output = kSocket;
      else if (strcmp(optarg, "pty") == 0)
        output = kPty;
      else if (strcmp(optarg, "null") != 0)
        return 2;
    } else {
      return 2;
    }
  }
  if (until && output != kNull) return 2;
  if (optind >= argc || runs < 1) {
    fprintf(stderr,
            "usage: timeit [-n RUNS] [-w WARMUP] [-u TEXT] [-o null|pipe|socket|pty] -- COMMAND [ARG...] [::: "
            "COMMAND...]\n");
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
    for (int c = 0; c < count; ++c) run_once(commands[c], until, output);
  for (int i = 0; i < runs; ++i)
    for (int c = 0; c < count; ++c) times[c * runs + i] = run_once(commands[c], until, output);
  for (int c = 0; c < count; ++c) {
    long long* t = times + c * runs;
    qsort(t, (size_t)runs, sizeof *t, compare);
    printf("%lld %lld %lld\n", t[runs / 2], t[0], t[runs - 1]);
  }
  free(times);
  return 0;
}
