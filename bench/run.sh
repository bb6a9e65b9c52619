#!/bin/sh
# Benchmarks of the stamp run and the dialogue, printed as Markdown.
#
#   bench/run.sh BUILD_DIR [RUNS [STATIC_BUILD_DIR]]
#
# BUILD_DIR holds a built tolvarin; RUNS (default 31) is how many timed runs
# give each median; STATIC_BUILD_DIR, a build configured with
# -DTOLVARIN_STATIC=ON, is measured beside it. The helpers are compiled into
# BUILD_DIR/bench; the work is done in a temporary directory that is removed
# at the end.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-31}
program=$build/tolvarin
[ -x "$program" ] || { echo "bench: no $program; build first" >&2; exit 1; }
static_program=
if [ -n "${3:-}" ]; then
  static_program=$(cd "$3" && pwd)/tolvarin
  [ -x "$static_program" ] || { echo "bench: no $static_program; build it first" >&2; exit 1; }
fi
# The sysop's loop runs in dash, Debian's sh.
dash=$(command -v dash || command -v sh)

tools=$build/bench
mkdir -p "$tools"
${CC:-cc} -O2 -Wall -Wextra -o "$tools/reference" "$here/reference.c"
${CC:-cc} -O2 -Wall -Wextra -o "$tools/timeit" "$here/timeit.c"
${CC:-cc} -O2 -Wall -Wextra -o "$tools/raw_echo" "$here/raw_echo.c"
# A dynamic ncurses program, as most terminal programs are built.
have_curses=yes
${CC:-cc} -O2 -Wall -Wextra -o "$tools/curses_prompt" "$here/curses_prompt.c" -lncurses 2> /dev/null || have_curses=no
${CXX:-c++} -O2 -Wall -Wextra -o "$tools/curses_prompt_cxx" "$here/curses_prompt_cxx.cc" -lncurses 2> /dev/null ||
  have_curses=no
# The terminal byte counter and timer are built with the tests (tests/budget).
for tool in terminal_bytes terminal_time; do
  [ -x "$tools/$tool" ] || { echo "bench: no $tools/$tool; build with the tests first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvarin-bench.XXXXXX")
# Folders of 100,000 logs go on a tmpfs where there is one: removing them
# from an ext2/ext3 folder without an index takes minutes.
many=$work
if [ -d /dev/shm ] && [ -w /dev/shm ]; then many=$(mktemp -d /dev/shm/tolvarin-bench.XXXXXX); fi
trap 'rm -rf "$work" "$many"' EXIT INT TERM

# make_nodes DIR N [LOGS]: a setup file of N nodes, LOG1.TXT and up. LOGS
# says what is there already: "exist" (default), 1 KiB each under the names
# stored; "lower", the same under lower-case names; "none".
make_nodes() {
  mkdir -p "$1"
  : > "$1/TOLVARIN.SET"
  i=1
  while [ "$i" -le "$2" ]; do
    printf '%-50s' "LOG$i.TXT" >> "$1/TOLVARIN.SET"
    case ${3:-exist} in
      exist) head -c 1024 /dev/zero | tr '\0' x > "$1/LOG$i.TXT" ;;
      lower) head -c 1024 /dev/zero | tr '\0' x > "$1/log$i.txt" ;;
    esac
    i=$((i + 1))
  done
}

# make_folder_nodes DIR N: N nodes BBS\NODEn\CALLERS.LOG, each log in a
# folder of its own and named in lower case on disk, bbs/noden/callers.log,
# as a DOS table carried over usually finds them.
make_folder_nodes() {
  mkdir -p "$1/bbs"
  : > "$1/TOLVARIN.SET"
  i=1
  while [ "$i" -le "$2" ]; do
    printf '%-50s' "BBS\\NODE$i\\CALLERS.LOG" >> "$1/TOLVARIN.SET"
    mkdir -p "$1/bbs/node$i"
    printf 'x\r\n' > "$1/bbs/node$i/callers.log"
    i=$((i + 1))
  done
}

# make_many DIR N CASE: N records LOGn.TXT in one read, their logs all in
# DIR, named as stored ("exact") or in lower case ("lower"), or as Logn.Txt
# ("mixed", found only through the folder's listing).
make_many() {
  mkdir -p "$1"
  awk -v n="$2" 'BEGIN { for (i = 1; i <= n; i++) printf "%-50s", "LOG" i ".TXT" }' > "$1/TOLVARIN.SET"
  case $3 in
    exact) (cd "$1" && seq 1 "$2" | sed 's/^/LOG/; s/$/.TXT/' | xargs touch) ;;
    lower) (cd "$1" && seq 1 "$2" | sed 's/^/log/; s/$/.txt/' | xargs touch) ;;
    mixed) (cd "$1" && seq 1 "$2" | sed 's/^/Log/; s/$/.Txt/' | xargs touch) ;;
  esac
}

log_names() {
  i=1
  while [ "$i" -le "$1" ]; do printf 'LOG%d.TXT ' "$i"; i=$((i + 1)); done
}

# timed COMMAND... [::: COMMAND...]: one "median min max" line per command,
# in microseconds, the commands run in turn. "-C DIR" in front of a command
# runs it in DIR.
timed() { "$tools/timeit" -n "$runs" -- "$@"; }

median() { echo "$1" | cut -d' ' -f1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1000 }'; }
ns_ms() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1000000 }'; }
ns_us() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1000 }'; }

echo "## Machine"
echo
echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "- kernel: $(uname -sr)"
echo "- file system of the work directory: $(stat -f -c %T "$work")"
build_type=$(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | cut -d= -f2)
echo "- build: ${build_type:-RelWithDebInfo}, $(${CXX:-c++} --version | head -n1)"
echo "- runs per median: $runs"
echo

echo "## Stamp run against the reference and a shell loop"
echo
echo "Wall time per run, median in ms (logs exist, 1 KiB each, no terminal)."
echo
echo "| nodes | tolvarin | reference | shell | tolvarin/reference | tolvarin/shell |"
echo "|---:|---:|---:|---:|---:|---:|"
for n in 1 10 100; do
  make_nodes "$work/n$n" "$n"
  # shellcheck disable=SC2046 # split into numbers, and log names into arguments
  set -- $(timed -C "$work/n$n" "$program" ::: -C "$work/n$n" "$tools/reference" \
    ::: -C "$work/n$n" sh "$here/shell_stamp.sh" $(log_names "$n"))
  echo "| $n | $(ms "$1") | $(ms "$4") | $(ms "$7") | $(ratio "$1" "$4") | $(ratio "$1" "$7") |"
done
echo
echo "For scale: starting and ending \`true\` takes $(ms "$(median "$(timed true)")") ms."
echo

echo "## By output: the program, the floor and a dash loop side by side"
echo
echo "Wall time per run, median in ms, logs exist (1 KiB each); every run in a session of its own,"
echo "its output to /dev/null, into a pipe, into a stream socket (as a unit's output goes to the"
echo "journal) or to a pty that is its controlling terminal (TERM=${TERM_FOR_BENCH:-xterm}). The floor is"
echo "\`reference.c\`; the loop is \`shell_stamp.sh\` in dash. The static build is"
if [ -n "$static_program" ]; then echo "$static_program."; else echo "not measured (no STATIC_BUILD_DIR given)."; fi
echo
echo "| output | nodes | tolvarin | static | floor | dash loop | tolvarin/floor | static/floor | tolvarin/dash loop |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for out in null pipe socket pty; do
  for n in 1 100; do
    [ -d "$work/n$n" ] || make_nodes "$work/n$n" "$n"
    static_args=
    [ -z "$static_program" ] || static_args="::: -C $work/n$n $static_program"
    # shellcheck disable=SC2046,SC2086 # split into numbers, and log names into arguments
    set -- $(TERM=${TERM_FOR_BENCH:-xterm} "$tools/timeit" -n "$runs" -o "$out" -- -C "$work/n$n" "$program" \
      $static_args ::: -C "$work/n$n" "$tools/reference" \
      ::: -C "$work/n$n" "$dash" "$here/shell_stamp.sh" $(log_names "$n"))
    if [ -n "$static_program" ]; then
      echo "| $out | $n | $(ms "$1") | $(ms "$4") | $(ms "$7") | $(ms "${10}") | $(ratio "$1" "$7") | $(ratio "$4" "$7") | $(ratio "$1" "${10}") |"
    else
      echo "| $out | $n | $(ms "$1") | - | $(ms "$4") | $(ms "$7") | $(ratio "$1" "$4") | - | $(ratio "$1" "$7") |"
    fi
  done
done
echo

echo "## Instructions: start-up and per record"
echo
if command -v valgrind > /dev/null 2>&1; then
  # instructions DIR [COLLECT...] -- COMMAND: callgrind's count of one run in DIR.
  instructions() {
    dir=$1
    shift
    collect=
    while [ "$1" != -- ]; do collect="$collect $1"; shift; done
    shift
    # shellcheck disable=SC2086 # the collect options split
    (cd "$dir" && setsid -w valgrind --tool=callgrind $collect --callgrind-out-file="$work/cg.out" "$@" \
      > /dev/null 2>&1 < /dev/null) || true
    sed -n 's/^summary: //p' "$work/cg.out"
  }
  outside() { instructions "$1" --toggle-collect=main --collect-atstart=yes -- "$2"; }
  echo "callgrind, user-space instructions. Outside main: the loader, the C library's start and the"
  echo "end, for a run over one node. Per record: (a run over 100,000 records - a run over 1) / 99,999,"
  echo "the logs empty and named as stored, or in lower case (found by the lower case tried first)."
  echo
  echo "| | tolvarin | static | floor | tolvarin/floor | static/floor |"
  echo "|---|---:|---:|---:|---:|---:|"
  t=$(outside "$work/n1" "$program")
  f=$(outside "$work/n1" "$tools/reference")
  if [ -n "$static_program" ]; then
    st=$(outside "$work/n1" "$static_program")
    echo "| outside main, 1 node | $t | $st | $f | $(ratio "$t" "$f") | $(ratio "$st" "$f") |"
  else
    echo "| outside main, 1 node | $t | - | $f | $(ratio "$t" "$f") | - |"
  fi
  make_many "$many/one-exact" 1 exact
  make_many "$many/one-lower" 1 lower
  make_many "$many/many-exact" 100000 exact
  make_many "$many/many-lower" 100000 lower
  per_record() {
    one=$(instructions "$many/one-$1" -- "$2")
    hundred_thousand=$(instructions "$many/many-$1" -- "$2")
    awk -v a="$one" -v b="$hundred_thousand" 'BEGIN { printf "%.0f", (b - a) / 99999 }'
  }
  floor_record=$(per_record exact "$tools/reference")
  for c in exact lower; do
    t=$(per_record "$c" "$program")
    if [ -n "$static_program" ]; then
      st=$(per_record "$c" "$static_program")
      echo "| per record, $c | $t | $st | $floor_record | $(ratio "$t" "$floor_record") | $(ratio "$st" "$floor_record") |"
    else
      echo "| per record, $c | $t | - | $floor_record | $(ratio "$t" "$floor_record") | - |"
    fi
  done
  rm -rf "$many"/one-* "$many"/many-*
  # on_pty DIR COMMAND: callgrind's count from main on of COMMAND run in DIR on an 80x25 pty
  # that is its controlling terminal.
  on_pty() {
    (cd "$1" && TERM=${TERM_FOR_BENCH:-xterm} LC_ALL=C.UTF-8 script -qec \
      "stty rows 25 cols 80; exec valgrind --tool=callgrind --toggle-collect=main --callgrind-out-file='$work/cg.out' '$2'" \
      /dev/null > /dev/null 2>&1 < /dev/null) || true
    sed -n 's/^summary: //p' "$work/cg.out"
  }
  per_node() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (b - a) / 99 }'; }
  terminal_node=$(per_node "$(on_pty "$work/n1" "$program")" "$(on_pty "$work/n100" "$program")")
  plain_node=$(per_node "$(instructions "$work/n1" --toggle-collect=main -- "$program")" \
    "$(instructions "$work/n100" --toggle-collect=main -- "$program")")
  echo
  echo "Per node of a stamp run, from main on, (100 nodes - 1 node) / 99: on an 80x25 pty"
  echo "(TERM=${TERM_FOR_BENCH:-xterm}) $terminal_node, without a terminal $plain_node: $(ratio "$terminal_node" "$plain_node")."
else
  echo "valgrind is missing: install the Debian package \`valgrind\` to count these."
fi
echo

echo "## System calls per node"
echo
if command -v strace > /dev/null 2>&1; then
  # calls DIR COMMAND...: the system calls of one run of COMMAND in DIR.
  calls() {
    dir=$1
    shift
    (cd "$dir" && setsid -w strace -f -qq -e signal=none -o "$work/trace" "$@" > /dev/null 2>&1 < /dev/null) || true
    grep -c . "$work/trace"
  }
  # per_node LOGS COMMAND...: (calls over 100 nodes - calls over 1) / 99.
  per_node() {
    logs=$1
    shift
    rm -rf "$work/c1" "$work/c100"
    make_nodes "$work/c1" 1 "$logs"
    make_nodes "$work/c100" 100 "$logs"
    one=$(calls "$work/c1" "$@")
    hundred=$(calls "$work/c100" "$@")
    awk -v a="$one" -v b="$hundred" 'BEGIN { printf "%.2f", (b - a) / 99 }'
  }
  echo "\`strace -f\`, (calls over 100 nodes - calls over 1 node) / 99; no terminal."
  echo
  echo "| logs | tolvarin | reference |"
  echo "|---|---:|---:|"
  echo "| exist under the names stored | $(per_node exist "$program") | $(per_node exist "$tools/reference") |"
  echo "| missing, created by the run | $(per_node none "$program") | $(per_node none "$tools/reference") |"
  echo "| exist under lower-case names, one folder | $(per_node lower "$program") | n/a |"
  rm -rf "$work/f1" "$work/f100"
  make_folder_nodes "$work/f1" 1
  make_folder_nodes "$work/f100" 100
  one=$(calls "$work/f1" "$program")
  hundred=$(calls "$work/f100" "$program")
  echo "| exist under lower-case names, a folder each ($(id -un)) | $(awk -v a="$one" -v b="$hundred" 'BEGIN { printf "%.2f", (b - a) / 99 }') | n/a |"
  echo
  echo "Run as root, each folder's owner is looked up once, to open its log as that owner: one call more"
  echo "for a folder of its own."
  echo
  echo "### Start-up"
  echo
  echo "A run in a folder with no setup file: start-up and end only."
  echo
  mkdir -p "$work/empty"
  echo "| run | system calls | peak KiB |"
  echo "|---|---:|---:|"
  startup_peak() { (cd "$work/empty" && setsid -w /usr/bin/time -o "$work/time.out" -v "$@" > /dev/null 2>&1 < /dev/null) || true
                   sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.out"; }
  echo "| tolvarin | $(calls "$work/empty" "$program") | $(startup_peak "$program") |"
  echo "| reference | $(calls "$work/empty" "$tools/reference") | $(startup_peak "$tools/reference") |"
  echo "| \`true\` | $(calls "$work/empty" true) | $(startup_peak true) |"
else
  echo "strace is missing: install the Debian package \`strace\` to count these."
fi
echo

echo "## Stamp run against a small and a huge log"
echo
make_nodes "$work/small" 1
make_nodes "$work/huge" 1
truncate -s 1G "$work/huge/LOG1.TXT"
# shellcheck disable=SC2046 # "median min max" of each command, split
set -- $(timed -C "$work/small" "$program" ::: -C "$work/huge" "$program")
echo "One node; wall time per run, median in ms."
echo
echo "| log | tolvarin |"
echo "|---|---:|"
echo "| 1 KiB | $(ms "$1") |"
echo "| 1 GiB, sparse | $(ms "$4") |"
echo
echo "1 GiB / 1 KiB: $(ratio "$4" "$1")"
echo

echo "## 60,000 records in one folder"
echo
echo "One stamp run, median of 5 in ms: logs named as stored, in lower case (found by trying the"
echo "name in lower case), and in mixed case (found through the folder's kept, indexed listing,"
echo "which holds at most 65,536 names); the folder on $(stat -f -c %T "$many")."
echo
echo "| logs | tolvarin | / as stored |"
echo "|---|---:|---:|"
for c in exact lower mixed; do make_many "$many/many-$c" 60000 "$c"; done
# shellcheck disable=SC2046 # "median min max" of each command, split
set -- $("$tools/timeit" -n 5 -- -C "$many/many-exact" "$program" ::: -C "$many/many-lower" "$program" \
  ::: -C "$many/many-mixed" "$program")
echo "| as stored | $(ms "$1") | 1.00 |"
echo "| lower case | $(ms "$4") | $(ratio "$4" "$1") |"
echo "| mixed case | $(ms "$7") | $(ratio "$7" "$1") |"
rm -rf "$many"/many-*
echo

echo "## Start-up of the dialogue"
echo
mkdir -p "$work/dialogue"
first=$(median "$("$tools/timeit" -n "$runs" -u "Are you running" -- -C "$work/dialogue" "$program" /SET)")
echo "Until \"Are you running\" appears on redirected standard output, input a pipe held open:"
echo "$(ms "$first") ms (median)."
echo

echo "## The dialogue on a terminal"
echo
term=${TERM_FOR_BENCH:-xterm}
echo "On an 80x25 pty, TERM=$term, UTF-8 locale; median of $runs runs each, the programs in turn."
echo
# shellcheck disable=SC2046 # "median min max" of each command, split
if [ "$have_curses" = yes ]; then
  set -- $(cd "$work/dialogue" && "$tools/terminal_time" start "$runs" "$term" -- "$program" /SET ::: \
    "$tools/curses_prompt")
  echo "Until the first question has reached the terminal: tolvarin $(ns_ms "$1") ms, a dynamic"
  echo "ncurses program that clears the screen and shows the same question (\`curses_prompt.c\`)"
  echo "$(ns_ms "$4") ms: $(ratio "$1" "$4")."
  # shellcheck disable=SC2046 # "median min max" of each command, split
  set -- $(cd "$work/dialogue" && "$tools/terminal_time" start "$runs" "$term" -- "$program" /SET ::: \
    "$tools/curses_prompt_cxx")
  echo "The same program built as C++ with the shared C++ library, as tolvarin is"
  echo "(\`curses_prompt_cxx.cc\`): tolvarin $(ns_ms "$1") ms, it $(ns_ms "$4") ms: $(ratio "$1" "$4")."
else
  echo "The ncurses start-up is left out: \`curses_prompt.c\` needs the Debian package \`libncurses-dev\`."
fi
echo
# shellcheck disable=SC2046 # "median min max" of each command, split
set -- $(cd "$work/dialogue" && "$tools/terminal_time" echo "$runs" "$term" -- "$program" /SET ::: "$tools/raw_echo")
echo "Per echoed key (Y and Backspace in turn, each sent once the answer to the one before has"
echo "arrived): tolvarin $(ns_us "$1") us, a raw read/write loop (\`raw_echo.c\`) $(ns_us "$4") us: $(ratio "$1" "$4")."
echo

echo "## Peak resident memory"
echo
if [ -x /usr/bin/time ]; then
  peak() { (cd "$1" && shift && setsid -w /usr/bin/time -o "$work/time.out" -v "$@" > /dev/null 2>&1 < /dev/null) || true
           sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.out"; }
  peak_tty() { (cd "$1" && shift && TERM=xterm script -qec "/usr/bin/time -o '$work/time.out' -v $*" /dev/null > /dev/null 2>&1 < /dev/null) || true
               sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.out"; }
  echo "\`/usr/bin/time -v\`, maximum resident set size, KiB."
  echo
  echo "| run | KiB |"
  echo "|---|---:|"
  echo "| tolvarin, stamp run over 100 nodes, no terminal | $(peak "$work/n100" "$program") |"
  echo "| tolvarin, stamp run over 100 nodes, on a pty (TERM=xterm) | $(peak_tty "$work/n100" "$program") |"
  echo "| reference, 100 nodes | $(peak "$work/n100" "$tools/reference") |"
  echo "| \`true\` | $(peak "$work" true) |"
else
  echo "/usr/bin/time is missing: install the Debian package \`time\` to measure this."
fi
echo

echo "## Bytes sent to the terminal"
echo
echo "On an 80x25 pty, TERM=${TERM_FOR_BENCH:-xterm}, UTF-8 locale; bytes the terminal receives for each step."
echo
echo "| step | bytes |"
echo "|---|---:|"
mkdir -p "$work/terminal"
"$tools/terminal_bytes" "$program" "$work/terminal" "${TERM_FOR_BENCH:-xterm}" | while read -r name value; do
  case $name in
    first_screen) what="first screen: clear and the first question" ;;
    echo_first_question) what="one echoed key (first question)" ;;
    backspace_first_question) what="Backspace (first question)" ;;
    next_question) what="Enter, then the path question on row 3" ;;
    echo_path_field) what="one echoed key (path field)" ;;
    backspace_path_field) what="Backspace (path field)" ;;
    path_of_24_keys) what="a 24-key path typed key by key" ;;
    menu_below_question) what="the first menu, below the first question" ;;
    list_page) what="a full List page (cleared screen, 23 records of 50 characters, the pause)" ;;
    list_record_after_pause) what="the next List page (cleared screen, record 24, the last pause)" ;;
    cleared_screen_and_menu) what="a cleared screen with the menu question" ;;
    stamp_run_per_node) what="stamp run on the terminal, per node" ;;
    *) what=$name ;;
  esac
  echo "| $what | $value |"
done
