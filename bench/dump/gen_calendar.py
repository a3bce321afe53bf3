#!/usr/bin/python3
"""Writes a large, realistic iCalendar file for the import benchmark.

    gen_calendar.py --events N [--seed S] [--shape generated|real] OUT.ics

The mix follows what calendar programs export: timed single events in
Europe/Berlin and other zones (some in UTC, some floating), all-day events,
weekly, daily, monthly and yearly series with COUNT or UNTIL (some with
EXDATEs, some with moved or retitled instances as RECURRENCE-ID overrides),
yearly birthdays without an end, alarms, attendees, folded multi-line
descriptions with escapes and non-ASCII text. Events spread over 2020..2027.

--shape real writes what a web calendar's export looks like instead (about
2.5 KB per event): most times in UTC, long HTML descriptions, and many
properties the import skips (X- properties, conference data, organizer,
attendees with long parameter lists, alarms).
"""
import argparse
import datetime as dt
import random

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


def html_description(r):
    """An HTML description as web calendars write it, 1 to 3 KB."""
    parts = ["<p>%s</p>" % text(r, 8, 20).capitalize()]
    for _ in range(r.randint(3, 9)):
        kind = r.random()
        if kind < 0.4:
            parts.append("<br>" + text(r, 10, 30))
        elif kind < 0.6:
            parts.append('<a href="https://meet.example.com/%s-%s">Join the %s</a>'
                         % (r.getrandbits(32), r.getrandbits(16), r.choice(WORDS)))
        elif kind < 0.8:
            parts.append("<ul><li>%s</li><li>%s</li></ul>" % (text(r, 3, 8), text(r, 3, 8)))
        else:
            parts.append("\n-::~:~::~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~::~:~::-\n"
                         "Join with Meet: https://meet.example.com/abc-defg-hij\n"
                         "Or dial: +1 555-0100 PIN: %d#\n"
                         "-::~:~::~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~:~::~:~::-"
                         % r.randint(100000, 999999))
    return "".join(parts)


def skipped_properties(r, n):
    """Properties of a web calendar's export that the import does not read."""
    out = ["CLASS:PUBLIC", "TRANSP:OPAQUE", "X-MICROSOFT-CDO-BUSYSTATUS:BUSY",
           "X-MICROSOFT-CDO-IMPORTANCE:1", "X-MICROSOFT-DISALLOW-COUNTER:FALSE",
           "X-GOOGLE-CONFERENCE:https://meet.example.com/%08x" % r.getrandbits(32),
           "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR:AUTOMATIC",
           "ORGANIZER;CN=%s;SENT-BY=\"mailto:assistant@example.org\":mailto:org%d@example.org"
           % (r.choice(NAMES), n % 97)]
    for k in range(r.randint(2, 8)):
        out.append("ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=%s;RSVP=TRUE;"
                   "CN=p%d@example.org;X-NUM-GUESTS=0:mailto:p%d@example.org"
                   % (r.choice(["ACCEPTED", "NEEDS-ACTION", "DECLINED", "TENTATIVE"]), k, k))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--events", type=int, required=True)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--shape", choices=["generated", "real"], default="generated")
    ap.add_argument("out")
    a = ap.parse_args()
    r = random.Random(a.seed)
    real = a.shape == "real"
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
                if real and form < 0.8:  # web calendars write UTC
                    form = 0.8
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
            if real:
                lines += skipped_properties(r, n)
                lines.append("DESCRIPTION:" + esc(html_description(r)))
            else:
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
