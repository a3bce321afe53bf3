#include "gui/App.h"
#include "core/texts/AppTexts.h"

#include "gui/AppCorePrivate.h"
#include "gui/MenuBar1.h"
#include "core/update/VersionCheck.h"
#include "gui/wAbout.h"
#include "gui/wMessage.h"
#include "core/export/LiveServerChecks.h"
#include "gui/Window1.h"
#include "gui/KeychainStore.h"
#include "core/settings/SettingsFile.h"
#include "gui/wPrefs.h"
#include "gui/wMySQL.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <cmath>

static App *s_app = nullptr;

App::App(AppServices services, QObject *parent) : QObject(parent), m_d(std::make_unique<AppCorePrivate>())
{
    m_d->services = std::move(services);
    s_app = this;
}
App::~App() { if (s_app == this) s_app = nullptr; }
App *App::instance() { return s_app; }

// Start-up after the application object exists: settings first, because the main
// window's opening relies on them; the version check last, without blocking.
void App::Event_Open()
{
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(true);
    m_d->started = true;
    Preferences(QStringLiteral("R"));
    m_d->settingsRead = true;
    if (m_d->endRequested) {
        // A signal came while they were read.
        endNow();
        return;
    }
    Window1 *main = Window1::instance();
    // The main window carries the application's menu bar (unless it set it itself).
    if (!main->menuWidget())
        main->setMenuBar(MenuBar1::instance());
    main->show();
    // "5.6" -> 56; the small epsilon keeps a version such as 5.6 from truncating
    // to 55 through binary rounding.
    appVersion = int(std::trunc(QStringLiteral(DATELENS_VERSION).toDouble() * 10 + 1e-9));
    startVersionCheck();
}

void App::Event_Close()
{
    if (m_d->closed)
        return;
    m_d->closed = true;
    // A settings file that could not be read at start stays as the user left it.
    if (savesSettingsAtQuit())
        Preferences(QStringLiteral("S"));
}

void App::mainWindowClosing(const QWidget *window)
{
    if (!m_d->started || !QGuiApplication::quitOnLastWindowClosed())
        return;
    // Another window that keeps the program running: this close is no quit.
    for (const QWidget *w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible() || !w->testAttribute(Qt::WA_QuitOnClose))
            continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop)
            return;
    }
    Event_Close();
}

void App::addMenuHandlers()
{
    m_d->menuHandlers.insert(QStringLiteral("FileClose"), [this] { return _FileClose_Action(); });
    m_d->menuHandlers.insert(QStringLiteral("FileOpen"), [this] { return _FileOpen_Action(); });
    m_d->menuHandlers.insert(QStringLiteral("HelpAboutDatelens"), [this] { return _HelpAboutDatelens_Action(); });
    m_d->menuHandlers.insert(QStringLiteral("Preferences"), [this] { return _Preferences_Action(); });
}

std::function<bool()> App::menuHandler(const QString &itemName) const
{
    return m_d->menuHandlers.value(itemName);
}

bool App::_FileClose_Action()
{
    // The main window, never the one in front; with none open there is nothing to close.
    if (Window1 *w = Window1::existing())
        w->close();
    return true;
}

bool App::_FileOpen_Action()
{
    GetFile();
    return true;
}

bool App::_HelpAboutDatelens_Action()
{
    wAbout::instance()->exec();
    return true;
}

bool App::_Preferences_Action()
{
    wPrefs::instance()->exec();
    return true;
}

int App::showMessage(const QString &message, const QString &mode, const QString &detail)
{
    // Whatever wait cursor an operation left, the message shows the arrow.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();

    const bool question = mode == u"C";
    if (messageSink)
        return messageSink(detail.isEmpty() ? message : message + u'\n' + detail, mode);

    // Without a GUI (a command-line use of the core) there is no window to show.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qWarning("%s", qUtf8Printable(message));
        return 0;
    }
    wMessage *w = wMessage::instance();
    w->setMessage(message);
    w->setDetail(detail);
    w->PushButton2()->setVisible(question);
    w->PushButton2()->setEnabled(question);
    if (mode == u"P") {
        w->show();
        w->raise();
        return 0;
    }
    if (w->isVisible() && !w->isModal())
        w->hide(); // shown without waiting before: show it again, modally
    w->exec();
    return w->answer();
}

QString App::settingsPath() const
{
    if (!m_d->services.settingsPath.isEmpty())
        return m_d->services.settingsPath;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QString::fromLatin1(SettingsFile::fileName));
}

PasswordStore &App::passwordStore()
{
    if (!m_d->services.passwordStore)
        m_d->services.passwordStore = std::make_unique<KeychainStore>(QStringLiteral("Datelens Pro"));
    return *m_d->services.passwordStore;
}

ServerChecks &App::serverChecks()
{
    if (!m_d->services.serverChecks) {
        ServerCheckOptions options;
        // The known SSH host keys live beside the settings file.
        options.knownHostsFile = [this] { return knownHostsFileFor(settingsPath()); };
        m_d->services.serverChecks = makeServerChecks(std::move(options));
    }
    return *m_d->services.serverChecks;
}

CheckResult App::chkMySQL(bool getColumns, const HostKeyConfirm &confirm)
{
    wMySQL *extraData = wMySQL::existing();
    const CheckResult result =
        serverChecks().chkMySQL(*this, getColumns, extraData ? &extraData->connection() : nullptr, confirm);
    if (!result.serverEntry.isEmpty())
        MySQL.server = result.serverEntry;
    if (result.columns)
        MySQLtable = *result.columns;
    return result;
}

QString App::chkSSH(SshLink *keep, bool makeTunnel, const HostKeyConfirm &confirm)
{
    return serverChecks().chkSSH(*this, keep, makeTunnel, confirm);
}

void App::startVersionCheck()
{
    if (m_d->versionCheck)
        return; // one check per start
    auto *check = new VersionCheck(this);
    m_d->versionCheck = check;
    check->setUrl(m_d->services.versionCheckUrl.value_or(QUrl(QStringLiteral(DATELENS_UPDATE_URL))));
    check->setCaCertificates(m_d->services.versionCheckCaCertificates);
    connect(check, &VersionCheck::finished, this, [this, check](bool ok, const QString &reply) {
        check->deleteLater();
        versionCheckReplied(ok, reply);
    });
    check->start();
}

void App::versionCheckReplied(bool ok, const QString &reply)
{
    // The reply can arrive while another modal window (a message, the Open
    // dialog) is up; the question waits until that has closed.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(250, this, [this, ok, reply] { versionCheckReplied(ok, reply); });
        return;
    }
    // A failed check is never reported: it only means no question.
    const QString question = ok ? VersionReply::question(reply, appVersion, AppTexts::ltNewVersion()) : QString();
    if (!question.isEmpty()) {
        if (showMessage(question, QStringLiteral("C")) == 1)
            openWebPage();
    }
    emit versionCheckFinished();
}

void App::openWebPage()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral(DATELENS_WEB_URL)));
}
