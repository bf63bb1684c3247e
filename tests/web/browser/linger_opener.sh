#!/bin/sh
# A desktop opener that opens nothing and lingers, so that its command line (which holds the
# address it was given) stays visible in /proc to every local user while a test looks.
echo $$ > "$VNTUI_OPENER_PID"
sleep 120 &
trap 'kill $! 2>/dev/null; exit 0' TERM
wait
