#!/bin/sh
# Submits a folder of scans to Slurm: one array task per scan, each making that scan's mesh and
# picture with batch.mk (beside this script), then one job that lists the failures once every task
# has ended. Run it on the login node from a folder every node sees, as the scans and OUT must be:
#
#   sh batch-slurm.sh SCANS OUT [SBATCH OPTION]...
#
# It writes the scans' names to OUT/scans.txt, makes OUT/logs/ (sbatch opens each task's log there
# before the task runs, and does not make the folder), and splits the list into arrays of at most
# MaxArraySize - 1 tasks, the largest index the cluster takes. The SBATCH OPTIONs (--partition,
# --account, --mem...) go to every job; MAX_RUNNING (default 200) caps the tasks running at once
# in each array; TOMO2MESH, MESHVIEW and PICTURE_OPTIONS reach batch.mk through the environment.
# Submitted again, a task whose picture is there and newer than its scan ends at once: only the
# failures and the new scans are made.
set -eu
if [ $# -lt 2 ]; then
  echo "usage: sh batch-slurm.sh SCANS OUT [SBATCH OPTION]..." >&2
  exit 2
fi
SCANS=$1
OUT=$2
shift 2
BATCH_MK=$(cd "$(dirname "$0")" && pwd)/batch.mk
export SCANS OUT BATCH_MK

mkdir -p "$OUT/logs"
make --no-print-directory -f "$BATCH_MK" list >"$OUT/.scans.txt.part"
mv -f "$OUT/.scans.txt.part" "$OUT/scans.txt"
total=$(wc -l <"$OUT/scans.txt")
if [ "$total" -eq 0 ]; then
  echo "batch-slurm.sh: no scans in $SCANS" >&2
  exit 1
fi
limit=$(scontrol show config | sed -n 's/^MaxArraySize *= *//p')
case $limit in
  "" | *[!0-9]* | 0 | 1)
    echo "batch-slurm.sh: scontrol show config gives no MaxArraySize above 1 (\"$limit\"): is Slurm reachable from here?" >&2
    exit 1
    ;;
esac
per_array=$((limit - 1))

jobs=
first=1
while [ "$first" -le "$total" ]; do
  count=$((total - first + 1))
  [ "$count" -le "$per_array" ] || count=$per_array
  # Task i of the array makes line FIRST + i - 1 of the list.
  job=$(sbatch --parsable --job-name=meshview --cpus-per-task=1 --mem=2G --time=00:10:00 \
    --array=1-"$count"%"${MAX_RUNNING:-200}" --output="$OUT/logs/slurm-%A_%a.log" --export=ALL,FIRST="$first" "$@" \
    --wrap='name=$(sed -n "$((FIRST + SLURM_ARRAY_TASK_ID - 1))p" "$OUT/scans.txt") && exec make --no-print-directory -f "$BATCH_MK" "$OUT/$name.png"')
  job=${job%%;*}
  echo "scans $first to $((first + count - 1)) of $total: array job $job"
  jobs=$jobs:$job
  first=$((first + count))
done
job=$(sbatch --parsable --job-name=meshview-summary --mem=100M --time=00:05:00 --dependency=afterany"$jobs" \
  --output="$OUT/logs/summary.log" "$@" --wrap='exec make --no-print-directory -f "$BATCH_MK" summary')
echo "the failures, once every task has ended: $OUT/failures.txt (job ${job%%;*}, its output in $OUT/logs/summary.log)"
