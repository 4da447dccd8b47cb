#!/bin/sh
# status.sh JOBID: what Snakemake asks of a job it submitted: running, success or failed.
# The accounting database knows jobs long ended; without one (sacct: accounting storage is
# disabled) the controller knows them for MinJobAge (300 s) after they end.
id=${1%%;*}
state=$(sacct --noheader --parsable2 --allocations --jobs="$id" --format=State 2>/dev/null | head -n 1)
if [ -z "$state" ]; then
  answer=$(scontrol show job --oneliner "$id" 2>&1)
  case "$answer" in
    *JobState=*) state=$(printf '%s\n' "$answer" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p') ;;
    *"Invalid job id"*) state=GONE ;;
  esac
fi
case "$state" in
  COMPLETED) echo success ;;
  # No answer from the controller: ask again at the next round.
  "" | PENDING | CONFIGURING | RUNNING | COMPLETING | RESIZING | REQUEUED | REQUEUE_FED | REQUEUE_HOLD | SUSPENDED | STAGE_OUT | SIGNALING) echo running ;;
  *) echo failed ;;
esac
