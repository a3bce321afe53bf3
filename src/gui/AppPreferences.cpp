// App's settings: read once at start, saved at quit and on OK in the preferences
// dialog. The file never holds a password; the two passwords live in the
// credential store.
#include "gui/App.h"

#include "gui/AppCorePrivate.h"
#include "core/settings/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {


// Writes content so that a failure never leaves a cut file behind, readable and
// writable by the owner only.
QString writeAtomically(const QString &path, const QByteArray &content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return AppTexts::ltPrefsFolderNotMade();
    QSaveFile out(path);
    // Unbuffered, so that a short write shows in the count written: a buffered
    // QSaveFile can commit a cut file after the file system refused the rest.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return out.errorString();
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (qsizetype done = 0; done < content.size();) {
        const qint64 n = out.write(content.constData() + done, content.size() - done);
        if (n <= 0) {
            const QString error = out.errorString();
            out.cancelWriting();
            return error.isEmpty() ? AppTexts::ltPrefsWriteCut() : error;
        }
        done += n;
    }
    if (!out.commit())
        return out.errorString();
    return {};
}

// Where a settings file that could not be read completely is kept before it is
// written over: beside it, under a name no earlier copy holds.
QString keptFilePath(const QString &path)
{
    const QString base = path + QStringLiteral(".unreadable");
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

} // namespace

bool App::Preferences(const QString &mode)
{
    const QString path = settingsPath();

    // Keeps a password in the credential store; where none answers, it stays in
    // App for this run only, and the user hears of it once.
    auto keep = [this](const QString &account, const QString &secret) {
        if (secret.isEmpty() && d_->passwordsNotRead.contains(account))
            return false;
        const auto r = secret.isEmpty() ? passwordStore().remove(account) : passwordStore().write(account, secret);
        if (r == PasswordStore::Result::Unavailable && !secret.isEmpty() && !d_->toldPasswordsNotKept) {
            d_->toldPasswordsNotKept = true;
            showMessage(ltPrefsNoCredentialStore(), QString());
        }
        if (r == PasswordStore::Result::Ok)
            d_->passwordsNotRead.removeAll(account);
        return r == PasswordStore::Result::Ok;
    };
    auto fetch = [this](const QString &account, QString &entry) {
        QString secret;
        const auto r = passwordStore().read(account, &secret);
        if (r == PasswordStore::Result::Ok)
            entry = secret;
        else if (r == PasswordStore::Result::Unavailable && !d_->passwordsNotRead.contains(account))
            d_->passwordsNotRead << account;
    };

    if (mode == u"R") {
        QString error;
        bool created = false;
        if (!QFileInfo::exists(path)) {
            error = writeAtomically(path, SettingsFile::defaultContent());
            created = true;
        }
        SettingsFile::ReadResult read;
        if (error.isEmpty()) {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly)) {
                error = in.errorString();
                d_->keepSettingsFileAtQuit = true;
                d_->keepSettingsFileBeforeSaving = true;
            } else {
                read = SettingsFile::read(in.readAll(), *this);
            }
        }
        if (!error.isEmpty()) {
            // Start with the defaults and tell the user why. The stored passwords
            // belong to the settings that could not be read: a later save must
            // not take the defaults' empty ones for the user's choice.
            SettingsFile::read(SettingsFile::defaultContent(), *this);
            for (const QString &account : {PasswordAccounts::mysql, PasswordAccounts::ssh})
                if (!d_->passwordsNotRead.contains(account))
                    d_->passwordsNotRead << account;
            showMessage((created ? ltPrefsFileNotCreated() : ltPrefsFileNotRead())
                                .arg(QDir::toNativeSeparators(path), error)
                            + QLatin1Char(' ')
                            + (d_->keepSettingsFileAtQuit ? ltPrefsDefaultsFileKept() : ltPrefsDefaults()),
                        QString());
            return false;
        }
        if (!read.unreadable.isEmpty()) {
            // Everything else has been read; the original stays whole beside the
            // file before the settings are first written over it.
            d_->keepSettingsFileBeforeSaving = true;
            QStringList places;
            for (const SettingsFile::UnreadableValue &v : read.unreadable)
                places << ltPrefsValuePlace().arg(v.line).arg(v.section);
            showMessage(ltPrefsPartlyRead()
                            .arg(QDir::toNativeSeparators(path), places.join(QStringLiteral(", ")),
                                 QDir::toNativeSeparators(keptFilePath(path))),
                        QString());
        }

        // A password an old file still held moves to the credential store, and
        // the file is written again at once without it.
        bool moved = false;
        if (!read.mysqlPasswordInFile.isEmpty())
            moved = keep(PasswordAccounts::mysql, read.mysqlPasswordInFile) || moved;
        if (!read.sshPasswordInFile.isEmpty() && SSH.savesPassword())
            moved = keep(PasswordAccounts::ssh, read.sshPasswordInFile) || moved;
        if (moved)
            writeAtomically(path, SettingsFile::write(*this));

        if (MySQL.password.isEmpty())
            fetch(PasswordAccounts::mysql, MySQL.password);
        if (SSH.password.isEmpty() && SSH.savesPassword())
            fetch(PasswordAccounts::ssh, SSH.password);
        return true;
    }

    if (mode == u"S") {
        QString kept;
        if (d_->keepSettingsFileBeforeSaving && QFileInfo::exists(path)) {
            kept = keptFilePath(path);
            QString error;
            if (!QFile::copy(path, kept)) {
                error = QFile(path).open(QIODevice::ReadOnly) ? ltPrefsCopyNotMade() : ltPrefsFileUnreadable();
            }
            if (!error.isEmpty()) {
                showMessage(ltPrefsNotKept()
                                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(kept), error),
                            QString());
                return false;
            }
            QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            d_->keepSettingsFileBeforeSaving = false;
        }
        // The state agrees with the file from now on.
        textQual = SettingsFile::storedTextQualifier(textQual);
        const QString error = writeAtomically(path, SettingsFile::write(*this));
        if (!error.isEmpty()) {
            showMessage(ltPrefsNotSaved()
                            .arg(QDir::toNativeSeparators(path), error),
                        QString());
            return false;
        }
        if (!kept.isEmpty())
            showMessage(ltPrefsSavedOldKept()
                            .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(kept)),
                        QString());
        // The file has been written as the user meant it; quitting may write it again.
        d_->keepSettingsFileAtQuit = false;
        keep(PasswordAccounts::mysql, MySQL.password);
        keep(PasswordAccounts::ssh, SSH.savesPassword() ? SSH.password : QString());
        return true;
    }
    return true;
}
