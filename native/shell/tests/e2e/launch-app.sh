#!/usr/bin/env bash
# Started by WebKitWebDriver as the browser binary. Takes two leading test
# arguments, then runs the application with the rest and records its exit
# status:
#   --vx-data-dir=DIR      becomes VEXALUNE_DATA_DIR
#   --vx-xdg-data-home=DIR becomes XDG_DATA_HOME, with VEXALUNE_DATA_DIR unset
#   --vx-status-file=FILE  receives the exit status (and FILE.pid the
#                          application's process id while it runs)
#   --vx-env=NAME=VALUE    sets one environment variable for the application
#   --vx-unset-env=NAME    removes one variable from the application's environment
#   --vx-start-file=FILE   receives the clock (ms since the epoch) just
#                          before the application is started
#   --vx-stderr=FILE       receives the application's standard error
set -u
status_file=""
start_file=""
args=()
for a in "$@"; do
  case "$a" in
    --vx-data-dir=*) export VEXALUNE_DATA_DIR="${a#--vx-data-dir=}" ;;
    --vx-xdg-data-home=*) unset VEXALUNE_DATA_DIR; export XDG_DATA_HOME="${a#--vx-xdg-data-home=}" ;;
    --vx-status-file=*) status_file="${a#--vx-status-file=}" ;;
    --vx-env=*) export "${a#--vx-env=}" ;;
    --vx-unset-env=*) unset "${a#--vx-unset-env=}" ;;
    --vx-start-file=*) start_file="${a#--vx-start-file=}" ;;
    --vx-stderr=*) exec 2>>"${a#--vx-stderr=}" ;;
    *) args+=("$a") ;;
  esac
done
if [ -n "$start_file" ]; then
  now=$(date +%s%N)
  echo "${now:0:13}.${now:13:3}" > "$start_file"
fi
"${VEXALUNE_BINARY:?}" "${args[@]}" <&0 &
app=$!
if [ -n "$status_file" ]; then echo "$app" > "$status_file.pid"; fi
wait "$app"
status=$?
if [ -n "$status_file" ]; then echo "$status" > "$status_file"; fi
exit "$status"
