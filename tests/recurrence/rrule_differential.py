#!/usr/bin/python3
"""Differential test of the recurrence expansion against python-dateutil and libical.

Generates rules of every family (YEARLY, MONTHLY, WEEKLY, DAILY, HOURLY, MINUTELY;
each BY part and common combinations; COUNT, UNTIL, INTERVAL, WKST) with several
starts each, in UTC and in zones with daylight saving. Each case is expanded by
dateutil (here) and by libical and this module (rrule_oracle, read from its
stdout). A case on which the two references disagree, or which either refuses,
is left out; on every other case this module must give exactly their result.

Expansion is wall-clock in all three: a daylight-saving change moves no series.

Differences by design, not generated here (unit tests cover them):
  BYYEAR    a rule part of this program's own; neither reference knows it.
  SECONDLY  not expanded: the series is DTSTART alone (the import shows whole
            events, and a secondly series would flood the table).
  date-only UNTIL  means the last second of that day here; dateutil reads it
            as midnight at its start.

Usage: rrule_differential.py <path to rrule_oracle> [--cases N] [--seed S] [-v]
Exit status 0 when every compared case matches, 1 otherwise.
"""

import argparse
import multiprocessing
import signal
import concurrent.futures
import os
import datetime as dt
import random
import subprocess
import sys
from zoneinfo import ZoneInfo

from dateutil import rrule as du

ZONES = ["UTC", "Europe/Berlin", "America/New_York"]
DAYS = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
FREQS = ["YEARLY", "MONTHLY", "WEEKLY", "DAILY", "HOURLY", "MINUTELY"]
# How far the range reaches past DTSTART, by frequency, keeping cases small.
SPAN_DAYS = {"YEARLY": 366 * 14, "MONTHLY": 366 * 5, "WEEKLY": 366 * 2, "DAILY": 400,
             "HOURLY": 21, "MINUTELY": 2}


def pick(r, values, lo=1, hi=3):
    return ",".join(str(v) for v in r.sample(values, r.randint(lo, min(hi, len(values)))))


def byday(r, ordinals):
    entries = []
    for d in r.sample(DAYS, r.randint(1, 3)):
        if ordinals and r.random() < 0.6:
            n = r.choice([1, 2, 3, 4, -1, -2, 5, -5] if ordinals == "month"
                         else [1, 2, 10, 20, 52, -1, -2, -10, 53])
            entries.append(f"{n}{d}")
        else:
            entries.append(d)
    return ",".join(entries)


def by_parts(r, freq):
    """A list of BY parts for one rule: single parts and common combinations."""
    months = list(range(1, 13))
    mdays = list(range(1, 32)) + [-1, -2, -3, -7, -15, -31]
    ydays = [1, 2, 32, 59, 60, 100, 200, 365, 366, -1, -2, -100, -365, -366]
    weeks = [1, 2, 10, 20, 26, 51, 52, 53, -1, -2, -53]
    hours = list(range(24))
    minutes = [0, 5, 15, 30, 45, 59]
    seconds = [0, 15, 30, 59]
    ordinals = "year" if freq == "YEARLY" else "month" if freq == "MONTHLY" else None
    choice = r.randint(0, 16)
    p = []
    if choice == 0:
        pass
    elif choice == 1:
        p.append(f"BYMONTH={pick(r, months)}")
    elif choice == 2:
        p.append(f"BYMONTHDAY={pick(r, mdays)}")
    elif choice == 3:
        p.append(f"BYDAY={byday(r, ordinals)}")
    elif choice == 4:
        p.append(f"BYMONTH={pick(r, months)}")
        p.append(f"BYDAY={byday(r, 'month' if ordinals else None)}")
    elif choice == 5:
        p.append(f"BYMONTH={pick(r, months)}")
        p.append(f"BYMONTHDAY={pick(r, mdays)}")
    elif choice == 6:
        p.append(f"BYDAY={byday(r, None)}")
        p.append(f"BYMONTHDAY={pick(r, mdays, 1, 6)}")
    elif choice == 7:
        p.append(f"BYYEARDAY={pick(r, ydays)}")
    elif choice == 8:
        if freq == "YEARLY":
            p.append(f"BYWEEKNO={pick(r, weeks if r.random() < 0.3 else [w for w in weeks if w > 0])}")
            if r.random() < 0.7:
                p.append(f"BYDAY={byday(r, None)}")
        else:
            p.append(f"BYHOUR={pick(r, hours)}")
    elif choice == 9:
        p.append(f"BYHOUR={pick(r, hours)}")
        if r.random() < 0.5:
            p.append(f"BYMINUTE={pick(r, minutes)}")
    elif choice == 10:
        p.append(f"BYMINUTE={pick(r, minutes)}")
        if r.random() < 0.5:
            p.append(f"BYSECOND={pick(r, seconds)}")
    elif choice == 11:
        p.append(f"BYDAY={','.join(r.sample(DAYS, r.randint(2, 5)))}")
        p.append(f"BYSETPOS={pick(r, [1, 2, -1, -2, 3])}")
    elif choice == 12:
        p.append(f"BYDAY={byday(r, None)}")
        p.append(f"BYHOUR={pick(r, hours)}")
    elif choice == 13:
        p.append(f"BYMONTH={pick(r, months, 1, 5)}")
        p.append(f"BYDAY={byday(r, None)}")
        p.append(f"BYHOUR={pick(r, hours, 1, 2)}")
    elif choice == 14:
        p.append(f"BYMONTHDAY={pick(r, mdays)}")
        p.append(f"BYHOUR={pick(r, hours, 1, 2)}")
        if r.random() < 0.5:
            p.append(f"BYSETPOS={pick(r, [1, -1, 2])}")
    elif choice == 15 and freq == "YEARLY":
        # libical crashes on negative week numbers and mishandles BYWEEKNO without
        # BYDAY, so these are the cases both references can agree on.
        p.append(f"BYWEEKNO={pick(r, [w for w in weeks if w > 0])}")
        p.append(f"BYDAY={byday(r, None)}")
    else:
        p.append(f"BYSECOND={pick(r, seconds)}")
        if r.random() < 0.5:
            p.append(f"BYMINUTE={pick(r, minutes)}")
    return p


def make_case(r, freq, zone):
    start = dt.datetime(r.randint(1995, 2030), r.randint(1, 12), 1) \
        + dt.timedelta(days=r.randint(0, 30), hours=r.randint(0, 23),
                       minutes=r.choice([0, 0, 30, 17]), seconds=r.choice([0, 0, 0, 45]))
    if freq in ("HOURLY", "MINUTELY") and r.random() < 0.5:
        # Around a daylight-saving change in the zones that have one.
        start = dt.datetime(r.choice([2023, 2024, 2025]), r.choice([3, 10, 11]),
                            r.choice([2, 3, 5, 10, 26, 27, 29, 30]),
                            r.randint(0, 3), r.choice([0, 30]))
    parts = [f"FREQ={freq}"]
    if r.random() < 0.5:
        parts.append(f"INTERVAL={r.randint(1, 4)}")
    parts += by_parts(r, freq)
    if r.random() < 0.25:
        parts.append(f"WKST={r.choice(DAYS)}")
    end = start + dt.timedelta(days=SPAN_DAYS[freq])
    limit = r.random()
    if limit < 0.35:
        parts.append(f"COUNT={r.randint(1, 40)}")
    elif limit < 0.65:
        until = start + dt.timedelta(seconds=r.randint(0, int((end - start).total_seconds())))
        until = until.replace(tzinfo=ZoneInfo(zone)).astimezone(dt.timezone.utc)
        if r.random() < 0.5:
            until = until.replace(minute=0, second=0)
        parts.append("UNTIL=" + until.strftime("%Y%m%dT%H%M%SZ"))
    r.shuffle(parts)
    return ";".join(parts), start, end


def fmt(t):
    return t.strftime("%Y%m%dT%H%M%S")


class Stalled(Exception):
    pass


def _alarm(signum, frame):
    raise Stalled()


def dateutil_case(case):
    """dateutil's expansion of one case, or None when it refuses or stalls (a rule
    that never yields runs on towards year 9999 in dateutil)."""
    cid, rule, start, end, zone, _ = case
    signal.signal(signal.SIGALRM, _alarm)
    signal.alarm(5)
    try:
        return cid, dateutil_expand(rule, start, end, zone)
    except Exception:
        return cid, None
    finally:
        signal.alarm(0)


def dateutil_expand(rule, start, end, zone):
    aware = start.replace(tzinfo=ZoneInfo(zone))
    rr = du.rrulestr(rule, dtstart=aware)
    out = []
    for t in rr:
        wall = t.replace(tzinfo=None)
        if wall > end:
            break
        out.append(fmt(wall))
        if len(out) > 200000:
            break
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("oracle")
    ap.add_argument("--cases", type=int, default=200, help="rules per zone")
    ap.add_argument("--seed", type=int, default=5545)
    ap.add_argument("-v", action="store_true")
    args = ap.parse_args()

    r = random.Random(args.seed)
    cases = []
    for zone in ZONES:
        for i in range(args.cases):
            freq = FREQS[i % len(FREQS)]
            rule, _, _ = make_case(r, freq, zone)
            # Several starts for each rule.
            for _ in range(3):
                _, start, end = make_case(r, freq, zone)
                cases.append((f"c{len(cases)}", rule, start, end, zone, freq))

    # The oracle runs in parallel chunks: libical is slow on rules that yield
    # little, and dateutil runs here meanwhile.
    jobs = max(1, min(8, os.cpu_count() or 1))
    chunks = [cases[i::jobs] for i in range(jobs)]
    procs = []
    for chunk in chunks:
        stdin = "".join(f"{cid}\t{rule}\t{fmt(s)}\t{fmt(e)}\t{z}\n"
                        for cid, rule, s, e, z, _ in chunk)
        p = subprocess.Popen([args.oracle], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        procs.append((p, stdin))
    with concurrent.futures.ThreadPoolExecutor(len(procs)) as pool:
        pending = pool.map(lambda ps: ps[0].communicate(ps[1], timeout=1800), procs)
        with multiprocessing.Pool(jobs) as workers:
            refs = dict(workers.imap_unordered(dateutil_case, cases, chunksize=16))
        outs = list(pending)
    got = {}
    for (p, stdin), (out, err) in zip(procs, outs):
        if p.returncode != 0:
            with open("rrule_oracle_input.txt", "w") as f:
                f.write(stdin)
            print(err)
            print("input kept in rrule_oracle_input.txt")
            print(f"rrule_oracle failed with status {p.returncode}")
            return 1
        for line in out.splitlines():
            cid, who, text = line.split("\t", 2)
            got[(cid, who)] = text

    compared = excluded_disagree = excluded_refused = 0
    failures = []
    per_family = {}
    per_part = {}
    sides = {}
    neither = []
    disagree_part = {}
    for cid, rule, start, end, zone, freq in cases:
        ref = refs[cid]
        if ref is None:  # dateutil refuses the rule or stalls
            excluded_refused += 1
            continue
        ical = got[(cid, "ICAL")]
        if ical.startswith("ERR"):
            excluded_refused += 1
            continue
        if ical.split() != ref:
            excluded_disagree += 1
            ours = got[(cid, "OURS")].split()
            side = "dateutil" if ours == ref else "libical" if ours == ical.split() else "neither"
            sides[side] = sides.get(side, 0) + 1
            if side == "neither":
                neither.append((rule, start, end, zone))
            for part in rule.split(";"):
                key = part.split("=")[0]
                disagree_part[key] = disagree_part.get(key, 0) + 1
            continue
        compared += 1
        for part in rule.split(";"):
            key = part.split("=")[0]
            if key.startswith("BY") or key in ("COUNT", "UNTIL", "INTERVAL", "WKST"):
                per_part[key] = per_part.get(key, 0) + 1
        fam = per_family.setdefault((freq, zone), [0, 0])
        fam[0] += 1
        ours = got[(cid, "OURS")]
        if ours.split() != ref:
            fam[1] += 1
            failures.append((cid, rule, start, end, zone, ref, ours))

    print(f"cases generated: {len(cases)}")
    print(f"compared (references agree): {compared}")
    print(f"left out, references disagree: {excluded_disagree}")
    print("  of these, this module agrees with " + ", ".join(f"{k}: {v}" for k, v in sorted(sides.items())))
    if args.v:
        for rule, start, end, zone in neither:
            print(f"  neither: {rule} from {fmt(start)} to {fmt(end)} in {zone}")
    print(f"left out, a reference refuses or stalls on the rule: {excluded_refused}")
    for (freq, zone), (n, bad) in sorted(per_family.items()):
        print(f"  {freq:9} {zone:17} compared {n:5}  mismatches {bad}")
    print("compared cases by rule part (left out for disagreement in brackets):")
    for key in sorted(per_part):
        print(f"  {key:11} {per_part[key]:5}  ({disagree_part.get(key, 0)})")
    # Every part must stay covered, or a generator change could hollow the test out.
    thin = [k for k in ("BYMONTH", "BYMONTHDAY", "BYDAY", "BYYEARDAY", "BYWEEKNO", "BYHOUR",
                        "BYMINUTE", "BYSECOND", "BYSETPOS", "COUNT", "UNTIL", "INTERVAL", "WKST")
            if per_part.get(k, 0) < 10]
    if thin:
        print(f"too few compared cases for: {', '.join(thin)}")
    for cid, rule, start, end, zone, ref, ours in failures[:30]:
        print(f"MISMATCH {cid}: {rule} from {fmt(start)} to {fmt(end)} in {zone}")
        print(f"  references: {' '.join(ref[:12])}{' ...' if len(ref) > 12 else ''} ({len(ref)})")
        o = ours.split()
        print(f"  ours:       {' '.join(o[:12])}{' ...' if len(o) > 12 else ''} ({len(o)})"
              if not ours.startswith("ERR") else f"  ours:       {ours}")
    print(f"mismatches: {len(failures)}")
    return 1 if failures or thin else 0


if __name__ == "__main__":
    sys.exit(main())
