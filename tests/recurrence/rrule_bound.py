#!/usr/bin/python3
"""Generated rules against the bound on the expansion's work.

Rules from the year 1 to 2099, of every frequency, with every BY part alone
and in random combinations, BYSETPOS, COUNT up to ten million, UNTIL or
neither, each expanded for a range some way after DTSTART, as the import does
(the walk begins near the range; periods before it are counted). For each:
  (a) the starts in the range are those of a plain walk from DTSTART, wherever
      that walk is affordable (two million starts at the most);
  (b) the steps the expansion took (its own count, ExpandedStarts::steps) stay
      under the bound RuleExpansion.cpp states: counting at most COUNTING
      steps, and the walk a few steps for each period of the grid that meets
      the range and each start found, so that neither COUNT nor the distance
      from DTSTART to the range adds to it; and no rule is given up for its
      work (over budget).

Usage: rrule_bound.py <path to rrule_oracle> [--cases N] [--seed S]
Exit status 0 when every case holds, 1 otherwise.
"""

import argparse
import datetime as dt
import random
import subprocess
import sys

FREQS = ["YEARLY", "MONTHLY", "WEEKLY", "DAILY", "HOURLY", "MINUTELY"]
PARTS = ["BYMONTH", "BYWEEKNO", "BYYEARDAY", "BYMONTHDAY", "BYDAY", "BYHOUR", "BYMINUTE",
         "BYSECOND", "BYSETPOS"]
DAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
# Seconds of one period of each frequency at the least, and the range's span.
PERIOD = {"YEARLY": 365 * 86400, "MONTHLY": 28 * 86400, "WEEKLY": 7 * 86400, "DAILY": 86400,
          "HOURLY": 3600, "MINUTELY": 60}
SPAN_DAYS = {"YEARLY": 40 * 365, "MONTHLY": 8 * 365, "WEEKLY": 3 * 365, "DAILY": 365,
             "HOURLY": 40, "MINUTELY": 3}

# RuleExpansion.cpp: counting takes at most two repeats of the calendar and the
# grid (months with their kept days and runs, weeks, years), the phase table,
# and the month-by-month count of the days between DTSTART and the range
# where no repeat fits in them (2,099 years of months, each with up to 16 runs
# and its kept days), for the skip and for the first period.
MONTHS_COUNTED = 2099 * 12
COUNTING = 2 * 4800 * 18 + 2 * 20871 + 65536 + 1440 + MONTHS_COUNTED * 18
# The walk: steps per period of the grid that meets the range (the period,
# its days and the search within a day), per start found, and the periods in
# a row without a start before a walk is given up.
STEPS_PER_START = 8
IDLE = 40000


def some(values, rng, most=None):
    k = rng.randint(1, most or len(values))
    return sorted(rng.sample(values, k), key=values.index)


def part_value(part, freq, rng):
    if part == "BYMONTH":
        return ",".join(map(str, some(list(range(1, 13)), rng))) if rng.random() < 0.8 else \
            ",".join(map(str, range(1, 13)))
    if part == "BYWEEKNO":
        return ",".join(map(str, some([1, 2, 10, 26, 52, 53, -1, -2, -53], rng, 3)))
    if part == "BYYEARDAY":
        return ",".join(map(str, some([1, 2, 59, 60, 100, 200, 365, 366, -1, -100, -366], rng, 4)))
    if part == "BYMONTHDAY":
        if rng.random() < 0.3:
            return ",".join(map(str, range(1, 32)))
        return ",".join(map(str, some([1, 2, 13, 15, 28, 29, 30, 31, -1, -2, -31], rng, 4)))
    if part == "BYDAY":
        if rng.random() < 0.3:
            return ",".join(DAYS)
        days = some(DAYS, rng, 4)
        if freq in ("MONTHLY", "YEARLY") and rng.random() < 0.5:
            most = 5 if freq == "MONTHLY" else 53
            return ",".join(f"{rng.choice([1, -1]) * rng.randint(1, most)}{d}" for d in days)
        return ",".join(days)
    if part == "BYHOUR":
        return ",".join(map(str, range(24))) if rng.random() < 0.3 else \
            ",".join(map(str, some(list(range(24)), rng, 5)))
    if part == "BYMINUTE":
        return ",".join(map(str, range(60))) if rng.random() < 0.2 else \
            ",".join(map(str, some(list(range(60)), rng, 5)))
    if part == "BYSECOND":
        return ",".join(map(str, some([0, 1, 15, 30, 45, 59], rng, 3)))
    return ",".join(map(str, some([1, 2, 3, -1, -2, 5, 7, -7, 53, 366, -366], rng, 3)))


def fmt(t):
    return f"{t.year:04d}{t:%m%dT%H%M%S}"


def random_time(rng, lo_year, hi_year):
    y = rng.randint(lo_year, hi_year)
    return dt.datetime(y, rng.randint(1, 12), rng.randint(1, 28), rng.randint(0, 23),
                       rng.choice([0, 0, 30, rng.randint(0, 59)]), rng.choice([0, 0, 15]))


def make_case(rng, freq, parts):
    fields = [f"FREQ={freq}"]
    r = rng.random()
    if r < 0.15:
        fields.append(f"INTERVAL={rng.randint(2, 12)}")
    elif r < 0.2:
        fields.append(f"INTERVAL={rng.choice([100, 1439, 10080, 70000])}")
    for p in parts:
        fields.append(f"{p}={part_value(p, freq, rng)}")
    if rng.random() < 0.2:
        fields.append(f"WKST={rng.choice(DAYS)}")
    start = random_time(rng, 1, 2090)
    wide = rng.random() < 0.5
    walk_from = random_time(rng, start.year, 2099) if not wide else \
        random_time(rng, max(start.year, 1904), 2099)
    if walk_from < start:
        walk_from = start
    end = min(walk_from + dt.timedelta(days=SPAN_DAYS[freq]), dt.datetime(2099, 12, 31, 23, 59, 59))
    limit = rng.random()
    if limit < 0.55:
        fields.append("COUNT=" + str(rng.choice([1, 5, 100, 10 ** 4, 10 ** 5, 10 ** 6, 10 ** 7,
                                                 rng.randint(1, 10 ** 7)])))
    elif limit < 0.8:
        until = start + (end - start) * rng.random() * 1.2
        fields.append("UNTIL=" + fmt(min(until, dt.datetime(2099, 12, 31))))
    return ";".join(fields), start, walk_from, end


Y1 = dt.datetime(1, 1, 1)
R1904 = (dt.datetime(1904, 1, 1), dt.datetime(1904, 1, 4))
# Shapes that kept walks from DTSTART busy: parts that keep every start or a
# fixed share, BYSETPOS, rare meetings; and a position from each end that
# names the same day of a week.
FIXED = [
    ("FREQ=MINUTELY;BYDAY=MO,TU,WE,TH,FR,SA,SU;COUNT=9999999", Y1, dt.datetime(18, 6, 1), dt.datetime(18, 6, 3)),
    ("FREQ=MINUTELY;BYMONTHDAY=" + ",".join(map(str, range(1, 32))) + ";COUNT=9999999",
     dt.datetime(1904, 1, 1), dt.datetime(1920, 1, 1), dt.datetime(1920, 1, 3)),
    ("FREQ=HOURLY;BYMONTH=" + ",".join(map(str, range(1, 13))) + ";COUNT=9999999", Y1, *R1904),
    ("FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR,SA;COUNT=590000", Y1, dt.datetime(1800, 1, 1), dt.datetime(1801, 1, 1)),
    ("FREQ=DAILY;BYHOUR=" + ",".join(map(str, range(24))) + ";BYSETPOS=1,-1;COUNT=9999999", Y1,
     dt.datetime(1904, 1, 1), dt.datetime(1905, 1, 1)),
    ("FREQ=MONTHLY;BYDAY=MO,WE,FR;BYHOUR=1,5,9,13,17,21;BYMINUTE=0,20,40;COUNT=9999999", Y1,
     dt.datetime(1904, 1, 1), dt.datetime(1905, 1, 1)),
    ("FREQ=MINUTELY;BYSECOND=0,30;BYSETPOS=1;COUNT=9999999", Y1, dt.datetime(18, 1, 1), dt.datetime(18, 1, 3)),
    ("FREQ=MINUTELY;BYWEEKNO=53;BYMONTH=1;BYDAY=SU;COUNT=9999999", Y1, dt.datetime(1904, 1, 1), dt.datetime(2099, 12, 31)),
    ("FREQ=WEEKLY;BYMONTHDAY=" + ",".join(map(str, range(1, 32))) + ";COUNT=690000", Y1,
     dt.datetime(1904, 1, 1), dt.datetime(1910, 1, 1)),
    ("FREQ=MINUTELY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO;COUNT=9999999", Y1, dt.datetime(1904, 1, 1), dt.datetime(2099, 12, 31)),
    ("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=1,-7,3;COUNT=199000", Y1, dt.datetime(1904, 1, 1), dt.datetime(1906, 1, 1)),
    ("FREQ=MINUTELY;INTERVAL=7;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=3;COUNT=9999999", Y1,
     dt.datetime(1904, 1, 1), dt.datetime(1906, 1, 1)),
]


def cases(n, seed):
    rng = random.Random(seed)
    out = list(FIXED)
    # Every part alone in every frequency, then combinations.
    for freq in FREQS:
        for part in PARTS:
            out.append(make_case(rng, freq, [part] if part != "BYSETPOS" else ["BYDAY", part]))
    while len(out) < n:
        freq = rng.choice(FREQS)
        parts = [p for p in PARTS if rng.random() < 0.3]
        if "BYSETPOS" in parts and len(parts) == 1:
            parts.insert(0, "BYHOUR")
        out.append(make_case(rng, freq, parts))
    return out


def walk_bound(rule, walk_from, end):
    fields = dict(f.split("=", 1) for f in rule.split(";"))
    freq = fields["FREQ"]
    k = int(fields.get("INTERVAL", "1"))
    span = (end - walk_from).total_seconds() + 3 * 86400
    periods = int(span // (PERIOD[freq] * k)) + 3
    days = int(span // 86400) + 3
    # Days looked at in a period, the candidate times of a day, and the
    # search within a day of an hourly or minutely walk.
    per_period = {"YEARLY": 366, "MONTHLY": 31, "WEEKLY": 7}.get(freq, 1)
    times = 1
    for p in ("BYHOUR", "BYMINUTE", "BYSECOND"):
        if p in fields and not (freq == "MINUTELY" and p in ("BYHOUR", "BYMINUTE")) \
                and not (freq == "HOURLY" and p == "BYHOUR"):
            times *= len(fields[p].split(","))
    search = {"HOURLY": 24, "MINUTELY": 1440}.get(freq, 0)
    return periods * (2 + per_period * (1 + times)) + days * (search + 2 * 12) + IDLE


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("oracle")
    ap.add_argument("--cases", type=int, default=500)
    ap.add_argument("--seed", type=int, default=35)
    args = ap.parse_args()
    todo = cases(args.cases, args.seed)
    lines = "".join(f"{i}\t{rule}\t{fmt(s)}\t{fmt(w)}\t{fmt(e)}\n" for i, (rule, s, w, e) in enumerate(todo))
    out = subprocess.run([args.oracle, "--skip"], input=lines, capture_output=True, text=True,
                         check=True).stdout
    got = {}
    for line in out.splitlines():
        cid, what, text = line.split("\t", 2)
        got[(int(cid), what)] = text
    failures = compared = 0
    worst = 0.0
    for i, (rule, start, walk_from, end) in enumerate(todo):
        skip = got[(i, "SKIP")]
        steps, over, _cut = map(int, got[(i, "STEPS")].split("\t"))
        bound = COUNTING + walk_bound(rule, walk_from, end) + STEPS_PER_START * len(skip.split())
        problems = []
        if (i, "PLAIN") in got:
            compared += 1
            if got[(i, "PLAIN")] != skip:
                a, b = skip.split(), got[(i, "PLAIN")].split()
                problems.append(f"starts {len(a)} {a[:3]}, plain walk {len(b)} {b[:3]}")
        if over:
            problems.append("given up over budget")
        if steps > bound:
            problems.append(f"{steps} steps, bound {bound}")
        worst = max(worst, steps / bound)
        if problems:
            failures += 1
            print(f"FAIL {rule} from {fmt(start)}, range {fmt(walk_from)}..{fmt(end)}")
            for p in problems:
                print(f"     {p}")
    print(f"cases: {len(todo)}, compared with the plain walk: {compared}, failed: {failures}, "
          f"most steps against the bound: {worst:.3f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
