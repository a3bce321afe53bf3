#pragma once
// The settings file's life: made with the defaults on a first start, read at
// start, written whole and atomically, the original kept beside it before a
// file that could not be read completely is written over, and passwords that
// old files held moved to the credential store. What the user is told about
// any of it is the caller's; this reports what happened.

#include "core/settings/AppState.h"
#include "core/settings/PasswordStore.h"
#include "core/settings/SettingsFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SettingsStore {
public:
    /// How the file was found at start.
    enum class Start {
        Read,        ///< every value read
        PartlyRead,  ///< some values or lines could not be read; the rest was
        NotCreated,  ///< there was none, and the default one could not be made
        NotRead,     ///< it could not be opened or read
        NotText      ///< it is not text in the file's encoding
    };
    struct Opened {
        Start start = Start::Read;
        /// The platform's reason (NotCreated, NotRead).
        QString error;
        /// What could not be read (PartlyRead).
        QList<SettingsFile::UnreadableValue> unreadable;
        /// Where the original will be kept before it is written over
        /// (PartlyRead, NotText).
        QString keptPath;
        /// A password could not be handed to the credential store.
        bool passwordsNotKept = false;
        /// Passwords the file holds in clear text stay there: no credential
        /// store could take them.
        bool passwordsInFile = false;
        /// Passwords the file held moved to the credential store; the copy
        /// kept of the file (keptPath) does not hold them either.
        bool passwordsMoved = false;
        /// They moved, but the file could not be written again without them
        /// (why in error): it still holds them in clear text.
        bool passwordsLeftInClear = false;
        /// The lines of the file that held the passwords that moved.
        QList<int> passwordLines;
        /// The credential store did not answer, or it is locked: the saved
        /// passwords could not be read (they stay kept in it).
        bool storeNoAnswer = false;
        bool storeLocked = false;
    };

    /// Who decides about the passwords kept in the credential store.
    enum class Passwords {
        /// Quit and other saves: passwords are kept, none is removed.
        KeepStored,
        /// The user confirmed the passwords as the preferences showed them: an
        /// empty MySQL password, or "Save password" off, removes a kept one.
        AsShown
    };
    enum class Save {
        Saved,
        NotKept,   ///< the original could not be kept first: nothing written
        NotSaved   ///< the file could not be written; it stays as it was
    };
    struct Saved {
        Save outcome = Save::Saved;
        QString error;
        /// Where this save kept the original first (also where it could not).
        QString keptPath;
        bool passwordsNotKept = false;
        /// Passwords an older file held stay in the file: no credential store
        /// could take them yet.
        bool passwordsInFile = false;
    };

    void setPath(const QString &path) { m_path = path; }
    const QString &path() const { return m_path; }

    /// Reads the file into state (made with the defaults first when there is
    /// none), then the passwords from the credential store.
    Opened open(AppState &state, PasswordStore &passwords);
    /// Writes state into the file. Settings that another running copy of the
    /// program changed in the file since this one read or wrote it, and this
    /// one did not change, are taken into state first, so that neither copy
    /// undoes the other's changes.
    Saved save(AppState &state, PasswordStore &passwords, Passwords choice);
    /// Quitting writes the file, unless it could not be read at start and has
    /// not been written since.
    bool savesAtQuit() const { return m_savesAtQuit; }

    /// Where an unreadable settings file is kept: beside it, under a name no
    /// earlier copy holds.
    static QString keptFilePath(const QString &path);
    /// The lock file beside the settings file that a save holds while it
    /// reads, merges and writes, so that running copies save one at a time.
    static QString lockFilePath(const QString &path);
    /// How long a save waits for another copy's save to end before it gives up.
    static constexpr int kLockWaitMs = 10000;

private:
    /// Keeps or removes one password; false when the store did not take it.
    bool keepPassword(PasswordStore &passwords, const QString &account, const QString &secret, bool mayRemove);
    /// Hands the passwords the file held to the credential store; the lines
    /// of those it took. Those it did not take go into notTaken, when given.
    QList<int> movePasswords(PasswordStore &passwords, const SettingsFile::ReadResult &read, const SshSettings &ssh,
                             QHash<QString, QString> *notTaken);
    PasswordStore::Result fetchPassword(PasswordStore &passwords, const QString &account, QString &entry);
    QString writeFile(const QByteArray &content) const;

    QString m_path;
    bool m_savesAtQuit = true;
    /// The next save keeps the file first: the original bytes when they were
    /// read, else a copy of the file itself.
    bool m_keepBeforeSaving = false;
    std::optional<QByteArray> m_original;
    /// The settings and bytes as this copy last read or wrote them.
    std::optional<AppState> m_base;
    QByteArray m_lastBytes;
    /// Accounts whose password could not be read at start: an empty entry then
    /// means "unknown", and nothing may remove what the store holds.
    QStringList m_passwordsNotRead;
    /// What the credential store is known to hold, to spare it writes.
    QHash<QString, QString> m_inStore;
    /// Passwords the file held that no credential store has taken yet: they
    /// stay in the file until one does, as nobody asked to drop them.
    QHash<QString, QString> m_inFile;
};
