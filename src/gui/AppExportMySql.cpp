// App's MySQL export: the wait cursor, the progress of a long run and the
// closing message around the export itself.
#include "gui/App.h"
#include "core/export/MySqlExport.h"
#include "gui/WaitCursor.h"
#include "gui/OccurrenceModel.h"
#include "gui/Window1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QProgressDialog>

#include <memory>
#include <optional>

namespace {

// The one place that reads the list's rows for the MySQL export: the text of
// a list column's cell as the export writes it (a line feed for a line break).
ExportRows listRowsForExport(const Window1 *window)
{
    ExportRows rows;
    if (!window)
        return rows;
    const OccurrenceModel *list = &window->listModel();
    rows.rowCount = list->rowCount();
    rows.columnCount = list->columnCount();
    rows.cell = [list](int row, int column) { return list->cell(row, column, CellStyle::MySql); };
    return rows;
}

// Rows done of rows to do, shown once a run takes longer than a moment; keeps
// the windows painted meanwhile.
class ExportProgressWindow {
public:
    explicit ExportProgressWindow(QWidget *parent) : m_parent(parent) { m_clock.start(); }
    ExportProgressWindow(const ExportProgressWindow &) = delete;
    ExportProgressWindow &operator=(const ExportProgressWindow &) = delete;

    void busy() { m_wait.emplace(); }
    void update(int done, int total)
    {
        if (!m_dialog) {
            if (m_clock.elapsed() < 400 || done >= total)
                return;
            m_dialog = std::make_unique<QProgressDialog>(QString(), QString(), 0, total, m_parent);
            m_dialog->setWindowModality(Qt::WindowModal);
            m_dialog->setCancelButton(nullptr);
            m_dialog->setMinimumDuration(0);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            auto *bar = new QProgressBar;
            bar->setFormat(QStringLiteral("%v / %m"));
            bar->setTextVisible(true);
            m_dialog->setBar(bar);
        }
        if (done != total && m_step.isValid() && m_step.elapsed() < 50)
            return;
        m_step.start();
        m_dialog->setMaximum(total);
        m_dialog->setValue(done);
        QApplication::processEvents();
    }
private:
    QWidget *m_parent;
    QElapsedTimer m_clock;
    QElapsedTimer m_step;
    std::unique_ptr<QProgressDialog> m_dialog;
    std::optional<WaitCursor> m_wait;
};

} // namespace

void App::ExportDataMySQL()
{
    // Without the extra-data window, the values picked last time go in again.
    ExportDataMySQL(savedPicks(MySQLmatch));
}

void App::ExportDataMySQL(const ExtraDataPicks &picks)
{
    Window1 *window = Window1::existing();
    QString message;
    {
        ExportProgressWindow progress(window);
        message = exportToMySql(*this, serverChecks(), listRowsForExport(window), picks,
                                [&] { progress.busy(); },
                                [&](int done, int total) { progress.update(done, total); });
    }
    showMessage(message, QString());
}
