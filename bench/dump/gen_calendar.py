#!/usr/bin/python3
"""Writes a large, realistic iCalendar file for the import benchmark.

    gen_calendar.py --events N [--seed S] [--shape generated|real] OUT.ics

The mix follows what calendar programs export: timed single events in
Europe/Berlin and other zones (some in UTC, some floating), all-day events,
weekly, daily, monthly and yearly series with COUNT or UNTIL (some with
EXDATEs, some with moved or retitled instances as RECURRENCE-ID overrides),
yearly birthdays without an end, alarms, attendees, folded multi-line
descriptions with escapes and non-ASCII text. Events spread over 2020..2027.

--shape real writes what a web calendar's export looks like instead, as
measured on one of 4,778 events: about 346 bytes and 14.8 unfolded lines per
event, CR LF, short lines (most descriptions and locations empty), DTSTART in
UTC for 90 % of the events, a date alone for 7 % and a TZID for 3 % (one of
them in the wrong letter case), few series, overrides and alarms, and a few
series exported twice without RECURRENCE-ID (an older and a newer copy, with
another SEQUENCE or DTSTAMP). It prints the file's statistics to stderr, to
compare with those of the export.
"""
import argparse
import datetime as dt
import random
import sys

ZONES = ["Europe/Berlin"] * 6 + ["America/New_York", "Asia/Tokyo", "W. Europe Standard Time"]
WORDS = ("meeting review plan budget design customer sprint report call lunch "
         "training workshop release quarterly numbers team project status offsite "
         "Übergabe Besprechung Kundentermin Präsentation Straße café résumé").split()
ROOMS = ["Room 2.14, Main building", "Conference room B", "Video call",
         "Hauptstraße 5, 10115 Berlin", "Café Müller", "Client office; 3rd floor"]
CATS = ["Work", "Meeting", "Private", "Finance", "Travel", "Holiday", "Birthday"]
NAMES = ["Anna Berg", "Tom Weber", "Maria Lopez", "Jörg Schäfer", "Li Wei",
         "Berg, Anna", "Smith, John", "Émilie Durand"]


def esc(s):
    return s.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,").replace("\n", "\\n")


def fold(line):
    """Folds at 75 octets, on character boundaries (as RFC 5545 asks)."""
    b = line.encode("utf-8")
    if len(b) <= 75:
        return line + "\r\n"
    out, cur, limit = [], bytearray(), 75
    for ch in line:
        cb = ch.encode("utf-8")
        if len(cur) + len(cb) > limit:
            out.append(cur.decode("utf-8"))
            cur, limit = bytearray(), 74
        cur += cb
    out.append(cur.decode("utf-8"))
    return "\r\n ".join(out) + "\r\n"


def fmt(t):
    return t.strftime("%Y%m%dT%H%M%S")


def text(r, lo, hi):
    return " ".join(r.choice(WORDS) for _ in range(r.randint(lo, hi)))


REAL_WORDS = ("Team meeting Standup Review Planning Call Lunch Dentist Gym Yoga Flight "
              "Train Dinner Party Interview Sync Demo Retro Workshop Doctor Haircut "
              "Payday Rent School Pickup Concert Birthday Holiday Deadline Launch "
              "Budget Q3 1:1 Offsite Coffee Football Swim Piano Vet Garage Taxes").split()
REAL_ACCENTED = ["Café", "Übergabe", "Zahnärztin", "Réunion", "São Paulo", "Müller"]
CN_NAMES = ["Anna Berg", "Tom Weber", "Maria Lopez", "Li Wei", "John Smith",
            "Sara Costa", "Paul Martin", "Eva Novak"]
REAL_CATS = ["Work", "Private", "Family", "Travel", "Sport", "Health", "Finance"]
REAL_ZONES = ["Europe/Berlin", "Europe/London", "America/New_York", "Europe/Lisbon"]
B32 = "abcdefghijklmnopqrstuv0123456789"
BERLIN = ("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nX-LIC-LOCATION:Europe/Berlin\r\n"
          "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
          "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
          "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
          "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
          "END:VTIMEZONE\r\n")


def real_text(r, lo, hi):
    words = [r.choice(REAL_WORDS) for _ in range(r.randint(lo, hi))]
    if r.random() < 0.25:
        words[r.randrange(len(words))] = r.choice(REAL_ACCENTED)
    return " ".join(words)


def real_event(r, n, wrong_case, stamp):
    """The lines of one event of a web calendar's export and, for a series,
    its rule; the caller adds overrides and second copies."""
    uid = "".join(r.choice(B32) for _ in range(28)) + "@google.com"
    start = dt.datetime(2019, 1, 1) + dt.timedelta(days=r.randint(0, 7 * 365),
                                                   minutes=15 * r.randint(28, 80))
    length = dt.timedelta(minutes=15 * r.choice([1, 2, 2, 4, 4, 4, 6, 8]))
    kind = r.random()
    zone = None
    if kind < 0.07:  # all-day
        d0 = start.date()
        times = ["DTSTART;VALUE=DATE:" + d0.strftime("%Y%m%d"),
                 "DTEND;VALUE=DATE:" + (d0 + dt.timedelta(days=r.choice([1, 1, 1, 2, 3]))).strftime("%Y%m%d")]
    elif kind < 0.10:  # in a named zone
        zone = "Europe/lisbon" if wrong_case else r.choice(REAL_ZONES)
        times = ["DTSTART;TZID=%s:%s" % (zone, fmt(start)),
                 "DTEND;TZID=%s:%s" % (zone, fmt(start + length))]
    else:
        times = ["DTSTART:%sZ" % fmt(start), "DTEND:%sZ" % fmt(start + length)]
    rule = None
    if r.random() < 0.04:
        if kind < 0.07:
            rule = "FREQ=YEARLY"
        else:
            pick = r.random()
            if pick < 0.5:
                rule = "FREQ=WEEKLY;UNTIL=%sZ;BYDAY=%s" % (
                    fmt(start + dt.timedelta(days=r.randint(20, 180))),
                    ["MO", "TU", "WE", "TH", "FR", "SA", "SU"][start.weekday()])
            elif pick < 0.75:
                rule = "FREQ=%s;COUNT=%d" % (r.choice(["DAILY", "WEEKLY", "MONTHLY"]), r.randint(2, 12))
            else:
                rule = "FREQ=YEARLY"
    created = start - dt.timedelta(days=r.randint(1, 300))
    lines = ["BEGIN:VEVENT"] + times + ["DTSTAMP:%sZ" % fmt(stamp), "UID:" + uid]
    if rule:
        lines.append("RRULE:" + rule)
    if r.random() < 0.11:
        for k in range(r.choice([1, 2, 3, 3])):
            name = r.choice(CN_NAMES)
            lines.append("ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=%s;CN=%s;"
                         "X-NUM-GUESTS=0:mailto:%s@example.org"
                         % (r.choice(["ACCEPTED", "NEEDS-ACTION", "DECLINED"]), name,
                            name.lower().replace(" ", ".")))
    lines.append("CREATED:%sZ" % fmt(created))
    if n % 4000 == 2000:  # a pasted mail
        lines.append("DESCRIPTION:" + "\\n".join(esc(real_text(r, 4, 12)) for _ in range(60))[:3170])
    elif r.random() < 0.88:
        desc = ""
        if r.random() < 0.13:
            roll = r.random()
            if roll < 0.03:
                desc = esc(real_text(r, 10, 20))
            elif roll < 0.13:
                desc = esc(real_text(r, 4, 8))
            else:
                desc = esc(real_text(r, 1, 2))
        lines.append("DESCRIPTION:" + desc)
    lines.append("LAST-MODIFIED:%sZ" % fmt(created + dt.timedelta(days=r.randint(0, 30))))
    lines.append("LOCATION:" + (esc(r.choice(["Office", "Home", "Café Central", "Room 3",
                                              "Main St 5, Springfield"]))
                                if r.random() < 0.15 else ""))
    lines += ["SEQUENCE:%d" % r.choice([0, 0, 0, 0, 1, 2]), "STATUS:CONFIRMED",
              "SUMMARY:" + esc(real_text(r, 1, 4)), "TRANSP:" + r.choice(["OPAQUE"] * 9 + ["TRANSPARENT"])]
    if r.random() < 0.31:
        lines.append("CATEGORIES:" + ",".join(r.sample(REAL_CATS, r.choice([1, 1, 2]))))
    if r.random() < 0.01:
        lines.append("X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC")
    if r.random() < 0.09:
        lines += ["BEGIN:VALARM", "ACTION:DISPLAY",
                  "TRIGGER:-P0DT0H%dM0S" % r.choice([10, 15, 30]), "END:VALARM"]
    lines.append("END:VEVENT")
    return lines, uid, start, length, zone, rule


def write_real(w, r, events):
    w("BEGIN:VCALENDAR\r\nPRODID:-//Google Inc//Google Calendar 70.9054//EN\r\n"
      "VERSION:2.0\r\nCALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\nX-WR-CALNAME:Calendar\r\n"
      "X-WR-TIMEZONE:Europe/Berlin\r\n" + BERLIN)
    n = 0
    stamp = dt.datetime(2026, 12, 1, 9, 30, 0)
    wrong_case_done = False
    while n < events:
        n += 1
        lines, uid, start, length, zone, rule = real_event(r, n, not wrong_case_done and n > events // 2, stamp)
        if zone == "Europe/lisbon":
            wrong_case_done = True
        if rule and rule.startswith("FREQ=WEEKLY;UNTIL") and n < events:
            extra = r.random()
            moved = start + dt.timedelta(days=7)
            rid = ("RECURRENCE-ID;TZID=%s:%s" % (zone, fmt(moved)) if zone
                   else "RECURRENCE-ID:%sZ" % fmt(moved))
            if extra < 0.10:  # one instance moved by two hours
                new = moved + dt.timedelta(hours=2)
                when = (["DTSTART;TZID=%s:%s" % (zone, fmt(new)), "DTEND;TZID=%s:%s" % (zone, fmt(new + length))]
                        if zone else ["DTSTART:%sZ" % fmt(new), "DTEND:%sZ" % fmt(new + length)])
                lines += ["BEGIN:VEVENT"] + when + ["DTSTAMP:%sZ" % fmt(stamp), "UID:" + uid, rid,
                          "CREATED:%sZ" % fmt(start), "LAST-MODIFIED:%sZ" % fmt(start),
                          "LOCATION:", "SEQUENCE:1", "STATUS:CONFIRMED",
                          "SUMMARY:" + esc(real_text(r, 1, 3)), "TRANSP:OPAQUE", "END:VEVENT"]
                n += 1
            elif extra < 0.16:
                # The series exported twice: an older copy with a lower
                # SEQUENCE (or, every third time, the same SEQUENCE and an
                # older DTSTAMP) and another end; every other time the newer
                # copy cancels the second instance with an EXDATE.
                old = [l for l in lines]
                seq = next(i for i, l in enumerate(lines) if l.startswith("SEQUENCE:"))
                newer = int(lines[seq][9:]) + (0 if n % 3 == 0 else 1)
                lines[seq] = "SEQUENCE:%d" % newer
                if n % 2 == 0:
                    ex = rid.replace("RECURRENCE-ID", "EXDATE", 1)
                    lines.insert(lines.index("END:VEVENT"), ex)
                st = next(i for i, l in enumerate(old) if l.startswith("DTSTAMP:"))
                old[st] = "DTSTAMP:%sZ" % fmt(stamp - dt.timedelta(days=r.randint(1, 90)))
                ru = next(i for i, l in enumerate(old) if l.startswith("RRULE:"))
                old[ru] = "RRULE:FREQ=WEEKLY;COUNT=%d" % r.randint(3, 9)
                lines = (old + lines) if r.random() < 0.5 else (lines + old)
                n += 1
        for line in lines:
            w(fold(line))
    w("END:VCALENDAR\r\n")


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100 * len(values)))] if values else 0


def real_statistics(path):
    """The shape of a written calendar, to hold it against a real export's:
    events, sizes, folded and non-ASCII lines, line lengths, the share of
    events with each property, description lengths, start forms, zones,
    locations and series written twice under one UID."""
    raw = open(path, "rb").read()
    physical = raw.split(b"\r\n")
    if physical and physical[-1] == b"":
        physical.pop()
    cont = sum(1 for l in physical if l[:1] in (b" ", b"\t"))
    unfolded = []
    for l in physical:
        if l[:1] in (b" ", b"\t") and unfolded:
            unfolded[-1] += l[1:]
        else:
            unfolded.append(l)
    events, in_event, in_alarm = [], False, False
    for l in unfolded:
        u = l.upper()
        if u == b"BEGIN:VEVENT":
            in_event, ev, lines_in = True, {}, 1
        elif not in_event:
            continue
        elif u == b"BEGIN:VALARM":
            in_alarm = True
            ev["VALARM"] = 1
        elif u == b"END:VALARM":
            in_alarm = False
        elif u == b"END:VEVENT":
            in_event = False
            events.append(ev)
        elif not in_alarm:
            name = l.split(b":", 1)[0]
            key = name.split(b";", 1)[0].decode().upper()
            ev.setdefault(key, []).append(l)
    ne = len(events)
    lens = [len(l.decode("utf-8")) for l in unfolded]
    event_lines = 0
    in_event = False
    for l in unfolded:
        u = l.upper()
        if u == b"BEGIN:VEVENT":
            in_event = True
        if in_event:
            event_lines += 1
        if u == b"END:VEVENT":
            in_event = False

    def share(key):
        return 100.0 * sum(1 for e in events if key in e) / ne

    descs = [e["DESCRIPTION"][0].split(b":", 1)[1] for e in events if "DESCRIPTION" in e]
    full = [len(d.decode("utf-8")) for d in descs if d]
    starts = [e["DTSTART"][0] for e in events if "DTSTART" in e]
    utc = sum(1 for s in starts if s.endswith(b"Z"))
    date = sum(1 for s in starts if b"VALUE=DATE:" in s.upper())
    tzid = sum(1 for s in starts if b"TZID=" in s.upper())
    tzids = sorted({s.split(b"TZID=", 1)[1].split(b":", 1)[0].decode() for s in starts if b"TZID=" in s})
    locations = [e["LOCATION"][0] for e in events if "LOCATION" in e]
    uids = {}
    for e in events:
        if "UID" in e and "RECURRENCE-ID" not in e:
            u = e["UID"][0].split(b":", 1)[1].lower()
            uids[u] = uids.get(u, 0) + 1
    out = [
        "%d events, %.0f bytes and %.1f unfolded lines per event, CR LF line ends" % (
            ne, len(raw) / ne, event_lines / ne),
        "%.1f %% of physical lines are continuations; %.2f %% of bytes are not ASCII" % (
            100.0 * cont / len(physical), 100.0 * sum(1 for b in raw if b >= 0x80) / len(raw)),
        "unfolded line: median %d characters, 90th percentile %d, longest %d" % (
            percentile(lens, 50), percentile(lens, 90), max(lens)),
        "on every event: " + ", ".join("%s %.0f %%" % (k, share(k)) for k in (
            "SUMMARY", "DTSTART", "DTEND", "DTSTAMP", "UID", "CREATED", "LAST-MODIFIED",
            "LOCATION", "SEQUENCE", "STATUS", "TRANSP")),
        "LOCATION empty on %.0f %%" % (100.0 * sum(1 for l in locations if l.endswith(b":")) / max(1, len(locations))),
        "DESCRIPTION on %.0f %%, %.0f %% of those empty, non-empty median %d, 90th percentile %d" % (
            share("DESCRIPTION"), 100.0 * (len(descs) - len(full)) / max(1, len(descs)),
            percentile(full, 50), percentile(full, 90)),
        "CATEGORIES %.0f %%, ATTENDEE %.0f %%, VALARM %.0f %%, RRULE %.1f %%, RECURRENCE-ID %.1f %%, "
        "X- properties %.1f %%" % (
            share("CATEGORIES"), share("ATTENDEE"), share("VALARM"), share("RRULE"), share("RECURRENCE-ID"),
            100.0 * sum(1 for e in events if any(k.startswith("X-") for k in e)) / ne),
        "DTSTART: %.0f %% UTC, %.0f %% all-day, %.0f %% TZID (%s)" % (
            100.0 * utc / ne, 100.0 * date / ne, 100.0 * tzid / ne, ", ".join(tzids)),
        "UIDs of series exported twice without RECURRENCE-ID: %d" % sum(1 for c in uids.values() if c > 1),
    ]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--events", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--shape", choices=["generated", "real"], default="generated")
    ap.add_argument("out")
    a = ap.parse_args()
    r = random.Random(a.seed)
    if a.shape == "real":
        with open(a.out, "w", encoding="utf-8", newline="") as f:
            write_real(f.write, r, a.events)
        sys.stderr.write(real_statistics(a.out) + "\n")
        return
    base = dt.datetime(2020, 1, 1)
    with open(a.out, "w", encoding="utf-8", newline="") as f:
        w = f.write
        w("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Datelens//gen_calendar//EN\r\n"
          "CALSCALE:GREGORIAN\r\nMETHOD:PUBLISH\r\n")
        w("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\n"
          "TZOFFSETTO:+0200\r\nTZNAME:CEST\r\nDTSTART:19700329T020000\r\n"
          "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
          "TZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\nDTSTART:19701025T030000\r\n"
          "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n")
        n = 0
        while n < a.events:
            n += 1
            uid = "%08x-%04x-gen@example.org" % (n, r.getrandbits(16))
            kind = r.random()
            start = base + dt.timedelta(days=r.randint(0, 8 * 365), minutes=15 * r.randint(28, 76))
            zone = r.choice(ZONES)
            lines = ["BEGIN:VEVENT", "UID:" + uid,
                     "DTSTAMP:%sZ" % fmt(start - dt.timedelta(days=30)),
                     "CREATED:%sZ" % fmt(start - dt.timedelta(days=40)),
                     "LAST-MODIFIED:%sZ" % fmt(start - dt.timedelta(days=31)),
                     "SEQUENCE:%d" % r.randint(0, 3)]
            length = dt.timedelta(minutes=15 * r.randint(1, 12))
            override = None
            if kind < 0.08:  # all-day
                d0 = start.date()
                lines += ["DTSTART;VALUE=DATE:" + d0.strftime("%Y%m%d"),
                          "DTEND;VALUE=DATE:" + (d0 + dt.timedelta(days=r.randint(1, 3))).strftime("%Y%m%d"),
                          "TRANSP:TRANSPARENT"]
            elif kind < 0.09:  # birthday, no end to the series
                d0 = start.date()
                lines += ["DTSTART;VALUE=DATE:" + d0.strftime("%Y%m%d"),
                          "DTEND;VALUE=DATE:" + (d0 + dt.timedelta(days=1)).strftime("%Y%m%d"),
                          "RRULE:FREQ=YEARLY"]
            else:
                form = r.random()
                if form < 0.75:
                    lines += ["DTSTART;TZID=%s:%s" % (zone, fmt(start)),
                              "DTEND;TZID=%s:%s" % (zone, fmt(start + length))]
                elif form < 0.92:
                    lines += ["DTSTART:%sZ" % fmt(start), "DTEND:%sZ" % fmt(start + length)]
                else:
                    lines += ["DTSTART:" + fmt(start),
                              "DURATION:PT%dM" % (length.seconds // 60)]
                if kind >= 0.87:  # a series
                    freq = r.choice(["WEEKLY"] * 7 + ["DAILY"] * 1 + ["MONTHLY"] * 2)
                    rule = "FREQ=" + freq
                    if freq == "WEEKLY" and r.random() < 0.4:
                        rule += ";BYDAY=" + r.choice(["MO,WE", "TU,TH", "MO,WE,FR"])
                    if freq == "DAILY" and r.random() < 0.5:
                        rule += ";BYDAY=MO,TU,WE,TH,FR"
                    if r.random() < 0.6:
                        rule += ";COUNT=%d" % r.randint(4, 15)
                    else:
                        until = start + dt.timedelta(days=r.randint(30, 120))
                        rule += ";UNTIL=%sZ" % fmt(until)
                    lines.append("RRULE:" + rule)
                    step = {"WEEKLY": 7, "DAILY": 1, "MONTHLY": 31}[freq]
                    if r.random() < 0.3 and form < 0.75:
                        ex = [start + dt.timedelta(days=step * k) for k in (1, 2)]
                        lines.append("EXDATE;TZID=%s:%s" % (zone, ",".join(fmt(t) for t in ex)))
                    if r.random() < 0.25 and form < 0.75 and freq == "WEEKLY" and "BYDAY" not in rule:
                        old = start + dt.timedelta(days=7 * r.randint(1, 3))
                        new = old + dt.timedelta(hours=r.choice([2, 4, 24]))
                        override = (zone, old, new)
            lines.append("SUMMARY:" + esc(text(r, 2, 5).capitalize()))
            if r.random() < 0.7:
                lines.append("LOCATION:" + esc(r.choice(ROOMS)))
            lines.append("CATEGORIES:" + ",".join(r.sample(CATS, r.randint(1, 2))))
            if r.random() < 0.5:
                lines.append("STATUS:CONFIRMED")
            if r.random() < 0.6:
                lines.append("ORGANIZER;CN=%s:mailto:org%d@example.org" % (r.choice(NAMES), n % 97))
                for k in range(r.randint(1, 4)):
                    nm = r.choice(NAMES)
                    cn = '"%s"' % nm if ("," in nm or r.random() < 0.5) else nm
                    lines.append("ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;"
                                 "CN=%s;X-NUM-GUESTS=0:mailto:p%d@example.org" % (cn, k))
            desc = "\n".join(text(r, 4, 14) for _ in range(r.randint(1, 4)))
            lines.append("DESCRIPTION:" + esc(desc))
            if r.random() < 0.3:
                lines += ["BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Reminder",
                          "TRIGGER:-PT%dM" % r.choice([5, 10, 15, 30]), "END:VALARM"]
            lines.append("END:VEVENT")
            if override:
                zone, old, new = override
                lines += ["BEGIN:VEVENT", "UID:" + uid,
                          "DTSTAMP:%sZ" % fmt(old), "RECURRENCE-ID;TZID=%s:%s" % (zone, fmt(old)),
                          "DTSTART;TZID=%s:%s" % (zone, fmt(new)),
                          "DTEND;TZID=%s:%s" % (zone, fmt(new + length)),
                          "SUMMARY:" + esc(text(r, 2, 4).capitalize() + " (moved)"),
                          "END:VEVENT"]
                n += 1
            for line in lines:
                w(fold(line))
        w("END:VCALENDAR\r\n")


if __name__ == "__main__":
    main()
