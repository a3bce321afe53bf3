#pragma once
// What the import keeps of the calendar file last read, keyed by its exact path,
// so that a view change rebuilds the list without opening the file again.
//
// It holds the file's events as read from its unfolded lines (dates parsed, texts
// unescaped), not the lines themselves: every later run would derive the same
// events from the same lines, so a rerun starts where the reading left off.

#include <QString>

#include <memory>

struct ParsedCalendar;

struct EventCache {
    /// Path of the file whose events are held; empty when none.
    QString path;
    /// The events of that file; nullptr when none.
    std::shared_ptr<const ParsedCalendar> calendar;

    /// Forgets the file, so that the next run reads it from disk.
    void clear()
    {
        path.clear();
        calendar.reset();
    }
};
