#!/bin/sh
# Benchmarks of the stamp run and the dialogue, printed as Markdown.
#
#   bench/run.sh BUILD_DIR [RUNS]
#
# BUILD_DIR holds a built tolvarin; RUNS (default 31) is how many timed runs
# give each median. The helpers are compiled into BUILD_DIR/bench; the work
# is done in a temporary directory that is removed at the end.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$(cd "${1:?usage: bench/run.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-31}
program=$build/tolvarin
[ -x "$program" ] || { echo "bench: no $program; build first" >&2; exit 1; }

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
trap 'rm -rf "$work"' EXIT INT TERM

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

echo "## 100,000 records in one folder"
echo
echo "One stamp run, median of 5 in ms: logs named as stored, in lower case (found by trying the"
echo "name in lower case), and in mixed case (found through the folder's kept, indexed listing)."
echo
echo "| logs | tolvarin | / as stored |"
echo "|---|---:|---:|"
for c in exact lower mixed; do make_many "$work/many-$c" 100000 "$c"; done
# shellcheck disable=SC2046 # "median min max" of each command, split
set -- $("$tools/timeit" -n 5 -- -C "$work/many-exact" "$program" ::: -C "$work/many-lower" "$program" \
  ::: -C "$work/many-mixed" "$program")
echo "| as stored | $(ms "$1") | 1.00 |"
echo "| lower case | $(ms "$4") | $(ratio "$4" "$1") |"
echo "| mixed case | $(ms "$7") | $(ratio "$7" "$1") |"
rm -rf "$work"/many-*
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
