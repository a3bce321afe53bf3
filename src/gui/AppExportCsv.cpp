// App's CSV export: the save dialog, the file and the closing message.
#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "core/export/CsvWriter.h"
#include "gui/WaitCursor.h"
#include "gui/OccurrenceModel.h"
#include "gui/Window1.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>

void App::ExportDataCSV()
{
    Window1 *window = Window1::existing();
    const QString title = AppTexts::ltWin1Btn1();
    const QString suggested = suggestedCsvName(QDate::currentDate(), file);
    const QString path = QFileDialog::getSaveFileName(window, title, suggested);
    if (path.isEmpty())
        return;

    CsvWriteResult result;
    {
        const WaitCursor wait;
        result = writeCsv(path, window ? window->listModel().table() : OccurrenceTable(), textQual);
    }
    if (result.status == CsvWriteResult::Ok) {
        showMessage(AppTexts::ltExportCSV2(), QString());
        return;
    }
    // A failed write is never reported as success; the target stays as it was.
    showMessage(result.error.isEmpty() ? AppTexts::ltExportCSV1() : result.error, QString());
}
