// App's settings: read once at start, saved at quit and on OK in the preferences
// dialog. The file's life is the settings store's; here is what the user is
// told about it.
#include "gui/App.h"
#include "core/texts/AppTexts.h"

#include "gui/AppCorePrivate.h"
#include "gui/KeychainStore.h"

#include <QDir>

namespace {

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

} // namespace

// Callers that don't decide about passwords, such as the session manager's save request, come
// through here and pass KeepStored.
bool App::Preferences(const QString &mode) { return Preferences(mode, SettingsStore::Passwords::KeepStored); }

// Mode "R" opens the settings file and "S" saves it; with another mode the call just sets the path
// and returns true. False means that the open ended as NotCreated, NotRead or NotText, or the save
// as NotKept or NotSaved. A partly read file still returns true, after a message.
bool App::Preferences(const QString &mode, SettingsStore::Passwords passwords)
{
    SettingsStore &store = m_d->settings;
    store.setPath(settingsPath());
    const QString path = native(store.path());

    // Where no credential store answers, the passwords stay in App for this
    // run only, and the user hears of it once.
    auto tellIfNotKept = [this](bool notKept) {
        // The flag lives in m_d, so a notice given at start is not repeated by later saves. It is
        // set before the message, because a message can run an event loop in which this method may
        // be entered again.
        if (notKept && !m_d->toldPasswordsNotKept) {
            m_d->toldPasswordsNotKept = true;
            showMessage(AppTexts::ltPrefsNoCredentialStore(), QString());
        }
    };

    auto tellIfInFile = [this, path](bool inFile) {
        if (inFile && !m_d->toldPasswordsInFile) {
            m_d->toldPasswordsInFile = true;
            showMessage(AppTexts::ltPrefsPasswordsInFile().arg(path), QString());
        }
    };

    if (mode == u"R") {
        const SettingsStore::Opened opened = store.open(*this, passwordStore());
        // Read and PartlyRead leave the switch and go on to the password notices below; the other
        // outcomes return at once and skip them.
        switch (opened.start) {
        case SettingsStore::Start::Read:
            break;
        case SettingsStore::Start::NotCreated:
            // One arg call fills both places in a single pass, so a path that itself contains "%2"
            // is not filled in by the error text.
            showMessage(AppTexts::ltPrefsFileNotCreated().arg(path, opened.error) + QLatin1Char(' ') + AppTexts::ltPrefsDefaults(),
                        QString());
            return false;
        case SettingsStore::Start::NotRead:
            showMessage(AppTexts::ltPrefsFileNotRead().arg(path, opened.error) + QLatin1Char(' ') + AppTexts::ltPrefsDefaultsFileKept(),
                        QString());
            return false;
        case SettingsStore::Start::NotText:
            showMessage(AppTexts::ltPrefsNotText().arg(path, native(opened.keptPath))
                            + (opened.passwordsMoved ? QLatin1Char(' ') + AppTexts::ltPrefsPasswordsMoved() : QString()),
                        QString());
            return false;
        case SettingsStore::Start::PartlyRead: {
            QStringList places;
            // A value without a section is told by its line alone, otherwise by line and section.
            // The number goes in first, so a marker such as "%1" inside a section name is left as
            // it stands.
            for (const SettingsFile::UnreadableValue &v : opened.unreadable)
                places << (v.section.isEmpty() ? AppTexts::ltPrefsLinePlace().arg(v.line)
                                               : AppTexts::ltPrefsValuePlace().arg(v.line).arg(v.section));
            QString message = AppTexts::ltPrefsPartlyRead().arg(path, places.join(QStringLiteral(", ")), native(opened.keptPath));
            if (opened.passwordsMoved)
                message += QLatin1Char(' ') + AppTexts::ltPrefsPasswordsMoved();
            showMessage(message, QString());
            break;
        }
        }
        if (opened.passwordsLeftInClear) {
            QStringList lines;
            for (const int line : opened.passwordLines)
                lines << QString::number(line);
            showMessage(AppTexts::ltPrefsPasswordsLeftInClear().arg(path, opened.error, lines.join(QStringLiteral(", "))),
                        QString());
        }
        // A locked store takes precedence over one that gave no answer, so at most one of these
        // two messages appears.
        if (opened.storeLocked)
            showMessage(AppTexts::ltPrefsStoreLocked(), QString());
        else if (opened.storeNoAnswer)
            showMessage(AppTexts::ltPrefsStoreNoAnswer().arg(KeychainStore::kAnswerWaitSeconds), QString());
        tellIfInFile(opened.passwordsInFile);
        tellIfNotKept(opened.passwordsNotKept);
        return true;
    }

    if (mode == u"S") {
        const SettingsStore::Saved saved = store.save(*this, passwordStore(), passwords);
        switch (saved.outcome) {
        case SettingsStore::Save::NotKept:
            showMessage(AppTexts::ltPrefsNotKept().arg(path, native(saved.keptPath), saved.error), QString());
            return false;
        case SettingsStore::Save::NotSaved:
            showMessage(AppTexts::ltPrefsNotSaved().arg(path, saved.error), QString());
            return false;
        case SettingsStore::Save::Saved:
            break;
        }
        // A kept path after a successful save tells the user where the old file went; the result
        // is still true.
        if (!saved.keptPath.isEmpty())
            showMessage(AppTexts::ltPrefsSavedOldKept().arg(path, native(saved.keptPath)), QString());
        tellIfInFile(saved.passwordsInFile);
        tellIfNotKept(saved.passwordsNotKept);
        return true;
    }
    return true;
}

// The session manager's request asks this before it calls Preferences with "S".
bool App::savesSettingsAtQuit() const { return m_d->settings.savesAtQuit(); }
