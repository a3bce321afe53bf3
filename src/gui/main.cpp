// Start-up: the application object, then its open event (settings, main window,
// version check), then the files the desktop handed over; the settings are saved
// once the last window has closed.
#include "gui/App.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileOpenEvent>

namespace {

// The open-document request of platforms that send it as an event.
class OpenDocumentFilter : public QObject {
public:
    explicit OpenDocumentFilter(App *app) : m_app(app) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FileOpen) {
            const QString path = static_cast<QFileOpenEvent *>(event)->file();
            if (!path.isEmpty())
                m_app->Event_OpenDocument(path);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    App *m_app;
};

} // namespace

int main(int argc, char **argv)
{
    // High-resolution support is on by default in Qt 6; windows follow the
    // system's light or dark palette.
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("datelens-pro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DATELENS_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("datelens-pro"));

    App app;
    app.addMenuHandlers();
    app.quitOnTerminationSignal();
    OpenDocumentFilter filter(&app);
    qapp.installEventFilter(&filter);

    app.Event_Open();
    // A signal during the start has saved the settings already.
    if (app.endRequested())
        return 0;
    // Paths on the command line are this platform's open-document request.
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (const QString &path : args)
        app.Event_OpenDocument(QFileInfo(path).absoluteFilePath());

    const int rc = app.endRequested() ? 0 : qapp.exec();
    app.Event_Close();
    return rc;
}
