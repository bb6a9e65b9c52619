#!/usr/bin/env bash
# The layers of src/ as src/CMakeLists.txt links them: a file in src/X may
# include a header of its own folder or of a layer its library links itself
# (not one it reaches only through another layer's public link), no layer
# links, directly or not, a layer that links it back, and nothing above the
# host includes a POSIX header or uses a POSIX size or offset type.
# Usage: layers_test.sh SOURCE_DIR
set -euo pipefail
src="$1/src"

# "target: linked targets", one line per target_link_libraries call.
links=$(tr '\n' ' ' <"$src/CMakeLists.txt" | grep -o 'target_link_libraries([^)]*)' |
        sed -e 's/target_link_libraries(//' -e 's/)//' -e 's/\<PUBLIC\>\|\<PRIVATE\>\|\<INTERFACE\>//g' |
        awk '{ printf "%s:", $1; for (i = 2; i <= NF; i++) printf " %s", $i; print "" }')
declare -A linked
while IFS=: read -r target deps; do
  linked[$target]="${linked[$target]:-}$deps "
done <<<"$links"

# The library a source file belongs to: its folder's, or the program's.
target_of() {
  case "$1" in
    */*) echo "tolvarin_${1%%/*}" ;;
    *) echo tolvarin ;;
  esac
}

failed=0
# No circle: a layer never reaches itself through its links.
reaches() {  # reaches FROM TO SEEN...
  local from=$1 to=$2 dep
  for dep in ${linked[$from]:-}; do
    [ "$dep" = "$to" ] && return 0
    case " ${*:3} " in *" $dep "*) continue ;; esac
    reaches "$dep" "$to" "${@:3}" "$from" && return 0
  done
  return 1
}
for target in "${!linked[@]}"; do
  if reaches "$target" "$target"; then
    echo "$target reaches itself through its links: ${linked[$target]}"
    failed=1
  fi
done

# Every include of a layer's header is of a layer the includer links.
cd "$src"
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -n 's/.*#include "\([^"]*\)".*/\1/p' <<<"${line#*:}")
  case "$header" in */*) ;; *) continue ;; esac
  layer=${header%%/*}
  [ -d "$layer" ] || continue
  from=$(target_of "$file")
  [ "$from" = "tolvarin_$layer" ] && continue
  case " ${linked[$from]:-} " in
    *" tolvarin_$layer "*) ;;
    *) echo "$file includes $header but $from does not link tolvarin_$layer"; failed=1 ;;
  esac
done < <(grep -rn --include='*.cc' --include='*.h' '^#include "' . | sed 's|^\./||; s|:[0-9]*:|:|')

# Above the host, files speak the seams' own words: no POSIX header, no
# POSIX type for sizes and offsets.
while IFS= read -r line; do
  echo "above the host, POSIX: $line"
  failed=1
done < <(grep -rnE '^#include <(cerrno|csignal|(errno|fcntl|unistd|signal|sys/[a-z_]+)\.h)>|\<(ssize_t|off_t)\>' \
           --include='*.cc' --include='*.h' dos nodes stamp console setup text main.cc command_line.cc command_line.h | sed 's|^\./||')

if [ "$failed" = 0 ]; then
  echo "every include is of the layer's own folder or of a layer it links; no POSIX above the host"
fi
exit "$failed"
