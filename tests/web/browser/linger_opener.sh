#!/bin/sh
# A desktop opener that opens nothing and lingers, so that its command line (which holds the
# address it was given) stays visible in /proc to every local user while a test looks.
echo $$ > "$VNTUI_OPENER_PID"
exec sleep 120
