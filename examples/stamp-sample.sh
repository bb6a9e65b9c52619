#!/bin/sh
# Runs the main job on the sample BBS in examples/bbs: three nodes, their
# setup file and caller logs (NODE2's ends in a DOS end-of-file mark, node3
# is named in lower case on disk). A scratch copy is stamped, so the tree
# stays as it is; the dry run, the run's own lines and the stamped logs are
# shown. Usage: examples/stamp-sample.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=$(cd "${1:-build}" && pwd)/tolvarin
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$here/bbs/." "$scratch"
cd "$scratch"

echo "== tolvarin --check"
"$program" --check
echo
echo "== tolvarin (as at boot: no terminal)"
# setsid: no controlling terminal, as under systemd or cron.
setsid -w "$program" </dev/null >run.txt
tr -d '\r' <run.txt
for log in NODE1/CALLERS.LOG NODE2/CALLERS.LOG node3/callers.log; do
  echo
  echo "== $log (line ends shown as ^M, the end-of-file mark as ^Z)"
  cat -v "$log"
done
