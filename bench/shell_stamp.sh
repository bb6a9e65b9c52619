#!/bin/sh
# The stamp as a shell loop would append it: the same two lines, added to
# each log named on the command line with >>.
line=$(date '+%m-%d-%y (%H:%M) SYSTEM REBOOT AT %H:%M:%S')
stars='**************************************************************'
for log in "$@"; do
  printf '%-62s\r\n%s\r\n' "$line" "$stars" >> "$log"
done
