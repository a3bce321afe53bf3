// The same work done with libical, for comparison: parse the file and expand
// every rule up to the same end.
#include <libical/ical.h>

#include <QByteArray>

// Returns the count of starts up to 23:59:59 on the end date, with no lower bound, or -1 if the
// parser yields no component.
long long libicalParseAndExpand(const QByteArray &text, int endYear, int endMonth, int endDay)
{
    icalcomponent *cal = icalparser_parse_string(text.constData());
    if (!cal)
        return -1;
    struct icaltimetype end = icaltime_null_time();
    end.year = endYear;
    end.month = endMonth;
    end.day = endDay;
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
    long long occurrences = 0;
    for (icalcomponent *ev = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT)) {
        icalproperty *rp = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY);
        struct icaltimetype start = icalcomponent_get_dtstart(ev);
        // An event without a rule counts once, whatever its date.
        if (!rp) {
            ++occurrences;
            continue;
        }
        struct icalrecurrencetype rule = icalproperty_get_rrule(rp);
        icalrecur_iterator *it = icalrecur_iterator_new(rule, start);
        // A rule libical cannot iterate adds nothing, not even the event's own start.
        if (!it)
            continue;
        for (struct icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
             t = icalrecur_iterator_next(it)) {
            // Starts come in ascending order, so the first one past the end finishes the event; a
            // rule without COUNT or UNTIL relies on this to stop.
            if (icaltime_compare(t, end) > 0)
                break;
            ++occurrences;
        }
        icalrecur_iterator_free(it);
    }
    icalcomponent_free(cal);
    return occurrences;
}
