#!/usr/bin/env bash
# Checks what an install and the Debian package hold, from outside, the way
# the boot unit and man(1) will find it:
#
#   package_test.sh man      the manual page renders without warnings and
#                            its run errors match the README's table
#   package_test.sh install  DESTDIR installs with the prefixes /usr/local
#                            and /opt/...
#   package_test.sh deb      the Debian package, built by dpkg-buildpackage
#                            from a copy of the sources: its files, lintian,
#                            hardening-check, and its maintainer scripts
#                            run by dpkg in a scratch root
#   package_test.sh hardening  the program of a build with no flags of the
#                            caller's own is hardened and dynamic
#   package_test.sh sample   the README's first command's sample run
#   package_test.sh sandbox  a root run as confined as the unit confines it
#   package_test.sh unit-check  the documented command that runs --check as
#                            the unit runs the program, against stand-ins
#
# The build directory, the tools and the install directories come in the
# environment (see CMakeLists.txt beside this file). Exit status 77 means a
# tool is missing and the check was skipped.
set -euo pipefail

: "${BUILD_DIR:?}" "${SOURCE_DIR:?}" "${CMAKE:?}" "${PROGRAM:?}"
: "${BINDIR:=bin}" "${MANDIR:=share/man}" "${UNIT_DIR:=lib/systemd/system}" "${LOCALSTATEDIR:=var}"
: "${HARDENED:=0}" "${BUILD_TYPE:=}"

readonly kSkip=77
readonly kMostExposure=2.5
readonly kMissingSetupMessage="Sorry, cannot find setup file.  Please re-run program with the '/SET' option."

# The scratch folder: in the temporary folder, unless a run as root hands
# files in it to the user nobody, who cannot reach a TMPDIR closed to others
# (as libpam-tmpdir sets one); then in /tmp.
scratch_base=${TMPDIR:-/tmp}
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null &&
  ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$scratch_base" 2>/dev/null; then
  scratch_base=/tmp
fi
work=$(mktemp -d "$scratch_base/tolvarin-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit "$kSkip"
}

have() { command -v "$1" >/dev/null 2>&1; }

# Text as one line with single blanks, as a reader sees it.
flat() { tr '\n' ' ' | tr -s ' '; }

# The README's figures for the program installed with --strip: "about N KB
# instead of M MB", as "N M".
readme_sizes() {
  flat <"$SOURCE_DIR/README.md" | sed -n 's/.*without its debugging symbols (about \([0-9]*\) KB instead of \([0-9.]*\) MB.*/\1 \2/p'
}

# Whether `bytes` is within a fifth of `figure` `unit`s (KB or MB, of 1000).
near_figure() {
  local bytes=$1 figure=$2 unit=$3
  awk -v b="$bytes" -v f="$figure" -v u="$unit" 'BEGIN { s = f * (u == "MB" ? 1e6 : 1e3); exit !(b >= s * 0.8 && b <= s * 1.2) }'
}

# The value of `key=` in the unit; exactly one such line is expected.
unit_value() {
  local unit=$1 key=$2 lines
  lines=$(grep -E "^${key}=" "$unit" || true)
  [ -n "$lines" ] || fail "$unit has no $key="
  [ "$(printf '%s\n' "$lines" | wc -l)" -eq 1 ] || fail "$unit has more than one $key="
  printf '%s\n' "${lines#*=}"
}

# An install directory as the program's install rules make it absolute.
under_prefix() {
  local prefix=$1 dir=$2
  case $dir in
    /*) printf '%s\n' "$dir" ;;
    *) printf '%s\n' "${prefix%/}/$dir" ;;
  esac
}

# Runs the installed program as the unit does: in its working directory,
# with no terminal and standard input from /dev/null.
run_as_unit() {
  local program=$1 dir=$2 out=$3
  local status=0
  (cd "$dir" && setsid -w "$program" </dev/null >"$out" 2>&1) || status=$?
  echo "$status"
}

check_program_runs() {
  local root=$1 program=$2 data_dir=$3
  if ! have setsid; then
    echo "note: setsid is missing; the installed program is not run"
    return
  fi
  local dir=$root$data_dir status
  status=$(run_as_unit "$root$program" "$dir" "$work/missing.out")
  [ "$status" -eq 53 ] || fail "with no setup file the program ended with $status, not 53"
  grep -qF "$kMissingSetupMessage" "$work/missing.out" || fail "no setup-file message in: $(cat "$work/missing.out")"
  [ ! -e "$dir/TOLVARIN.SET" ] || fail "a missing setup file was left behind"

  printf '%-50s' 'CALLERS.LOG' >"$dir/TOLVARIN.SET"
  status=$(run_as_unit "$root$program" "$dir" "$work/stamp.out")
  [ "$status" -eq 0 ] || fail "the stamp run ended with $status: $(cat "$work/stamp.out")"
  [ "$(wc -c <"$dir/CALLERS.LOG")" -eq 128 ] || fail "the stamped log does not hold one 128-byte stamp"
  grep -q $'^Printing to CALLERS.LOG\\.\\.\\.\r$' "$work/stamp.out" || fail "no plain CR LF lines on standard output"
  if grep -q $'\e' "$work/stamp.out"; then fail "escape sequences on standard output without a terminal"; fi
  rm -f "$dir/TOLVARIN.SET" "$dir/CALLERS.LOG"
}

# systemd-analyze verify in a scratch root: the installed tree, with the
# unit copied to where systemd looks in any root and the host's targets that
# every service depends on. A unit that systemd itself would take is checked
# first, so a host where the tool cannot work at all (a sandbox without
# /proc) skips instead of failing.
verify_unit() {
  local root=$1 unit=$2 man_dir=$3 program=$4
  if ! have systemd-analyze; then
    echo "note: systemd-analyze is missing; the unit is not verified"
    return
  fi
  local targets=""
  for dir in /usr/lib/systemd/system /lib/systemd/system; do
    [ -e "$dir/sysinit.target" ] && targets=$dir && break
  done
  if [ -z "$targets" ]; then
    echo "note: the host has no systemd targets; the unit is not verified"
    return
  fi
  local vroot=$work/verify
  rm -rf "$vroot"
  cp -a "$root" "$vroot"
  local units=$vroot/etc/systemd/system
  mkdir -p "$units"
  cp "$targets"/*.target "$units/"
  cp "$root$unit" "$units/tolvarin.service"
  printf '[Service]\nType=oneshot\nExecStart=%s\n' "$program" >"$units/tolvarin-probe.service"

  local out=$work/verify.out
  if ! MANPATH=$vroot$man_dir systemd-analyze verify --root="$vroot" "$units/tolvarin-probe.service" >"$out" 2>&1 ||
    [ -s "$out" ]; then
    echo "note: systemd-analyze cannot verify units here; skipped: $(cat "$out")"
    return
  fi
  # Anything it says is a fault: unknown keys and bad values are only
  # warnings to systemd, but the unit would not do what it says.
  if ! MANPATH=$vroot$man_dir systemd-analyze verify --root="$vroot" "$units/tolvarin.service" >"$out" 2>&1 ||
    [ -s "$out" ]; then
    fail "systemd-analyze verify: $(cat "$out")"
  fi
  echo "ok: systemd-analyze verify"

  # The sandbox as systemd rates it.
  systemd-analyze security --offline=true --root="$vroot" "$units/tolvarin.service" >"$out" 2>&1 ||
    fail "systemd-analyze security: $(cat "$out")"
  local exposure
  exposure=$(sed -n 's/.*Overall exposure level for tolvarin\.service: \([0-9.]*\).*/\1/p' "$out")
  [ -n "$exposure" ] || fail "systemd-analyze security rated nothing: $(cat "$out")"
  awk -v e="$exposure" -v most="$kMostExposure" 'BEGIN { exit !(e <= most) }' ||
    fail "the unit's exposure is $exposure, more than $kMostExposure:"$'\n'"$(grep '✗' "$out")"
  echo "ok: exposure $exposure"
}

# The system calls a filter of systemd's allows: its names, with each
# @group expanded.
syscalls_of() {
  local name
  for name in "$@"; do
    case $name in
      @*) syscalls_of $(systemd-analyze syscall-filter "$name" | sed -n 's/^  *\([-@a-z0-9_]*\)$/\1/p') ;;
      *) printf '%s\n' "$name" ;;
    esac
  done
}

# Everything an installed tree must hold for the unit and the manual page;
# the unit in `unit_dir` (the configured one unless given).
check_tree() {
  local root=$1 prefix=$2 unit_dir=${3:-$(under_prefix "$2" "$UNIT_DIR")}
  local unit program man_dir man_page data_dir
  unit=$unit_dir/tolvarin.service
  program=$(under_prefix "$prefix" "$BINDIR")/tolvarin
  man_dir=$(under_prefix "$prefix" "$MANDIR")
  man_page=$man_dir/man1/tolvarin.1.gz

  [ -f "$root$unit" ] || fail "no unit at $unit"
  [ -f "$root$man_page" ] || fail "no manual page at $man_page"
  gzip -t "$root$man_page" || fail "the manual page at $man_page is not gzip"
  cmp -s <(gzip -dc "$root$man_page") "$SOURCE_DIR/packaging/tolvarin.1" || fail "the installed manual page differs"
  local copyright=$root$(under_prefix "$prefix" share/doc/tolvarin)/copyright
  [ -f "$copyright" ] || fail "no copyright file at ${copyright#"$root"}"
  grep -q '^License: Expat' "$copyright" || fail "the copyright file names no license"
  [[ -f $root$program && -x $root$program ]] || fail "no program at $program"

  local exec_start
  exec_start=$(unit_value "$root$unit" ExecStart)
  [ "$exec_start" = "$program" ] || fail "the unit starts '$exec_start', the program is at $program"
  data_dir=$(unit_value "$root$unit" WorkingDirectory)
  case $data_dir in /*) ;; *) fail "WorkingDirectory '$data_dir' is not absolute" ;; esac
  [ -d "$root$data_dir" ] || fail "the unit runs in $data_dir, which the install does not create"
  [ "$(unit_value "$root$unit" Documentation)" = "man:tolvarin(1)" ] || fail "the unit does not name tolvarin(1)"
  [ "$(unit_value "$root$unit" Type)" = oneshot ] || fail "the unit is not a oneshot"
  case $(unit_value "$root$unit" TimeoutStartSec) in
    "" | 0 | infinity) fail "the unit has no start timeout: a hanging run would hold up the boot" ;;
  esac
  if grep -qF "$root" "$root$unit" || grep -qF "$BUILD_DIR" "$root$unit"; then
    fail "the unit names a staging or build path: $(cat "$root$unit")"
  fi

  check_program_runs "$root" "$program" "$data_dir"
  verify_unit "$root" "$unit" "$man_dir" "$program"
  echo "ok: $unit starts $program in $data_dir; $man_page"
}

check_man() {
  have groff || skip "groff is missing (Debian package groff-base)"
  local page=$SOURCE_DIR/packaging/tolvarin.1
  local warnings
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
  [ -z "$warnings" ] || fail "groff warns: $warnings"

  # Every run error of the README's table is in the manual page with the same
  # message, and the page lists no other; the program holds each message.
  sed -n '/^## Run errors/,/^## [^R]/s/^| \([0-9][0-9]*\) | \([^|]*[^ ]\) |.*/\1 \2/p' "$SOURCE_DIR/README.md" |
    sort >"$work/readme"
  sed -n '/^\.SH DIAGNOSTICS/,/^\.SH [^D]/s/^\.B \([0-9][0-9]*\) \(.*\)$/\1 \2/p' "$page" | sort >"$work/man"
  [ "$(wc -l <"$work/readme")" -ge 10 ] || fail "the README's run error table was not found"
  local diff
  diff=$(diff "$work/readme" "$work/man") || fail "README and manual page list other run errors:"$'\n'"$diff"
  while read -r number message; do
    grep -qaF "$message" "$PROGRAM" || fail "the program has no message '$message' for run error $number"
  done <"$work/readme"

  # As man(1) shows it on an 80-column terminal: no line runs past it (an
  # example is never filled), and man itself has nothing to say.
  groff -man -Tascii -P-c -P-b -P-o -P-u "$page" 2>/dev/null | expand >"$work/man.txt"
  local wide
  wide=$(awk 'length > 80' "$work/man.txt")
  [ -z "$wide" ] || fail "lines wider than 80 columns:"$'\n'"$wide"
  if have man; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
    [ -z "$warnings" ] || fail "man warns: $warnings"
  fi

  # The header names this version and a release date; the synopsis has every
  # form the usage line of --help has.
  local version usage form
  version=$("$PROGRAM" --version | head -n 1)
  grep -qE "^\.TH TOLVARIN 1 \"?[0-9]{4}-[0-9]{2}-[0-9]{2}\"? \"$version\" " "$page" ||
    fail "the page's .TH has no release date of $version: $(grep '^\.TH' "$page")"
  usage=$("$PROGRAM" --help | head -n 1)
  [[ $usage =~ ^Usage:\ tolvarin\ \[(.*)\]$ ]] || fail "no usage line in --help: $usage"
  sed -n '/^SYNOPSIS/,/^[A-Z]/p' "$work/man.txt" >"$work/synopsis"
  grep -qx ' *tolvarin' "$work/synopsis" || fail "the synopsis has no plain stamp run"
  IFS='|' read -ra forms <<<"${BASH_REMATCH[1]}"
  for form in "${forms[@]}" -h /?; do
    form=${form// /}
    grep -qF -- "$form" "$work/synopsis" || fail "the synopsis leaves out $form: $(cat "$work/synopsis")"
  done

  # The texts an operator will meet come out of the page as the program
  # writes them (on a line long enough to take them whole).
  groff -man -Tascii -rLL=300n -P-c -P-b -P-o -P-u "$page" 2>/dev/null >"$work/man-wide.txt"
  grep -qF "$kMissingSetupMessage" "$work/man-wide.txt" || fail "the page misquotes the setup-file message"

  # What the terminal shows once a run has ended is said in the README's
  # words, sentence by sentence (the page unhyphenated, on one long line).
  local screen sentence
  screen=$(flat <"$SOURCE_DIR/README.md" | grep -o 'A stamp run clears the screen.*on a line of its own\.' | head -n 1)
  [ -n "$screen" ] || fail "the README does not say what a stamp run leaves on the screen"
  groff -man -Tascii -rLL=2000n -rHY=0 -P-c -P-b -P-o -P-u "$page" 2>/dev/null | flat >"$work/man-flat.txt"
  while IFS= read -r sentence; do
    grep -qF -- "$sentence" "$work/man-flat.txt" || fail "the page does not say, as the README does: $sentence"
  done < <(sed 's/\([.)]\) \([A-Z(]\)/\1\n\2/g' <<<"$screen")
  grep -qF 'C:\BBS\NODE1\CALLERS.LOG' "$work/man.txt" || fail "the page does not show DOS backslashes"
  echo "ok: manual page"
}

# Where each prefix puts the unit and the data directory, as the README's
# install table says; a directory the build was configured with as an
# absolute path (a package build's) stays where it says.
check_install() {
  local prefix unit data top tops
  for row in "/usr/local|/usr/local/lib/systemd/system|/usr/local/var/lib/tolvarin|usr" \
             "/opt/tolvarin-test|/opt/tolvarin-test/lib/systemd/system|/var/opt/tolvarin-test/lib/tolvarin|opt"; do
    IFS='|' read -r prefix unit data top <<<"$row"
    tops=("$top" var)
    case $UNIT_DIR in /*) unit=$UNIT_DIR tops+=("$(cut -d/ -f2 <<<"$UNIT_DIR")") ;; esac
    case $LOCALSTATEDIR in /*) data=$LOCALSTATEDIR/lib/tolvarin tops+=("$(cut -d/ -f2 <<<"$LOCALSTATEDIR")") ;; esac
    local stage=$work/stage-$top
    DESTDIR=$stage "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix" --strip >"$work/install.log" ||
      fail "cmake --install --prefix $prefix: $(cat "$work/install.log")"
    check_tree "$stage" "$prefix"
    [ -f "$stage$unit/tolvarin.service" ] || fail "prefix $prefix: no unit in $unit"
    [ "$(unit_value "$stage$unit/tolvarin.service" WorkingDirectory)" = "$data" ] ||
      fail "prefix $prefix: the unit does not run in $data"
    [ -d "$stage$data" ] || fail "prefix $prefix: no data directory $data"
    local outside
    outside=$(ls "$stage" | grep -vxF -f <(printf '%s\n' "${tops[@]}") || true)
    [ -z "$outside" ] || fail "prefix $prefix: the install wrote outside its prefix and state directory: $outside"
    if have file && ! file -L "$stage$prefix/bin/tolvarin" | grep -q stripped; then
      fail "prefix $prefix: --strip left the program unstripped"
    fi
  done
  check_readme_sizes "$work/stage-usr/usr/local/bin/tolvarin" "$PROGRAM"
}

# The README's figures for --strip against an installed program and the
# build's own, for a plain optimized build with debugging symbols (the
# one the README's command makes); the package's, when `built` is empty.
check_readme_sizes() {
  local stripped=$1 built=$2 sizes kb mb
  sizes=$(readme_sizes)
  [ -n "$sizes" ] || fail "the README gives no sizes for --strip"
  read -r kb mb <<<"$sizes"
  if [ -n "$built" ] && { [ "$HARDENED" != 1 ] || [ "$BUILD_TYPE" != RelWithDebInfo ]; }; then
    echo "note: a $BUILD_TYPE build with flags of its own; the README's sizes are not compared"
    return
  fi
  local size
  size=$(stat -c %s "$stripped")
  near_figure "$size" "$kb" KB || fail "the stripped program has $size bytes; the README says about $kb KB"
  if [ -n "$built" ]; then
    size=$(stat -c %s "$built")
    near_figure "$size" "$mb" MB || fail "the built program has $size bytes; the README says about $mb MB"
  fi
  echo "ok: the README's sizes, about $kb KB${built:+ and $mb MB}"
}

# The paths the manual page's FILES names are where the installed package
# has them (the current folder's setup file aside).
check_man_files() {
  local root=$1 path count=0
  while read -r path; do
    [ -e "$root$path" ] || fail "the manual page's FILES names $path, which the installed package lacks"
    count=$((count + 1))
  done < <(sed -n '/^\.SH FILES/,/^\.SH [^F]/s/^\.I \(\/[^ ]*\)$/\1/p' "$SOURCE_DIR/packaging/tolvarin.1")
  [ "$count" -ge 2 ] || fail "the manual page's FILES names no absolute path"
  echo "ok: the manual page's FILES"
}

# Stand-ins for deb-systemd-helper, deb-systemd-invoke and systemctl that
# only note their arguments in $work/calls, so that no maintainer script
# touches the host's systemd.
make_stand_ins() {
  local stand_ins=$work/stand-ins
  mkdir -p "$stand_ins"
  for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n[ "$1" != debian-installed ] && [ "$1" != --quiet ]\n' "$tool" "$work/calls" \
      >"$stand_ins/$tool"
    chmod +x "$stand_ins/$tool"
  done
  : >"$work/calls"
}

# The size of the host's dpkg log (none: 0), and what the host's dpkg knows
# of this package.
host_dpkg_log_size() { stat -c %s /var/log/dpkg.log 2>/dev/null || echo 0; }
host_package_state() { dpkg-query -W -f='${Status} ${Version}' tolvarin 2>/dev/null || true; }

# dpkg in the scratch root `root` (made on first use), with the stand-ins
# and the maintainer scripts run outside it; what it says must not be that a
# directory is not empty.
dpkg_in_root() {
  local root=$1 out=$work/dpkg.out
  shift
  if [ ! -d "$root/var/lib/dpkg" ]; then
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    make_stand_ins
  fi
  : >"$work/calls"
  # Its log goes into the scratch root too: the host's dpkg.log stays as it is.
  PATH=$work/stand-ins:$PATH dpkg --root="$root" --log="$root/var/log/dpkg.log" --force-script-chrootless \
    --force-depends "$@" >"$out" 2>&1 ||
    fail "dpkg $*: $(cat "$out")"
  if grep -qi 'not empty' "$out"; then fail "dpkg $* says: $(cat "$out")"; fi
}

# The package's maintainer scripts, as dpkg runs them when it installs,
# removes and purges the package in the scratch root `root`, against the
# stand-ins: the unit is left disabled, its enable state is forgotten on
# purge, and the data directory is made by the installation, kept with the
# setup file on removal and taken away on purge, without a word from dpkg
# about a directory that is not empty. Caller logs kept beside the setup
# file survive the purge.
check_maintainer_scripts() {
  local deb=$1 root=$2
  local data=$root/var/lib/tolvarin
  dpkg_in_root "$root" -i "$deb"
  grep -qx 'deb-systemd-helper update-state tolvarin.service' "$work/calls" || fail "postinst keeps no enable state"
  if grep -q ' enable ' "$work/calls"; then fail "postinst enables the unit: $(cat "$work/calls")"; fi
  [ -d "$data" ] || fail "the installation made no $data"
  [ "$(stat -c %a:%u "$data")" = "755:0" ] || fail "$data is not root's, mode 755: $(stat -c %a:%u "$data")"

  printf '%-50s' CALLERS.LOG >"$data/TOLVARIN.SET"
  dpkg_in_root "$root" -r tolvarin
  [ -f "$data/TOLVARIN.SET" ] || fail "the removal took the setup file"
  dpkg_in_root "$root" -P tolvarin
  if [ -x /usr/bin/deb-systemd-helper ]; then
    grep -qx 'deb-systemd-helper purge tolvarin.service' "$work/calls" || fail "the purge keeps the enable state"
  fi
  [ ! -e "$data" ] || fail "the purge left $data: $(ls -A "$data")"

  dpkg_in_root "$root" -i "$deb"
  printf '%-50s' CALLERS.LOG >"$data/TOLVARIN.SET"
  printf 'caller\r\n' >"$data/CALLERS.LOG"
  dpkg_in_root "$root" -P tolvarin
  [ ! -e "$data/TOLVARIN.SET" ] || fail "the purge left the setup file"
  [ -f "$data/CALLERS.LOG" ] || fail "the purge took a caller log kept beside the setup file"
  rm -r "$data"
  echo "ok: maintainer scripts"
}

# The tracked and untracked files of the source tree as they are, without
# build folders, copied to `dest`.
copy_sources() {
  local dest=$1
  mkdir -p "$dest"
  if git -C "$SOURCE_DIR" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$SOURCE_DIR" && git ls-files -z --cached --others --exclude-standard |
      tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$dest" -xf -
  else
    tar -C "$SOURCE_DIR" --exclude='./build*' --exclude='./obj-*' \
      --exclude="./$(realpath --relative-to="$SOURCE_DIR" "$BUILD_DIR")" -cf - . | tar -C "$dest" -xf -
  fi
}

# hardening-check's five lines for `program`: position-independent, stack
# protector, fortified calls, read-only relocations, immediate binding.
# (Its line on control flow integrity stays "no" wherever the C library's
# start files carry no such mark, as Debian 12's do.)
check_hardened() {
  local program=$1 report line
  report=$(hardening-check --nocfprotection "$program" 2>&1) || fail "hardening-check $program:"$'\n'"$report"
  for line in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
              "Read-only relocations" "Immediate binding"; do
    grep -q "^ $line: yes" <<<"$report" || fail "hardening-check $program:"$'\n'"$report"
  done
  local needed
  needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  grep -qx libc.so.6 <<<"$needed" || fail "$program does not load libc.so.6: $needed"
  # The C++ and GCC run-times are linked in and terminfo entries read by the
  # program: bound at start, those libraries' symbols cost the loader more
  # than the whole run.
  for library in libstdc++.so.6 libgcc_s.so.1 libm.so.6 libtinfo.so.6; do
    ! grep -qx "$library" <<<"$needed" || fail "$program loads $library: $needed"
  done
  echo "ok: $program hardened, dynamic"
}

check_hardening() {
  [ "$HARDENED" = 1 ] || skip "the build has flags of its own (the caller's, a sanitizer's, or static)"
  have hardening-check || skip "hardening-check is missing (Debian package devscripts)"
  check_hardened "$PROGRAM"
}

# A stamp run as root with the unit's capability bounding set, traced to
# see that its system call filter lets every call through. The logs lie in
# folders of another user, closed to everyone else: one there already, one
# to create, one that an earlier run as root created (handed to the folder's
# owner) and one found through the folder's listing.
check_sandbox() {
  [ "$(id -u)" -eq 0 ] || skip "the run as root needs root"
  have setpriv || skip "setpriv is missing (Debian package util-linux)"
  local stage=$work/stage
  DESTDIR=$stage "$CMAKE" --install "$BUILD_DIR" --prefix /usr >"$work/install.log" ||
    fail "cmake --install: $(cat "$work/install.log")"
  local unit cap caps=""
  unit=$stage$(under_prefix /usr "$UNIT_DIR")/tolvarin.service
  for cap in $(unit_value "$unit" CapabilityBoundingSet); do
    cap=${cap#CAP_}
    caps+=",+${cap,,}"
  done

  local bbs=$work/bbs owner=65534
  mkdir -p "$bbs/data" "$bbs/home/n1" "$bbs/home/n2" "$bbs/home/n3" "$bbs/home/n4"
  chmod 755 "$work" "$bbs" "$bbs/data"
  printf 'one\r\n' >"$bbs/home/n1/callers.log"
  printf 'three\r\n' >"$bbs/home/n3/callers.log"
  printf 'four\r\n' >"$bbs/home/n4/Callers.Log"
  chown -R "$owner:$owner" "$bbs/home"
  chmod 600 "$bbs/home/n1/callers.log" "$bbs/home/n4/Callers.Log"
  chmod 700 "$bbs/home" "$bbs"/home/n*
  setpriv --reuid="$owner" --regid="$owner" --clear-groups test -x "$bbs/home" ||
    skip "the user $owner may not reach $work (a temporary folder closed to others)"
  printf '%-50s' 'C:\N1\CALLERS.LOG' 'C:\N2\CALLERS.LOG' 'C:\N3\CALLERS.LOG' 'C:\N4\CALLERS.LOG' >"$bbs/data/TOLVARIN.SET"

  local run=(setpriv --inh-caps=-all --bounding-set="-all$caps") trace=$work/sandbox.trace
  if have strace && strace -f -qq -o /dev/null true 2>/dev/null; then
    run+=(strace -f -qq -o "$trace")
  else
    echo "note: strace is missing or may not trace here; the system call filter is not checked"
  fi
  local status=0
  (cd "$bbs/data" && TOLVARIN_DRIVES=C=$bbs/home "${run[@]}" "$PROGRAM" </dev/null >"$work/sandbox.out" 2>&1) ||
    status=$?
  [ "$status" -eq 0 ] || fail "with the capabilities${caps//,/ } the run ended with $status: $(cat "$work/sandbox.out")"
  local log size
  for log in n1/callers.log:5 n2/CALLERS.LOG:0 n3/callers.log:7 n4/Callers.Log:6; do
    size=${log#*:}
    log=$bbs/home/${log%:*}
    [ "$(stat -c %s "$log")" -eq $((size + 128)) ] || fail "$log holds no stamp"
    [ "$(stat -c %u:%g "$log")" = "$owner:$owner" ] || fail "$log does not belong to the folder's owner"
  done
  echo "ok: the capabilities${caps//,/ }"

  [ -f "$trace" ] || return 0
  have systemd-analyze || skip "systemd-analyze is missing; the system call filter is not checked"
  local filter allowed denied used
  filter=$(grep -E '^SystemCallFilter=' "$unit" | cut -d= -f2-)
  allowed=$(syscalls_of $(printf '%s\n' "$filter" | grep -v '^~') | sort -u)
  denied=$(syscalls_of $(printf '%s\n' "$filter" | sed -n 's/^~//p') | sort -u)
  used=$(sed -n 's/^[0-9]*  *\([a-z0-9_]*\)(.*/\1/p' "$trace" | sort -u)
  [ -n "$used" ] || fail "no system calls in the trace"
  local refused
  refused=$(comm -23 <(printf '%s\n' "$used") <(comm -23 <(printf '%s\n' "$allowed") <(printf '%s\n' "$denied")))
  [ -z "$refused" ] || fail "the unit's SystemCallFilter refuses calls the run makes: $refused"
  echo "ok: $(wc -l <<<"$used") system calls, all in SystemCallFilter"
}

# The README's command that runs --check as the boot unit runs the program,
# as the README and as the manual page show it (the page as man(1) renders
# it, for a copy taken from the terminal).
readme_unit_check() {
  awk '/^    systemctl cat tolvarin\.service \|$/ { on = 1 } on && /^$/ { exit } on { print substr($0, 5) }' \
    "$SOURCE_DIR/README.md"
}
man_unit_check() {
  groff -man -Tutf8 -P-c -P-b -P-o -P-u "$SOURCE_DIR/packaging/tolvarin.1" 2>/dev/null |
    awk '/^ *systemctl cat tolvarin\.service \|$/ { on = 1; match($0, /^ */); cut = RLENGTH }
         on && /^$/ { exit }
         on { print substr($0, cut + 1) }'
}

# Stand-ins for systemctl and systemd-run, in `dir`. The systemctl one
# answers `cat tolvarin.service` with `unit` and a drop-in, in systemctl's
# layout: as systemd-analyze cat-config prints them from a scratch root
# (systemd's own printer, which systemctl cat uses too), or, where it
# cannot, as that layout is. The systemd-run one writes its arguments to `dir`/args, one a
# line, and runs the program (the staged one, below `stage`) with what of
# the unit's sandbox a process can give itself: the working directory, the
# environment, the capability bounding set and no new privileges.
make_unit_stand_ins() {
  local dir=$1 unit=$2 drop_in=$3 stage=$4
  mkdir -p "$dir/root/usr/lib/systemd/system" "$dir/root/etc/systemd/system/tolvarin.service.d"
  cp "$unit" "$dir/root/usr/lib/systemd/system/tolvarin.service"
  cp "$drop_in" "$dir/root/etc/systemd/system/tolvarin.service.d/override.conf"
  local cat="systemd-analyze cat-config --root='$dir/root' systemd/system/tolvarin.service"
  if ! have systemd-analyze || ! eval "$cat" 2>/dev/null | grep -q '^# .*/override\.conf$'; then
    echo "note: systemd-analyze cat-config cannot print the unit here; its layout is written out instead"
    cat="printf '# %s\\n' /lib/systemd/system/tolvarin.service; cat '$unit'
printf '\\n# %s\\n' /etc/systemd/system/tolvarin.service.d/override.conf; cat '$drop_in'"
  fi
  cat >"$dir/systemctl" <<EOF
#!/bin/sh
[ "\$*" = "cat tolvarin.service" ] || { echo "systemctl \$*: not the stand-in's" >&2; exit 1; }
$cat
EOF
  cat >"$dir/systemd-run" <<EOF
#!/bin/bash
printf '%s\n' "\$@" >'$dir/args'
[ "\$1 \$2 \$3 \$4" = "--wait --pipe --collect --quiet" ] || { echo "systemd-run \$*: unexpected options" >&2; exit 1; }
shift 4
dir=/ caps=-all env=() run=()
while [ "\$#" -gt 0 ]; do
  case \$1 in
    --property=WorkingDirectory=*) dir=\${1#*=*=} ;;
    --property=Environment=*) value=\${1#*=*=} value=\${value#\\"} env+=("\${value%\\"}") ;;
    --property=CapabilityBoundingSet=*)
      for cap in \${1#*=*=}; do cap=\${cap#CAP_} caps+=",+\${cap,,}"; done ;;
    --property=NoNewPrivileges=yes) run+=(--no-new-privs) ;;
    --property=*) ;;
    -*) echo "systemd-run: \$1 is no property" >&2; exit 1 ;;
    *) break ;;
  esac
  shift
done
program=\$1
shift
cd "\$dir" && exec env "\${env[@]}" setpriv --inh-caps=-all --bounding-set="\$caps" "\${run[@]}" '$stage'"\$program" "\$@"
EOF
  chmod +x "$dir/systemctl" "$dir/systemd-run"
}

# The README's command for --check under the unit, which the manual page
# shows as well: the unit's [Service] settings reach systemd-run as they
# stand in the installed unit and an operator's drop-in (written as loosely
# as systemd allows), but those that say how the unit starts and ends and
# where its output goes; the drop-in's [Unit] settings stay out. Run as
# root with the unit's capabilities, --check's first line is the one the
# README gives, and the command ends with --check's status.
check_unit_check() {
  [ "$(id -u)" -eq 0 ] || skip "the run as the unit runs needs root"
  have setpriv || skip "setpriv is missing (Debian package util-linux)"
  have groff || skip "groff is missing (Debian package groff-base)"
  local command
  command=$(readme_unit_check)
  [ "$(wc -l <<<"$command")" -ge 5 ] || fail "the README shows no command for --check under the unit"
  [ "$(man_unit_check)" = "$command" ] ||
    fail "the manual page's command is not the README's:"$'\n'"$(diff <(man_unit_check) <(printf '%s\n' "$command"))"
  local first
  first=$(flat <"$SOURCE_DIR/README.md" | sed -n 's/.*Under the unit as shipped its first line is `\([^`]*\)`.*/\1/p')
  [ -n "$first" ] || fail "the README does not say what --check's first line is under the unit"

  local stage=$work/unit-stage
  DESTDIR=$stage "$CMAKE" --install "$BUILD_DIR" --prefix /usr >"$work/install.log" ||
    fail "cmake --install: $(cat "$work/install.log")"
  local unit
  unit=$stage$(under_prefix /usr "$UNIT_DIR")/tolvarin.service
  local bbs=$work/unit-bbs
  mkdir -p "$bbs/c/NODE1" "$bbs/f"
  chmod 755 "$work" "$bbs"
  printf 'caller\r\n' >"$bbs/c/NODE1/CALLERS.LOG"
  cat >"$work/override.conf" <<EOF
[Unit]
After=remote-fs.target

[Service]
  WorkingDirectory = $bbs
Environment="TOLVARIN_DRIVES=C=$bbs/c; F=$bbs/f"
ReadWritePaths=/home/bbs \\
  /srv/bbs
ExecStartPre=/bin/true
StandardOutput=journal+console
EOF
  make_unit_stand_ins "$work/unit-stand-ins" "$unit" "$work/override.conf" "$stage"
  local expected
  expected=$(
    sed -n '/^\[Service\]/,/^\[/p' "$unit" | grep -E '^[A-Za-z]+=' |
      grep -vE '^(Type|RemainAfterExit|ExecStart|StandardInput|StandardOutput|StandardError)=' | sed 's/^/--property=/'
    printf '%s\n' "--property=WorkingDirectory=$bbs" "--property=Environment=\"TOLVARIN_DRIVES=C=$bbs/c; F=$bbs/f\"" \
      "--property=ReadWritePaths=/home/bbs  /srv/bbs" /usr/bin/tolvarin --check
  )
  grep -q '^--property=CapabilityBoundingSet=' <<<"$expected" || fail "the unit has no CapabilityBoundingSet="

  # The command as an operator's shell runs it, with each awk at hand: the
  # logs as they are, then a log to create and a folder that is missing,
  # then a read-only log of root's, which root may write only with a
  # capability the unit does not keep.
  local awk ran=0 status before row records want
  printf 'read-only\r\n' >"$bbs/c/RO.LOG"
  chmod 0444 "$bbs/c/RO.LOG"
  before=$(cat "$bbs/c/NODE1/CALLERS.LOG" "$bbs/c/RO.LOG")
  for awk in mawk gawk original-awk; do
    have "$awk" || continue
    ln -sf "$(command -v "$awk")" "$work/unit-stand-ins/awk"
    for row in 'C:\NODE1\CALLERS.LOG|0' 'C:\NODE1\CALLERS.LOG F:\NEW.LOG C:\NODE2\CALLERS.LOG|76' \
               'C:\NODE1\CALLERS.LOG C:\RO.LOG|75'; do
      records=${row%|*} want=${row#*|}
      # shellcheck disable=SC2086 # the records are words
      printf '%-50s' $records >"$bbs/TOLVARIN.SET"
      status=0
      (cd / && PATH=$work/unit-stand-ins:$PATH sh -c "$command" >"$work/unit.out" 2>&1) || status=$?
      [ "$status" -eq "$want" ] || fail "with $awk the command ended with $status, not $want: $(cat "$work/unit.out")"
      [ "$(cat "$work/unit-stand-ins/args")" = "--wait"$'\n'"--pipe"$'\n'"--collect"$'\n'"--quiet"$'\n'"$expected" ] ||
        fail "with $awk systemd-run was given:"$'\n'"$(diff <(tail -n +5 "$work/unit-stand-ins/args") <(printf '%s\n' "$expected"))"
      [ "$(head -n 1 "$work/unit.out")" = "$first" ] ||
        fail "with $awk the first line is not the README's: $(cat "$work/unit.out")"
    done
    ran=$((ran + 1))
  done
  [ "$ran" -gt 0 ] || skip "no awk to run the command with"
  [ "$(cat "$bbs/c/NODE1/CALLERS.LOG" "$bbs/c/RO.LOG")" = "$before" ] || fail "--check under the unit changed a log"
  [ ! -e "$bbs/f/NEW.LOG" ] || fail "--check under the unit created a log"

  # The last setup file as the README warns: by hand, with all of root's
  # capabilities, --check says 0; the unit's own stamp run ends with the
  # 75 the command foretold, at node 2.
  status=0
  (cd "$bbs" && TOLVARIN_DRIVES="C=$bbs/c; F=$bbs/f" "$PROGRAM" --check >"$work/unit.out" 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "by hand, --check ended with $status, not 0: $(cat "$work/unit.out")"
  local args=()
  mapfile -t args <"$work/unit-stand-ins/args"
  status=0
  "$work/unit-stand-ins/systemd-run" "${args[@]:0:${#args[@]}-1}" </dev/null >"$work/unit.out" 2>&1 || status=$?
  [ "$status" -eq 75 ] || fail "the stamp run under the unit ended with $status, not 75: $(cat "$work/unit.out")"
  grep -q '^tolvarin: node 2: ' "$work/unit.out" || fail "the stamp run under the unit did not fail at node 2: $(cat "$work/unit.out")"
  echo "ok: the README's and the manual page's command for --check under the unit, with $ran awk"
}

# The README's first command's last step, on the sample BBS: every log gets
# its stamp, in a scratch copy; the sample itself stays as it was.
check_sample() {
  have setsid || skip "setsid is missing"
  local before
  before=$(cd "$SOURCE_DIR/examples" && find . -type f -exec md5sum {} + | sort)
  "$SOURCE_DIR/examples/stamp-sample.sh" "$(dirname "$PROGRAM")" >"$work/sample.out" 2>&1 ||
    fail "the sample run failed: $(cat "$work/sample.out")"
  [ "$(grep -c '^[0-9-]* ([0-9:]*) SYSTEM REBOOT AT' "$work/sample.out")" -eq 6 ] ||
    fail "the sample run did not show three stamps and three stamped logs: $(cat "$work/sample.out")"
  [ "$(cd "$SOURCE_DIR/examples" && find . -type f -exec md5sum {} + | sort)" = "$before" ] ||
    fail "the sample run changed the tree"
  echo "ok: sample"
}

check_deb() {
  have dpkg-buildpackage || skip "dpkg-buildpackage is missing (Debian package dpkg-dev)"
  [ -z "${TOLVARIN_PACKAGE_BUILD:-}" ] || skip "this is the package build itself"
  local unmet
  unmet=$(cd "$SOURCE_DIR" && dpkg-checkbuilddeps -P nocheck 2>&1) || skip "$unmet"
  # The build writes into the tree and beside it: a copy takes it. The
  # source package too, for lintian; without a terminal, as on a build
  # machine.
  local src=$work/src/tolvarin log=$work/dpkg-buildpackage.log
  copy_sources "$src"
  local detach=()
  have setsid && detach=(setsid -w)
  (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" DEB_BUILD_PROFILES=nocheck \
    "${detach[@]}" dpkg-buildpackage -us -uc </dev/null) >"$log" 2>&1 ||
    fail "dpkg-buildpackage:"$'\n'"$(tail -n 40 "$log")"
  local debs=("$work"/src/tolvarin_*.deb)
  [[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "dpkg-buildpackage made no single .deb: $(ls "$work/src")"
  local deb=${debs[0]}
  [ "$(dpkg-deb -f "$deb" Package)" = tolvarin ] || fail "the package is not named tolvarin"
  [ "$(dpkg-deb -f "$deb" Version)" = "$("$PROGRAM" --version | sed -n '1s/^tolvarin //p')" ] ||
    fail "debian/changelog's version $(dpkg-deb -f "$deb" Version) is not the program's"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libc6; do
    grep -q "\b$library\b" <<<"$depends" || fail "the package does not depend on $library: $depends"
  done

  # Lintian at every level, pedantic and experimental included, on the
  # binary and the source package: nothing but what debian/ overrides (one
  # tag, with its reason).
  if have lintian; then
    local tags
    tags=$(lintian -EvIL +pedantic --info "$work"/src/tolvarin_*.changes 2>&1 | grep -E '^[A-Z]: ' | grep -v '^N: ' ||
      true)
    [ -z "$tags" ] || fail "lintian:"$'\n'"$tags"
    echo "ok: lintian -EvIL +pedantic, binary and source"
  else
    echo "note: lintian is missing; the package is not checked with it"
  fi

  local root=$work/root
  dpkg-deb -x "$deb" "$root"
  if have hardening-check; then
    check_hardened "$root/usr/bin/tolvarin"
  else
    echo "note: hardening-check is missing (Debian package devscripts)"
  fi
  # The data directory is the installation's, so the installed tree is
  # checked as dpkg leaves it.
  if [ "$(id -u)" -eq 0 ]; then
    local installed=$work/installed host_log_before host_state_before
    host_log_before=$(host_dpkg_log_size)
    host_state_before=$(host_package_state)
    check_maintainer_scripts "$deb" "$installed"
    dpkg_in_root "$installed" -i "$deb"
    root=$installed
    # dpkg wrote its log and its state in the scratch root alone. The host's
    # log may still grow by what its own package manager did meanwhile, but
    # never by a line about this package.
    local host_log_after
    host_log_after=$(host_dpkg_log_size)
    if [ "$host_log_after" != "$host_log_before" ]; then
      if tail -c +"$((host_log_before + 1))" /var/log/dpkg.log | grep -q ' tolvarin[:_ ]'; then
        fail "the host's /var/log/dpkg.log grew from $host_log_before to $host_log_after bytes, about tolvarin"
      fi
      echo "note: the host's dpkg.log grew by $((host_log_after - host_log_before)) bytes of other packages meanwhile"
    fi
    [ "$(host_package_state)" = "$host_state_before" ] ||
      fail "the host's dpkg state of tolvarin went from '$host_state_before' to '$(host_package_state)'"
    grep -q ' install tolvarin' "$installed/var/log/dpkg.log" || fail "the scratch root's dpkg.log holds no install"
    echo "ok: the host's dpkg log and state are as they were"
  else
    echo "note: not root; the maintainer scripts are not run by dpkg"
    mkdir -p "$root/var/lib/tolvarin"
  fi
  local unit_dir
  for unit_dir in /lib/systemd/system /usr/lib/systemd/system; do
    [ -f "$root$unit_dir/tolvarin.service" ] && break
  done
  check_tree "$root" /usr "$unit_dir"
  [ "$(unit_value "$root$unit_dir/tolvarin.service" WorkingDirectory)" = /var/lib/tolvarin ] ||
    fail "the packaged unit does not run in /var/lib/tolvarin"
  check_man_files "$root"
  check_readme_sizes "$root/usr/bin/tolvarin" ""
}

case ${1:-} in
  man) check_man ;;
  install) check_install ;;
  deb) check_deb ;;
  hardening) check_hardening ;;
  sample) check_sample ;;
  sandbox) check_sandbox ;;
  unit-check) check_unit_check ;;
  *) fail "usage: $0 man|install|deb|hardening|sample|sandbox|unit-check" ;;
esac
