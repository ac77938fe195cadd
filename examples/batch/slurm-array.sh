#!/usr/bin/env bash
# The study as a Slurm job array: one task per sound file listed in
# FILELIST (one path a line), each writing results/<name>.h5.
#
#   sbatch --array=1-$(wc -l < files.txt) examples/batch/slurm-array.sh files.txt
#
# Every task gets --cpus-per-task cores and runs orvo with that many
# threads; OpenMP also keeps to the CPUs Slurm binds the task to.
#SBATCH --job-name=orvo-study
#SBATCH --cpus-per-task=2
#SBATCH --mem=2G
#SBATCH --time=00:30:00
#SBATCH --output=logs/orvo-study-%A_%a.out
set -euo pipefail
list="${1:?usage: sbatch --array=1-N slurm-array.sh FILELIST}"
in="$(sed -n "${SLURM_ARRAY_TASK_ID}p" "$list")"
[ -n "$in" ] || { echo "no line ${SLURM_ARRAY_TASK_ID} in $list" >&2; exit 2; }
name="$(basename "${in%.*}")"
mkdir -p results
export OMP_NUM_THREADS="${SLURM_CPUS_PER_TASK:-1}"
exec "${ORVO:-build/orvo}" --set in="$in" --set out="results/$name.h5" "${SLURM_SUBMIT_DIR:-.}/examples/batch/study.orvo"
