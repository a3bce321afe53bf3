#pragma once
// The unfolded lines of the calendar file last read and its native path, so that
// a view change parses again without opening the file.

#include <QString>
#include <QStringList>

struct LineCache {
    /// Native path of the file whose lines are held; empty when none.
    QString filesv;
    /// The unfolded lines.
    QStringList calLines;
};
