#!/usr/bin/python3
"""Rules that never (or rarely) yield a start, and their neighbours in each frequency.

For each rule of the table:
  - the walk over the widest span (the table's wide start, often the year 1, to
    the end of 2099) takes no more steps than the table allows: 0 for a rule the
    expansion can tell never yields, otherwise a few a year, where stepping
    through every minute, hour or day would take millions. The steps are the
    walk's own count of the periods it visited (rrule_oracle --visits);
  - the starts over a shorter span are those of python-dateutil. A rule dateutil
    refuses as "generates an empty set" has no starts.

Usage: rrule_runaway.py <path to rrule_oracle>
Exit status 0 when every row holds, 1 otherwise.
"""

import datetime as dt
import multiprocessing
import subprocess
import sys

from dateutil import rrule as du

WIDE_END = dt.datetime(2099, 12, 31, 23, 59, 59)

# name, rule, start of both spans ("wide" from wide_start instead where given),
# days of the reference span, steps allowed a year over the wide span (0: none at
# all), wide start (None: the same start).
Y1 = dt.datetime(1, 1, 1)
ROWS = [
    # MINUTELY: the grid of every other minute from an even minute never meets
    # minute 1; from an odd one it meets it once an hour.
    ("minutely even grid", "FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1", dt.datetime(1904, 1, 1), 3, 0, None),
    ("minutely odd grid", "FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1", dt.datetime(2024, 1, 1, 0, 1), 3, 9200, None),
    ("minutely two minutes", "FREQ=MINUTELY;INTERVAL=2;BYMINUTE=1,2", dt.datetime(2024, 1, 1), 3, 9200, None),
    ("minutely 7 meets all", "FREQ=MINUTELY;INTERVAL=7;BYMINUTE=1;BYHOUR=3", dt.datetime(2024, 1, 1), 20, 450, None),
    ("minutely whole day", "FREQ=MINUTELY;INTERVAL=1440;BYHOUR=1", dt.datetime(2024, 1, 1), 20, 0, Y1),
    ("minutely drifting day", "FREQ=MINUTELY;INTERVAL=1439;BYHOUR=0;BYMINUTE=0", dt.datetime(2020, 1, 1), 3000, 400, None),
    ("minutely week grid", "FREQ=MINUTELY;INTERVAL=10080;BYDAY=TU", dt.datetime(2024, 1, 1), 60, 0, Y1),
    ("minutely 30 February", "FREQ=MINUTELY;INTERVAL=3;BYMONTH=2;BYMONTHDAY=30", dt.datetime(2024, 1, 1), 60, 0, Y1),
    ("minutely leap day", "FREQ=MINUTELY;INTERVAL=7;BYMONTH=2;BYMONTHDAY=29;BYHOUR=5", dt.datetime(2023, 1, 1), 800, 60, Y1),
    # HOURLY
    ("hourly even grid", "FREQ=HOURLY;INTERVAL=2;BYHOUR=1", dt.datetime(2024, 1, 1), 20, 0, Y1),
    ("hourly two hours", "FREQ=HOURLY;INTERVAL=2;BYHOUR=1,2", dt.datetime(2024, 1, 1), 20, 800, Y1),
    ("hourly daily grid", "FREQ=HOURLY;INTERVAL=24;BYHOUR=5", dt.datetime(2024, 1, 1, 5), 20, 370, None),
    ("hourly week grid", "FREQ=HOURLY;INTERVAL=168;BYDAY=SU", dt.datetime(2024, 1, 1), 60, 0, Y1),
    ("hourly 5 drifting", "FREQ=HOURLY;INTERVAL=5;BYHOUR=3;BYDAY=MO", dt.datetime(2024, 1, 1), 60, 370, Y1),
    ("hourly 31 April", "FREQ=HOURLY;INTERVAL=5;BYMONTH=4;BYMONTHDAY=31", dt.datetime(2024, 1, 1), 60, 0, Y1),
    # DAILY
    ("daily 30 February", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=30", dt.datetime(1990, 1, 1), 365 * 30, 0, Y1),
    ("daily -30 February", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=-30", dt.datetime(1990, 1, 1), 365 * 30, 0, Y1),
    ("daily 31 April, June", "FREQ=DAILY;BYMONTH=4,6;BYMONTHDAY=31", dt.datetime(1990, 1, 1), 365 * 30, 0, Y1),
    ("daily leap day", "FREQ=DAILY;BYMONTH=2;BYMONTHDAY=29", dt.datetime(1990, 1, 1), 365 * 30, 3, Y1),
    ("daily 3 leap day", "FREQ=DAILY;INTERVAL=3;BYMONTH=2;BYMONTHDAY=29", dt.datetime(1990, 1, 1), 365 * 30, 3, Y1),
    ("daily week grid", "FREQ=DAILY;INTERVAL=7;BYDAY=TU", dt.datetime(2024, 1, 1), 365, 0, Y1),
    ("daily 14 meets", "FREQ=DAILY;INTERVAL=15;BYDAY=TU", dt.datetime(2024, 1, 1), 365, 30, Y1),
    ("daily Friday 13th", "FREQ=DAILY;BYMONTHDAY=13;BYDAY=FR", dt.datetime(1990, 1, 1), 365 * 30, 30, Y1),
    # WEEKLY
    ("weekly 30 February", "FREQ=WEEKLY;BYMONTH=2;BYMONTHDAY=30", dt.datetime(1990, 1, 1), 365 * 30, 0, Y1),
    ("weekly leap day", "FREQ=WEEKLY;BYMONTH=2;BYMONTHDAY=29", dt.datetime(1990, 1, 1), 365 * 30, 3, Y1),
    ("weekly 2 leap Monday", "FREQ=WEEKLY;INTERVAL=2;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO", dt.datetime(1990, 1, 1), 365 * 60, 3, Y1),
    ("weekly 31 in June", "FREQ=WEEKLY;BYDAY=MO,TU;BYMONTH=6;BYMONTHDAY=31", dt.datetime(1990, 1, 1), 365 * 30, 0, Y1),
    # MONTHLY
    ("monthly 30 February", "FREQ=MONTHLY;BYMONTH=2;BYMONTHDAY=30", dt.datetime(1990, 1, 1), 365 * 40, 0, Y1),
    ("monthly first Monday 8th", "FREQ=MONTHLY;BYDAY=1MO;BYMONTHDAY=8", dt.datetime(1990, 1, 1), 365 * 40, 0, Y1),
    ("monthly last Friday 1-3", "FREQ=MONTHLY;BYDAY=-1FR;BYMONTHDAY=1,2,3", dt.datetime(1990, 1, 1), 365 * 40, 0, Y1),
    ("monthly first Monday 7th", "FREQ=MONTHLY;BYDAY=1MO;BYMONTHDAY=7", dt.datetime(1990, 1, 1), 365 * 40, 13, Y1),
    ("monthly 12 misses March", "FREQ=MONTHLY;INTERVAL=12;BYMONTH=3", dt.datetime(1990, 1, 1), 365 * 40, 0, Y1),
    ("monthly 6 meets July", "FREQ=MONTHLY;INTERVAL=6;BYMONTH=7", dt.datetime(1990, 1, 1), 365 * 40, 3, Y1),
    ("monthly 31st", "FREQ=MONTHLY;BYMONTHDAY=31", dt.datetime(1990, 1, 31), 365 * 40, 13, None),
    # YEARLY
    ("yearly 30 February", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30", dt.datetime(1990, 1, 1), 365 * 100, 0, Y1),
    ("yearly February from 30th", "FREQ=YEARLY;BYMONTH=2", dt.datetime(1990, 1, 30), 365 * 100, 0,
     dt.datetime(1, 1, 30)),
    ("yearly leap Monday", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;BYDAY=MO", dt.datetime(1900, 1, 1), 365 * 150, 1, Y1),
    ("yearly last day Monday", "FREQ=YEARLY;BYYEARDAY=366;BYDAY=MO", dt.datetime(1900, 1, 1), 365 * 150, 1, Y1),
    # Week numbers against year days: week 1 never holds the 200th day, in any
    # frequency; week 1 does hold the first day in some years, week 29 the 200th.
    ("yearly week 1 day 200", "FREQ=YEARLY;BYWEEKNO=1;BYYEARDAY=200", dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("yearly week 1 day 200 count", "FREQ=YEARLY;COUNT=5;BYWEEKNO=1;BYYEARDAY=200", dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("monthly week -1 day 100", "FREQ=MONTHLY;BYWEEKNO=-1;BYYEARDAY=100,-300", dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("weekly week 20 day -1", "FREQ=WEEKLY;BYWEEKNO=20;BYYEARDAY=-1;BYDAY=MO,TU,WE,TH,FR,SA,SU", dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("daily week 1 day 200", "FREQ=DAILY;BYWEEKNO=1;BYYEARDAY=200", dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("hourly week 53 day 10", "FREQ=HOURLY;BYWEEKNO=53;BYYEARDAY=10;BYHOUR=3", dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("yearly week 1 day 1", "FREQ=YEARLY;BYWEEKNO=1;BYYEARDAY=1", dt.datetime(1990, 1, 1), 365 * 20, 3, Y1),
    ("daily week 29 day 200", "FREQ=DAILY;BYWEEKNO=29;BYYEARDAY=200", dt.datetime(1990, 1, 1), 365 * 20, 3, Y1),
    ("weekly Sunday weeks 53 day 366", "FREQ=WEEKLY;WKST=SU;BYWEEKNO=53;BYYEARDAY=366;BYDAY=SA,SU", dt.datetime(1990, 1, 1), 365 * 60, 0, Y1),
    # Ordinals of the year against month days: the first Monday of the year
    # comes by the 7th, the last one after the 24th; the first day of the year
    # lies in January.
    ("yearly first Monday 8th-31st", "FREQ=YEARLY;BYMONTHDAY=" + ",".join(map(str, range(8, 32))) + ";BYDAY=1MO",
     dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("yearly last Monday 1st-24th", "FREQ=YEARLY;BYMONTHDAY=" + ",".join(map(str, range(1, 25))) + ";BYDAY=-1MO",
     dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("yearly 20th Friday 1st-3rd", "FREQ=YEARLY;BYMONTHDAY=1,2,3;BYDAY=20FR,-20FR", dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("yearly day 1 not January", "FREQ=YEARLY;BYYEARDAY=1;BYMONTHDAY=" + ",".join(map(str, range(1, 29)))
     + ";BYMONTH=" + ",".join(map(str, range(2, 13))), dt.datetime(1990, 1, 1), 365 * 20, 0, Y1),
    ("yearly first Monday 7th", "FREQ=YEARLY;BYMONTHDAY=7;BYDAY=1MO", dt.datetime(1990, 1, 1), 365 * 40, 3, Y1),
    ("yearly last Monday 25th", "FREQ=YEARLY;BYMONTHDAY=25;BYDAY=-1MO", dt.datetime(1990, 1, 1), 365 * 40, 3, Y1),
    ("yearly 20th Friday 14th-20th", "FREQ=YEARLY;BYMONTHDAY=14,15,16,17,18,19,20;BYDAY=20FR", dt.datetime(1990, 1, 1), 365 * 20, 3, Y1),
    # BYSETPOS past what a period holds picks nothing: a week has seven days,
    # a month at most five Mondays, a day two hours of BYHOUR=1,2.
    ("weekly set position 8", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=8", dt.datetime(1990, 1, 1), 365 * 5, 0, Y1),
    ("monthly Monday position -6", "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=6,-6", dt.datetime(1990, 1, 1), 365 * 5, 0, Y1),
    ("daily two hours position 3", "FREQ=DAILY;BYHOUR=1,2;BYSETPOS=3", dt.datetime(1990, 1, 1), 365 * 5, 0, Y1),
    ("weekly set position 7", "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;BYSETPOS=7,-7", dt.datetime(1990, 1, 1), 365 * 5, 54, None),
    ("monthly Monday position 5", "FREQ=MONTHLY;BYDAY=MO;BYSETPOS=5", dt.datetime(1990, 1, 1), 365 * 5, 13, None),
]


def fmt(t):
    # strftime writes the year 1 as "1".
    return f"{t.year:04d}{t:%m%dT%H%M%S}"


def reference(row):
    name, rule, start, days, _, _ = row
    end = start + dt.timedelta(days=days)
    out = []
    try:
        for t in du.rrulestr(rule, dtstart=start):
            # dateutil walks on towards the year 9999 when nothing comes.
            if t > end:
                break
            out.append(fmt(t))
    except ValueError as e:
        # Its word for a grid that never meets the BY values.
        if "empty set" in str(e) or "empty rule" in str(e):
            return name, []
        raise
    return name, out


def main():
    oracle = sys.argv[1]
    lines = "".join(
        f"{i}\t{rule}\t{fmt(start)}\t{fmt(start + dt.timedelta(days=days))}\tUTC\t"
        f"{fmt(wide or start)}\t{fmt(WIDE_END)}\n"
        for i, (_, rule, start, days, _, wide) in enumerate(ROWS))
    out = subprocess.run([oracle, "--visits"], input=lines, capture_output=True, text=True,
                         check=True).stdout
    got = {}
    for line in out.splitlines():
        cid, who, text = line.split("\t", 2)
        got[(int(cid), who)] = text
    with multiprocessing.Pool(4) as pool:
        refs = dict(pool.map(reference, ROWS))
    failures = 0
    for i, (name, rule, start, days, per_year, wide) in enumerate(ROWS):
        ours = got[(i, "OURS")].split()
        visits = got[(i, "VISITS")].split("\t")
        years = WIDE_END.year - (wide or start).year + 1
        allowed = per_year * years + (16 if per_year else 0)
        problems = []
        if ours != refs[name]:
            problems.append(f"starts {len(ours)} {ours[:4]}, dateutil {len(refs[name])} {refs[name][:4]}")
        if visits[0].startswith("ERR"):
            problems.append(visits[0])
        elif int(visits[0]) > allowed or visits[2] != "0":
            problems.append(f"{visits[0]} periods visited (allowed {allowed}), given up: {visits[2]}")
        print(f"{'FAIL' if problems else 'ok  '} {name:28} {rule:52} "
              f"visits {visits[0]:>8} (<= {allowed}), starts {len(ours)}")
        for p in problems:
            print(f"     {p}")
        failures += bool(problems)
    print(f"rows: {len(ROWS)}, failed: {failures}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
