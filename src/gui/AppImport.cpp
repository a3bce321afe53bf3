// App's import operations: choosing and opening a file, rebuilding the list and
// the date range. The work itself is done by the core (core/ics and core/occurrences);
// this is the glue to the windows.
#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "core/ics/DateText.h"
#include "core/ics/CalendarRead.h"
#include "core/occurrences/ImportOptions.h"
#include "core/occurrences/OccurrenceRows.h"
#include "core/occurrences/OccurrenceTable.h"
#include "gui/Window1.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <new>

namespace {
// The last count of unreadable events told for a file, so that view changes do
// not repeat the same message.
QString s_toldFile;
int s_toldCount = -1;
} // namespace

void App::GetFile()
{
    QApplication::restoreOverrideCursor();
    const QString path = QFileDialog::getOpenFileName(Window1::instance(), AppTexts::ltGetFile1());
    if (path.isEmpty())
        return; // cancelled: the file shown stays
    openFile(path);
}

void App::openFile(const QString &path)
{
    // Opening reads from disk again, even the file shown: it may have changed.
    // What was shown stays when the file cannot be read.
    EventCache fresh;
    QString error;
    bool read = false;
    try {
        read = readCalendarFile(path, fresh, &error);
    } catch (const std::bad_alloc &) {
        error = AppTexts::ltErrorIcsMemory().arg(QFileInfo(path).fileName());
    }
    if (!read) {
        showMessage(error);
        return;
    }
    file = path;
    lineCache = std::move(fresh);
    s_toldFile.clear();
    ProcessFile();
}

void App::Event_OpenDocument(const QString &path)
{
    if (!path.isEmpty())
        openFile(path);
}

void App::ProcessFile()
{
    Window1 *w = Window1::instance();
    ImportOptions options;
    options.from = dateFrom.date();
    options.to = dateTo.date();
    options.colStatus = colStatus;
    options.sortCol = int(sortCol);
    options.sortOrder = w->sortOrder();
    options.separator = w->separatorText();
    options.dateStyle = DateCellStyle::Localised;

    if (file.isEmpty()) {
        w->showOccurrences(buildOccurrenceTable(nullptr, options));
        return;
    }
    try {
        showFile(options);
    } catch (const std::bad_alloc &) {
        // Nothing half-built is shown: the list keeps what it showed.
        showMessage(AppTexts::ltErrorListMemory().arg(QFileInfo(file).fileName()));
    }
}

void App::showFile(ImportOptions &options)
{
    Window1 *w = Window1::instance();
    if (lineCache.path != file || !lineCache.calendar) {
        QString error;
        if (!readCalendarFile(file, lineCache, &error)) {
            // The list and the cache stay as they were.
            showMessage(error);
            return;
        }
    }
    options.fileName = QFileInfo(file).fileName();
    OccurrenceTable table = buildOccurrenceTable(lineCache.calendar, options);
    const int skipped = table.skippedEvents;
    const int cutShort = table.cutShortEvents;
    const int total = w->showOccurrences(std::move(table));
    if (total > 900)
        w->widenTo(total);
    w->setWindowTitle(options.fileName);
    if (skipped > 0 && (s_toldFile != file || s_toldCount != skipped)) {
        s_toldFile = file;
        s_toldCount = skipped;
        showMessage(skippedEventsMessage(skipped, cutShort));
    }
}

void App::setDateRange()
{
    dateRangeForMode(dateRange, QDateTime::currentDateTime(), dateFrom, dateTo);
    Window1::instance()->setDateCaptions(abbreviatedDate(dateFrom.date()), abbreviatedDate(dateTo.date()));
}

QDateTime App::StrToDate(const QString &text) { return strToDate(text); }
