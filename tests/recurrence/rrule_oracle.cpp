// Reads expansion cases from stdin and prints, for each, this program's expansion
// and libical's, for the differential test driver (rrule_differential.py).
//
// Input, one case a line, fields separated by tabs:
//   id  rule  dtstart (YYYYMMDDTHHMMSS, wall-clock)  range end (same form)  zone
// Output, two lines a case:
//   id <TAB> OURS <TAB> t1 t2 ...   (or ERR <message>)
//   id <TAB> ICAL <TAB> t1 t2 ...   (or ERR <message>)
// Times are wall-clock YYYYMMDDTHHMMSS in the case's zone.
//
// With --skip (for rrule_bound.py) each case is id, rule, dtstart, walk
// from and range end, and the output gives the starts from walk-from on with
// the walk beginning near it (SKIP), its steps, whether it went over budget
// and whether it was given up (STEPS), and the same starts from a plain walk
// from DTSTART where that is affordable (PLAIN; PLAIN-NONE where it is not).
//
// With --visits (for rrule_runaway.py) each case has two more fields, a start
// and an end of a wide span, and its second line gives what the walk over that
// span took instead of libical's expansion:
//   id <TAB> VISITS <TAB> periods visited <TAB> starts <TAB> cut (1: given up)

#include "core/recurrence/CivilDate.h"
#include "core/recurrence/RuleExpansion.h"
#include "core/recurrence/RuleReader.h"

#include <QDateTime>
#include <QTimeZone>

#include <libical/ical.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <iostream>
#include <string>

namespace {

qint64 wallSeconds(const std::string &s)
{
    // Read by hand: Qt's date texts take no year before 1000.
    auto num = [&](size_t from, size_t len) { return std::stoi(s.substr(from, len)); };
    return civil::daysFromCivil(num(0, 4), num(4, 2), num(6, 2)) * civil::kSecondsPerDay
           + num(9, 2) * 3600 + num(11, 2) * 60 + num(13, 2);
}

std::string wallText(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC)
        .toString(QStringLiteral("yyyyMMdd'T'HHmmss"))
        .toStdString();
}

std::string ours(const std::string &rule, const std::string &start, const std::string &end,
                 const std::string &zone)
{
    const QTimeZone tz(QByteArray::fromStdString(zone));
    recurrence::UtcToWall toWall = [tz](qint64 utc) {
        return utc + tz.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC));
    };
    try {
        // The range end as the import gives it: also one before 1970 (the text
        // entry takes an end of 0 or below for none).
        recurrence::ExpansionBounds bounds;
        bounds.end = wallSeconds(end);
        const std::vector<qint64> starts =
            recurrence::expandRule(recurrence::readRule(QString::fromStdString(rule)),
                                   wallSeconds(start), bounds, toWall)
                .starts;
        std::string out;
        for (qint64 t : starts) {
            if (!out.empty())
                out += ' ';
            out += wallText(t);
        }
        return out;
    } catch (const recurrence::RruleError &e) {
        return std::string("ERR ") + e.what();
    }
}

std::string libical(const std::string &rule, const std::string &start, const std::string &end,
                    const std::string &zone)
{
    icalerror_clear_errno();
    icalerror_set_errors_are_fatal(0);
    struct icalrecurrencetype r = icalrecurrencetype_from_string(rule.c_str());
    if (r.freq == ICAL_NO_RECURRENCE)
        return "ERR libical refuses the rule";
    icaltimetype dt = icaltime_from_string(start.c_str());
    if (zone == "UTC")
        dt = icaltime_set_timezone(&dt, icaltimezone_get_utc_timezone());
    else
        dt = icaltime_set_timezone(&dt, icaltimezone_get_builtin_timezone(zone.c_str()));
    icalrecur_iterator *it = icalrecur_iterator_new(r, dt);
    if (!it)
        return "ERR libical has no iterator";
    const std::string endText = end;
    std::string out;
    int n = 0;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it)) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
        if (std::string(buf) > endText)
            break;
        if (!out.empty())
            out += ' ';
        out += buf;
        if (++n > 200000)
            break;
    }
    icalrecur_iterator_free(it);
    return out;
}

/// libical runs in a child process: some rules crash or stall it, and such a case
/// only counts as refused by that reference.
std::string libicalIsolated(const std::string &rule, const std::string &start,
                            const std::string &end, const std::string &zone)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "ERR pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(3);
        const std::string text = libical(rule, start, end, zone);
        size_t off = 0;
        while (off < text.size()) {
            const ssize_t n = write(fds[1], text.data() + off, text.size() - off);
            if (n <= 0)
                break;
            off += size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "ERR libical crashed or stalled";
    return text;
}

std::string visits(const std::string &rule, const std::string &start, const std::string &end)
{
    try {
        recurrence::ExpansionBounds bounds;
        bounds.end = wallSeconds(end);
        const recurrence::ExpandedStarts e = recurrence::expandRule(
            recurrence::readRule(QString::fromStdString(rule)), wallSeconds(start), bounds);
        return std::to_string(e.periodsVisited) + '\t' + std::to_string(e.starts.size()) + '\t'
               + (e.cutShort ? "1" : "0");
    } catch (const recurrence::RruleError &e) {
        return std::string("ERR ") + e.what();
    }
}

/// The starts from walkFrom to end as the import asks for them (the walk
/// begins near walkFrom), with the steps that took; and, where it is
/// affordable, the same starts from a plain walk from DTSTART.
void skipAndPlain(const std::string &id, const std::string &rule, const std::string &start,
                  const std::string &from, const std::string &end)
{
    const qint64 walkFrom = wallSeconds(from);
    auto text = [&](const std::vector<qint64> &starts) {
        std::string out;
        for (qint64 t : starts) {
            if (t < walkFrom)
                continue;
            if (!out.empty())
                out += ' ';
            out += wallText(t);
        }
        return out;
    };
    try {
        const recurrence::RecurrenceRule r = recurrence::readRule(QString::fromStdString(rule));
        recurrence::ExpansionBounds bounds;
        bounds.end = wallSeconds(end);
        bounds.walkFrom = walkFrom;
        const recurrence::ExpandedStarts e = recurrence::expandRule(r, wallSeconds(start), bounds);
        std::cout << id << "\tSKIP\t" << text(e.starts) << '\n'
                  << id << "\tSTEPS\t" << e.steps << '\t' << (e.overBudget ? 1 : 0) << '\t'
                  << (e.cutShort ? 1 : 0) << '\n';
        // The plain walk keeps every start from DTSTART on; past two million
        // it is not worth having.
        recurrence::ExpansionBounds plain;
        plain.end = bounds.end;
        plain.maxCounted = 2'000'000;
        plain.startsUpToCap = true;
        const recurrence::ExpandedStarts p = recurrence::expandRule(r, wallSeconds(start), plain);
        if (!p.capped && !p.cutShort && !p.overBudget)
            std::cout << id << "\tPLAIN\t" << text(p.starts) << '\n';
        else
            std::cout << id << "\tPLAIN-NONE\t\n";
    } catch (const recurrence::RruleError &e) {
        std::cout << id << "\tSKIP\tERR " << e.what() << '\n'
                  << id << "\tSTEPS\t0\t0\t0\n" << id << "\tPLAIN-NONE\t\n";
    }
    std::cout.flush();
}

} // namespace

int main(int argc, char **argv)
{
    // --skip: id, rule, dtstart, walk from, range end; for rrule_bound.py.
    if (argc > 1 && std::string(argv[1]) == "--skip") {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::string f[5];
            size_t pos = 0;
            for (int i = 0; i < 5; ++i) {
                const size_t tab = line.find('\t', pos);
                f[i] = line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos);
                pos = tab == std::string::npos ? line.size() : tab + 1;
            }
            skipAndPlain(f[0], f[1], f[2], f[3], f[4]);
        }
        return 0;
    }
    const bool oursOnly = argc > 1 && std::string(argv[1]) == "--ours-only";
    const bool withVisits = argc > 1 && std::string(argv[1]) == "--visits";
    std::string line;
    while (std::getline(std::cin, line)) {
        std::string f[7];
        size_t pos = 0;
        for (int i = 0; i < 7; ++i) {
            const size_t tab = line.find('\t', pos);
            f[i] = line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos);
            pos = tab == std::string::npos ? line.size() : tab + 1;
        }
        std::cout << f[0] << "\tOURS\t" << ours(f[1], f[2], f[3], f[4]) << '\n';
        if (withVisits)
            std::cout << f[0] << "\tVISITS\t" << visits(f[1], f[5], f[6]) << '\n';
        else if (!oursOnly)
            std::cout << f[0] << "\tICAL\t" << libicalIsolated(f[1], f[2], f[3], f[4]) << '\n';
        std::cout.flush();
    }
    return 0;
}
