#!/usr/bin/python3
"""Times datelens-dump and libical (datelens-dump --libical-only) as whole
processes, start to exit, alternating, and prints the best of N runs of each
with their ratio (wall time and CPU time of the process).

    whole_process.py DUMP FILE [--runs N] [dump options, e.g. --from/--to]
"""
import os
import resource
import subprocess
import sys
import time


def run(cmd):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def main():
    dump, path = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    runs = 5
    if rest[:1] == ["--runs"]:
        runs, rest = int(rest[1]), rest[2:]
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(run([dump, "--repeat", "1", "--no-libical"] + rest + [path]))
        theirs.append(run([dump, "--libical-only"] + rest + [path]))
    mb = os.path.getsize(path) / 1e6
    ow, oc = min(w for w, _ in ours), min(c for _, c in ours)
    tw, tc = min(w for w, _ in theirs), min(c for _, c in theirs)
    print("whole process, best of %d: ours %.3f s (%.0f MB/s), CPU %.3f s (%.0f MB/s); "
          "libical %.3f s, CPU %.3f s; libical/ours %.1fx (CPU %.1fx)"
          % (runs, ow, mb / ow, oc, mb / oc, tw, tc, tw / ow, tc / oc))


if __name__ == "__main__":
    main()
