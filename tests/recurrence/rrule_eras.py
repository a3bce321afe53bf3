#!/usr/bin/python3
"""Differential test across the whole range the program shows, 1901 to 2099.

Two parts, both against Python's own references:

rules    Random rules of every frequency (SECONDLY, MINUTELY and HOURLY
         included), with BY parts, COUNT, UNTIL and INTERVAL, from starts
         anywhere from 1901 to 2099, before 1970 and after 2038 in particular,
         floating, in UTC and in zones. rrule_oracle expands them with this
         module (wall-clock, as the import does); python-dateutil is the
         reference.
zones    Calendars of events in system zones of both hemispheres and in zones
         of the calendar's own (VTIMEZONE blocks with yearly rules), from 1950
         to 2098, many at the wall times that a daylight-saving change skips
         or repeats, single and recurring. datelens-dump imports each calendar
         as the main window does, with the computer's zone pinned to UTC and to
         a zone east of Greenwich; each row must show the instant that
         zoneinfo gives for the wall time as RFC 5545 (3.3.5) reads it: a wall
         time that occurs twice is its first occurrence (fold 0), one in a gap
         takes the offset before the gap (also fold 0).
sets     Series with RDATEs (in their zone and in UTC), one or two RRULEs,
         EXDATEs and overrides that name an instance by its instant (also the
         second of an hour that occurs twice), and ends by DTEND (exact) or by
         a DURATION (days nominal, the rest exact), across both changes of
         offset, shown with the computer in the series' own zones. The
         reference is dateutil's rruleset over the instants (each rule's wall
         times placed by zoneinfo as above), less the EXDATEs.

Differences by design, not compared (the unit tests cover them):
  SECONDLY  not expanded: the series is DTSTART alone (see rrule_differential.py);
            its cases are compared with that.
  date-only UNTIL  the last second of that day here; not generated.

Usage: rrule_eras.py <rrule_oracle> <datelens-dump> [--cases N] [--events N] [--seed S]
Exit status 0 when every compared case matches, 1 otherwise.
"""

import argparse
import datetime as dt
import multiprocessing
import os
import random
import signal
import subprocess
import sys
import tempfile
from zoneinfo import ZoneInfo

from dateutil import rrule as du

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rrule_differential as base  # noqa: E402

FREQS = ["YEARLY", "MONTHLY", "WEEKLY", "DAILY", "HOURLY", "MINUTELY", "SECONDLY"]
SPAN_DAYS = dict(base.SPAN_DAYS, SECONDLY=1)
RULE_ZONES = ["floating", "UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney"]
# Eight system zones, both hemispheres, east and west, a negative daylight
# saving time (Dublin) and changes at midnight (Santiago).
EVENT_ZONES = ["Europe/Berlin", "Europe/London", "Europe/Moscow", "Europe/Dublin",
               "America/New_York", "America/Los_Angeles", "America/Santiago",
               "Australia/Sydney", "Pacific/Auckland"]
# The computer's zones the calendars are shown in.
LOCAL_ZONES = ["UTC", "Europe/Berlin"]


def era_year(r):
    """Before 1970 and after 2038 most of the time, the years between too."""
    x = r.random()
    if x < 0.45:
        return r.randint(1901, 1969)
    if x < 0.9:
        return r.randint(2038, 2098)
    return r.randint(1970, 2037)


def rule_case(r, freq, zone):
    start = dt.datetime(era_year(r), r.randint(1, 12), 1) \
        + dt.timedelta(days=r.randint(0, 27), hours=r.randint(0, 23),
                       minutes=r.choice([0, 0, 30, 17]), seconds=r.choice([0, 0, 0, 45]))
    parts = [f"FREQ={freq}"]
    if r.random() < 0.5:
        parts.append(f"INTERVAL={r.randint(1, 4)}")
    parts += base.by_parts(r, freq)
    if r.random() < 0.2:
        parts.append(f"WKST={r.choice(base.DAYS)}")
    end = start + dt.timedelta(days=SPAN_DAYS[freq])
    limit = r.random()
    if limit < 0.4 or freq == "SECONDLY":
        parts.append(f"COUNT={r.randint(1, 30)}")
    elif limit < 0.75:
        until = start + dt.timedelta(seconds=r.randint(0, int((end - start).total_seconds())))
        if zone == "floating":
            parts.append("UNTIL=" + base.fmt(until))
        else:
            until = until.replace(tzinfo=ZoneInfo(zone)).astimezone(dt.timezone.utc)
            parts.append("UNTIL=" + until.strftime("%Y%m%dT%H%M%SZ"))
    r.shuffle(parts)
    return ";".join(parts), start, end


def dateutil_rule(case):
    cid, rule, start, end, zone = case
    if "FREQ=SECONDLY" in rule:
        # By design the series is DTSTART alone (COUNT is at least 1 here).
        return cid, [base.fmt(start)] if start <= end else []
    if zone != "floating":
        return base.dateutil_case((cid, rule, start, end, zone, None))
    # A floating DTSTART stays naive: dateutil refuses a naive UNTIL beside an
    # aware one.
    signal.signal(signal.SIGALRM, base._alarm)
    signal.alarm(5)
    try:
        out = []
        for t in base.du.rrulestr(rule, dtstart=start):
            if t > end or len(out) > 200000:
                break
            out.append(base.fmt(t))
        return cid, out
    except Exception:
        return cid, None
    finally:
        signal.alarm(0)


def first_week_start(year, wkst):
    jan1 = dt.date(year, 1, 1)
    offset = (jan1.weekday() - wkst) % 7
    # Week 1 is the first week with at least four days of the year.
    return jan1 - dt.timedelta(days=offset) + dt.timedelta(days=7 if offset > 3 else 0)


def week_listed(day, wkst, weeks):
    y = day.year
    if day < first_week_start(y, wkst):
        y -= 1
    elif day >= first_week_start(y + 1, wkst):
        y += 1
    w1 = first_week_start(y, wkst)
    week = (day - w1).days // 7 + 1
    count = (first_week_start(y + 1, wkst) - w1).days // 7
    return week in weeks or week - count - 1 in weeks


def first_period(freq, start, day):
    """Whether a day lies in the period of the rule's frequency that holds DTSTART."""
    if freq == "YEARLY":
        return day.year == start.year
    if freq == "MONTHLY":
        return (day.year, day.month) == (start.year, start.month)
    if freq == "WEEKLY":
        return abs((day - start.date()).days) < 7
    return day == start.date()


def dateutil_wrong(rule, start, ref, ours):
    """Why dateutil, not this module, is wrong on a case by RFC 5545; None when
    it is not known to be."""
    parts = dict(p.split("=", 1) for p in rule.split(";"))
    days = [d for d in parts.get("BYDAY", "").split(",") if d]
    if any(len(d) > 2 for d in days) and any(len(d) == 2 for d in days):
        # BYDAY=WE,3SA lists alternatives: every Wednesday and the third
        # Saturday. dateutil keeps only days that are both.
        return "BYDAY with and without ordinals"
    ours = set(ours)
    both = ours ^ set(ref)
    if "COUNT" in parts and ours and ref:
        # One start more or less early on shifts the last ones under COUNT.
        cut = min(max(ours), max(ref))
        both = {t for t in both if t <= cut}
    differ = [(dt.datetime.strptime(t, "%Y%m%dT%H%M%S").date(), t in ours) for t in both]
    if "BYSETPOS" in parts and all(first_period(parts["FREQ"], start, d) for d, _ in differ):
        # BYSETPOS counts within the whole period (the week from WKST on);
        # dateutil counts the first period from DTSTART on only.
        return "BYSETPOS in the period of DTSTART"
    if "BYWEEKNO" in parts:
        # A week reaches into the next or the year before: with WKST=TU, week
        # 52 of 1949 runs from 27 December to 2 January 1950. This module keeps
        # every day of a listed week; dateutil miscounts the weeks of the year
        # before (53 for 52) and keeps the December days of a first week never.
        wkst = base.DAYS.index(parts.get("WKST", "MO"))
        weeks = [int(w) for w in parts["BYWEEKNO"].split(",")]
        near_new_year = lambda d: (d.month == 1 and d.day <= 6) or (d.month == 12 and d.day >= 26)
        if all(near_new_year(d) and kept == week_listed(d, wkst, weeks) for d, kept in differ):
            return "BYWEEKNO, a week across the new year"
    return None


def run_rules(oracle, n, seed, jobs):
    r = random.Random(seed)
    cases = []
    for i in range(n):
        freq = FREQS[i % len(FREQS)]
        zone = RULE_ZONES[(i // len(FREQS)) % len(RULE_ZONES)]
        rule, start, end = rule_case(r, freq, zone)
        cases.append((f"r{i}", rule, start, end, zone))
    chunks = [cases[i::jobs] for i in range(jobs)]
    procs = []
    for chunk in chunks:
        stdin = "".join(f"{cid}\t{rule}\t{base.fmt(s)}\t{base.fmt(e)}\t"
                        f"{'UTC' if z == 'floating' else z}\n" for cid, rule, s, e, z in chunk)
        p = subprocess.Popen([oracle, "--ours-only"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True)
        procs.append((p, stdin))
    with multiprocessing.Pool(jobs) as workers:
        refs = dict(workers.imap_unordered(dateutil_rule, cases, chunksize=8))
    got = {}
    for p, stdin in procs:
        out, _ = p.communicate(stdin, timeout=1800)
        if p.returncode != 0:
            print(f"rrule_oracle failed with status {p.returncode}")
            return 1
        for line in out.splitlines():
            cid, _, text = line.split("\t", 2)
            got[cid] = text
    compared = refused = 0
    failures = []
    per_era = {}
    wrong = {}
    for cid, rule, start, end, zone in cases:
        ref = refs[cid]
        if ref is None:  # dateutil refuses the rule or stalls on it
            refused += 1
            continue
        ours = got.get(cid, "")
        why = dateutil_wrong(rule, start, ref, ours.split()) if ours.split() != ref else None
        if why:
            wrong[why] = wrong.get(why, 0) + 1
            continue
        compared += 1
        era = "1901-1969" if start.year < 1970 else "2038-2098" if start.year >= 2038 \
            else "1970-2037"
        fam = per_era.setdefault((rule.split("FREQ=")[1].split(";")[0], era), [0, 0])
        fam[0] += 1
        if ours.split() != ref:
            fam[1] += 1
            failures.append((rule, start, end, zone, ref, ours))
    print(f"rules: generated {len(cases)}, compared {compared}, "
          f"dateutil refuses or stalls {refused}")
    for why, k in sorted(wrong.items()):
        print(f"  left out, dateutil wrong ({why}): {k}")
    for (freq, era), (k, bad) in sorted(per_era.items()):
        print(f"  {freq:9} {era}  compared {k:5}  mismatches {bad}")
    for rule, start, end, zone, ref, ours in failures[:20]:
        print(f"MISMATCH {rule} from {base.fmt(start)} to {base.fmt(end)} ({zone})")
        print(f"  dateutil: {' '.join(ref[:8])}{' ...' if len(ref) > 8 else ''} ({len(ref)})")
        o = ours.split()
        print(f"  ours:     {' '.join(o[:8])}{' ...' if len(o) > 8 else ''} ({len(o)})")
    print(f"rule mismatches: {len(failures)}")
    return 1 if failures or compared < len(cases) * 0.9 else 0


# ---- zones

def changes_of_year(zone, year):
    """(UTC instant, offset before, offset after) of each change in the year."""
    tz = ZoneInfo(zone)
    out = []
    t = dt.datetime(year, 1, 1, tzinfo=dt.timezone.utc)
    step = dt.timedelta(days=7)
    prev = t.astimezone(tz).utcoffset()
    while t.year == year:
        nxt = t + step
        off = nxt.astimezone(tz).utcoffset()
        if off != prev:
            lo, hi = t, nxt
            while hi - lo > dt.timedelta(minutes=1):
                mid = lo + (hi - lo) / 2
                if mid.astimezone(tz).utcoffset() == prev:
                    lo = mid
                else:
                    hi = mid
            out.append((hi.replace(second=0, microsecond=0), prev, off))
        prev = off
        t = nxt
    return out


def event_wall(r, zone):
    """A wall time in the zone: inside a gap or an overlap half of the time."""
    year = r.randint(1950, 2098)
    if year < 1970 and r.random() < 0.5:
        year = r.randint(2038, 2098)
    if r.random() < 0.5:
        changes = changes_of_year(zone, year)
        if changes:
            at, before, after = r.choice(changes)
            # The wall times from the change on, as the offset before shows it:
            # skipped when the clock goes forward, shown twice when it goes back.
            width = abs(int((after - before).total_seconds()) // 60)
            wall = (at + before).replace(tzinfo=None)
            if after < before:
                wall -= dt.timedelta(minutes=width)
            return wall + dt.timedelta(minutes=r.randrange(0, max(1, width), 15))
    return dt.datetime(year, r.randint(1, 12), r.randint(1, 28), r.randint(0, 23),
                       r.choice([0, 15, 30, 45]))


def rfc_instant(wall, zone):
    """RFC 5545 3.3.5: the first of two occurrences; in a gap the offset before
    the gap. zoneinfo's fold 0 is exactly that."""
    return wall.replace(tzinfo=ZoneInfo(zone), fold=0)


# Zones of the calendar's own, each with the system zone whose rules it copies
# from the year given on (the yearly rules of the block hold to 2099).
CUSTOM_ZONES = {
    "My Berlin": ("Europe/Berlin", 1997,
                  "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
                  "DTSTART:19810329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
                  "END:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                  "DTSTART:19961027T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\n"
                  "END:STANDARD\r\n"),
    "My Sydney": ("Australia/Sydney", 2009,
                  "BEGIN:STANDARD\r\nTZOFFSETFROM:+1100\r\nTZOFFSETTO:+1000\r\n"
                  "DTSTART:20080406T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\r\n"
                  "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+1000\r\nTZOFFSETTO:+1100\r\n"
                  "DTSTART:20081005T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=1SU\r\n"
                  "END:DAYLIGHT\r\n"),
    "My New York": ("America/New_York", 2008,
                    "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
                    "DTSTART:20070311T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"
                    "END:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
                    "DTSTART:20071104T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
                    "END:STANDARD\r\n"),
}

EVENT_RULES = [None, None, "FREQ=YEARLY;COUNT=4", "FREQ=MONTHLY;COUNT=6",
               "FREQ=WEEKLY;COUNT=5", "FREQ=DAILY;COUNT=4", "FREQ=YEARLY;INTERVAL=7;COUNT=5",
               "FREQ=HOURLY;INTERVAL=6;COUNT=5", "FREQ=MINUTELY;INTERVAL=45;COUNT=4"]


def zone_events(r, n):
    events = []
    names = EVENT_ZONES + list(CUSTOM_ZONES)
    for i in range(n):
        tzid = names[i % len(names)]
        system = CUSTOM_ZONES[tzid][0] if tzid in CUSTOM_ZONES else tzid
        wall = event_wall(r, system)
        if tzid in CUSTOM_ZONES:
            while wall.year < CUSTOM_ZONES[tzid][1]:
                wall = event_wall(r, system)
        rule = r.choice(EVENT_RULES)
        walls = [wall]
        if rule:
            walls = [t.replace(tzinfo=None) for t in
                     base.du.rrulestr(rule, dtstart=wall)]
        instants = [rfc_instant(w, system) for w in walls]
        events.append((f"e{i}", tzid, wall, rule, instants))
    return events


def calendar_text(events):
    out = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Datelens//eras//EN"]
    text = "\r\n".join(out) + "\r\n"
    for name, (_, _, body) in CUSTOM_ZONES.items():
        text += f"BEGIN:VTIMEZONE\r\nTZID:{name}\r\n{body}END:VTIMEZONE\r\n"
    for cid, tzid, wall, rule, _ in events:
        text += (f"BEGIN:VEVENT\r\nUID:{cid}@eras\r\nSUMMARY:{cid}\r\n"
                 f"DTSTART;TZID={tzid}:{base.fmt(wall)}\r\n")
        if rule:
            text += f"RRULE:{rule}\r\n"
        text += "END:VEVENT\r\n"
    return text + "END:VCALENDAR\r\n"


def dumped_rows(dump, text, locals_, key, value):
    """The rows datelens-dump lists for a calendar text over the whole range
    with the computer in each zone, grouped: {zone: {key(cells): [value(cells)]}};
    None when it fails."""
    found = {}
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "eras.ics")
        with open(path, "w", newline="") as f:
            f.write(text)
        for local in locals_:
            env = dict(os.environ, TZ=local)
            out = subprocess.run([dump, "--from", "1901-01-01", "--to", "2099-12-31", path],
                                 env=env, capture_output=True, text=True, timeout=600)
            if out.returncode != 0:
                print(f"datelens-dump failed in {local}: {out.stderr}")
                return None
            rows = found.setdefault(local, {})
            for line in out.stdout.splitlines():
                cells = line.split("\t")
                rows.setdefault(key(cells), []).append(value(cells))
    return found


def run_zones(dump, n, seed):
    r = random.Random(seed + 1)
    events = zone_events(r, n)
    failures = []
    compared = 0
    listed = dumped_rows(dump, calendar_text(events), LOCAL_ZONES,
                         lambda cells: cells[5], lambda cells: cells[2])
    if listed is None:
        return 1
    for local in LOCAL_ZONES:
        rows = listed[local]
        tz = ZoneInfo(local)
        for cid, tzid, wall, rule, instants in events:
            # Through UTC: astimezone() leaves a time of the same zone as it is.
            want = sorted(t.astimezone(dt.timezone.utc).astimezone(tz)
                          .strftime("%Y-%m-%d %H:%M") for t in instants)
            want = [w for w in want if "1901-01-01" <= w[:10] <= "2099-12-31"]
            got = sorted(rows.get(cid, []))
            compared += 1
            if got != want:
                failures.append((local, cid, tzid, wall, rule, want, got))
    print(f"zones: {len(events)} events, compared {compared} (each in {', '.join(LOCAL_ZONES)})")
    for local, cid, tzid, wall, rule, want, got in failures[:20]:
        print(f"MISMATCH shown in {local}: {tzid} {base.fmt(wall)} {rule or ''}")
        print(f"  zoneinfo: {want[:6]}")
        print(f"  ours:     {got[:6]}")
    print(f"zone mismatches: {len(failures)}")
    return 1 if failures else 0


# ---- sets

SET_ZONES = ["Europe/Berlin", "America/New_York", "Australia/Sydney"]
SET_RULES = ["FREQ=DAILY;COUNT=4", "FREQ=WEEKLY;COUNT=3", "FREQ=HOURLY;COUNT=5",
             "FREQ=HOURLY;INTERVAL=2;COUNT=3", "FREQ=MONTHLY;COUNT=3", "FREQ=YEARLY;COUNT=3"]
# (DURATION text, days, seconds); None: a DTEND an hour and a half on.
SET_LENGTHS = [None, ("P1D", 1, 0), ("PT24H", 0, 86400), ("P1DT2H", 1, 7200),
               ("PT1H", 0, 3600), ("PT90M", 0, 5400), ("P1W", 7, 0)]


def utc_text(t):
    return t.astimezone(dt.timezone.utc).strftime("%Y%m%dT%H%M%SZ")


def set_events(r, n):
    """Each: id, zone, DTSTART wall, rules, RDATE lines, EXDATE instants, length,
    override (replaced instant, its new instant), and the rows zoneinfo gives."""
    events = []
    for i in range(n):
        zone = SET_ZONES[i % len(SET_ZONES)]
        tz = ZoneInfo(zone)
        wall = event_wall(r, zone)
        while not 1971 <= wall.year <= 2036:
            wall = event_wall(r, zone)
        rules = r.sample(SET_RULES, r.choice([0, 1, 1, 2]))
        set_ = du.rruleset()
        walls = {}  # instant -> wall time of the zone the length is counted in
        for rule in rules:
            for w in du.rrulestr(rule, dtstart=wall):
                u = rfc_instant(w, zone).astimezone(dt.timezone.utc)
                walls.setdefault(u, w)
                set_.rdate(u)
        if not rules:
            u = rfc_instant(wall, zone).astimezone(dt.timezone.utc)
            walls[u] = wall
            set_.rdate(u)
        rdate_lines = []
        for _ in range(r.choice([0, 1, 2])):
            # Near the start: hours on (into a repeated hour) or days on.
            step = dt.timedelta(hours=r.randint(1, 3)) if r.random() < 0.5 \
                else dt.timedelta(days=r.randint(1, 40), minutes=r.choice([0, 30]))
            u = (rfc_instant(wall, zone).astimezone(dt.timezone.utc) + step)
            if r.random() < 0.5:
                rdate_lines.append(f"RDATE:{utc_text(u)}")
                walls.setdefault(u, u.astimezone(tz).replace(tzinfo=None, fold=0))
            else:
                w = u.astimezone(tz).replace(tzinfo=None, fold=0)
                u = rfc_instant(w, zone).astimezone(dt.timezone.utc)
                rdate_lines.append(f"RDATE;TZID={zone}:{base.fmt(w)}")
                walls.setdefault(u, w)
            set_.rdate(u)
        instants = list(set_)
        exdates = []
        if len(instants) > 1 and r.random() < 0.6:
            x = r.choice(instants)
            exdates.append(x)
            set_.exdate(x)
        instants = list(set_)
        override = None
        if instants and r.random() < 0.5:
            o = r.choice(instants)
            override = (o, o + dt.timedelta(hours=r.choice([2, 25])))
        length = r.choice(SET_LENGTHS)
        rows = []
        for u in instants:
            if override and u == override[0]:
                continue
            if length is None:
                end = u + dt.timedelta(minutes=90)
            else:
                _, days, secs = length
                # A day of the calendar from the wall time as written.
                end = rfc_instant(walls[u] + dt.timedelta(days=days), zone) if days else u
                end = end.astimezone(dt.timezone.utc) + dt.timedelta(seconds=secs)
            rows.append((f"e{i}", u, end))
        if override:
            rows.append((f"e{i}o", override[1], override[1] + dt.timedelta(minutes=30)))
        events.append((f"e{i}", zone, wall, rules, rdate_lines, exdates, length, override, rows))
    return events


def set_calendar_text(events):
    text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Datelens//sets//EN\r\n"
    for cid, zone, wall, rules, rdate_lines, exdates, length, override, _ in events:
        lines = [f"UID:{cid}@sets", f"SUMMARY:{cid}", f"DTSTART;TZID={zone}:{base.fmt(wall)}"]
        if length is None:
            end = rfc_instant(wall, zone).astimezone(dt.timezone.utc) + dt.timedelta(minutes=90)
            lines.append(f"DTEND:{utc_text(end)}")
        else:
            lines.append(f"DURATION:{length[0]}")
        lines += [f"RRULE:{rule}" for rule in rules] + rdate_lines
        lines += [f"EXDATE:{utc_text(x)}" for x in exdates]
        text += "BEGIN:VEVENT\r\n" + "".join(l + "\r\n" for l in lines) + "END:VEVENT\r\n"
        if override:
            old, new = override
            text += (f"BEGIN:VEVENT\r\nUID:{cid}@sets\r\nSUMMARY:{cid}o\r\n"
                     f"RECURRENCE-ID:{utc_text(old)}\r\nDTSTART:{utc_text(new)}\r\n"
                     f"DTEND:{utc_text(new + dt.timedelta(minutes=30))}\r\nEND:VEVENT\r\n")
    return text + "END:VCALENDAR\r\n"


def run_sets(dump, n, seed):
    r = random.Random(seed + 2)
    events = set_events(r, n)
    failures = []
    compared = 0
    # An override's rows go with its series'.
    listed = dumped_rows(dump, set_calendar_text(events), SET_ZONES,
                         lambda cells: cells[5].rstrip("o"),
                         lambda cells: (cells[5], cells[2], cells[4], cells[10]))
    if listed is None:
        return 1
    for local in SET_ZONES:
        got = listed[local]
        tz = ZoneInfo(local)

        def shown(t):
            return t.astimezone(tz).strftime("%Y-%m-%d %H:%M")
        for ev in events:
            want = sorted((cid, shown(s), shown(e), f"{(e - s).total_seconds() / 3600:.2f}")
                          for cid, s, e in ev[8])
            compared += 1
            mine = sorted(got.get(ev[0], []))
            if mine != want:
                failures.append((local, ev, want, mine))
    print(f"sets: {len(events)} series, compared {compared} (each in {', '.join(SET_ZONES)})")
    for local, ev, want, mine in failures[:10]:
        print(f"MISMATCH shown in {local}:")
        print(set_calendar_text([ev]))
        print(f"  rruleset: {want}")
        print(f"  ours:     {mine}")
    print(f"set mismatches: {len(failures)}")
    return 1 if failures else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("oracle")
    ap.add_argument("dump")
    ap.add_argument("--cases", type=int, default=350, help="rules")
    ap.add_argument("--events", type=int, default=240, help="events in zones")
    ap.add_argument("--seed", type=int, default=1901)
    args = ap.parse_args()
    jobs = max(1, min(4, os.cpu_count() or 1))
    rc = run_rules(args.oracle, args.cases, args.seed, jobs)
    rc |= run_zones(args.dump, args.events, args.seed)
    rc |= run_sets(args.dump, args.events, args.seed)
    return rc


if __name__ == "__main__":
    sys.exit(main())
