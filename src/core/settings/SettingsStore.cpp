#include "core/settings/SettingsStore.h"

#include "core/files/AtomicFile.h"
#include "core/texts/AppTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <utility>

namespace {

// Takes theirs where mine is still what both started from.
template <typename T>
void takeTheirs(T &mine, const T &base, const T &theirs)
{
    if (mine == base)
        mine = theirs;
}

template <typename S, typename... Members>
void takeTheirFields(S &mine, const S &base, const S &theirs, Members S::*...members)
{
    (takeTheirs(mine.*members, base.*members, theirs.*members), ...);
}

// The settings the file keeps, one by one: what another copy changed and this
// one did not is taken from the file. Passwords are not in the file.
void takeOtherChanges(const AppState &base, const AppState &theirs, AppState &mine)
{
    for (qsizetype i = 0; i < mine.colStatus.size() && i < base.colStatus.size() && i < theirs.colStatus.size(); ++i)
        takeTheirs(mine.colStatus[i], base.colStatus[i], theirs.colStatus[i]);
    takeTheirFields(mine, base, theirs, &AppState::decSep, &AppState::sortCol, &AppState::dateRange,
                    &AppState::textQual, &AppState::MySQLtable);
    takeTheirFields(mine.MySQL, base.MySQL, theirs.MySQL, &MySqlSettings::server, &MySqlSettings::port,
                    &MySqlSettings::user, &MySqlSettings::database, &MySqlSettings::table, &MySqlSettings::useSsh,
                    &MySqlSettings::unused);
    ColumnMapping &c = mine.MySQLmatch;
    const ColumnMapping &cb = base.MySQLmatch, &ct = theirs.MySQLmatch;
    for (int i = 0; i < kDataColumns; ++i)
        takeTheirs(c.columns[i], cb.columns[i], ct.columns[i]);
    for (int i = 0; i < kExtraDataFields; ++i)
        takeTheirs(c.extraData[i], cb.extraData[i], ct.extraData[i]);
    takeTheirFields(c, cb, ct, &ColumnMapping::unit, &ColumnMapping::implicitDecimals, &ColumnMapping::unused);
    takeTheirFields(mine.SSH, base.SSH, theirs.SSH, &SshSettings::server, &SshSettings::port, &SshSettings::user,
                    &SshSettings::savePassword, &SshSettings::reserved, &SshSettings::unused);
}

std::optional<QByteArray> readWhole(const QString &path, QString *error = nullptr)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return std::nullopt;
    }
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = in.errorString();
        return std::nullopt;
    }
    return bytes;
}

const QStringList &bothAccounts()
{
    static const QStringList accounts{PasswordAccounts::mysql, PasswordAccounts::ssh};
    return accounts;
}

} // namespace

QString SettingsStore::lockFilePath(const QString &path) { return path + QStringLiteral(".lock"); }

QString SettingsStore::keptFilePath(const QString &path)
{
    const QString base = path + QStringLiteral(".unreadable");
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

QString SettingsStore::writeFile(const QByteArray &content) const
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return AppTexts::ltPrefsFolderNotMade();
    return writeFileAtomically(m_path, content);
}

bool SettingsStore::keepPassword(PasswordStore &passwords, const QString &account, const QString &secret,
                                 bool mayRemove)
{
    if (secret.isEmpty() && (!mayRemove || m_passwordsNotRead.contains(account)))
        return true;
    if (!secret.isEmpty() && m_inStore.value(account) == secret)
        return true;
    const auto r = secret.isEmpty() ? passwords.remove(account) : passwords.write(account, secret);
    if (r != PasswordStore::Result::Ok)
        return secret.isEmpty();
    m_passwordsNotRead.removeAll(account);
    if (secret.isEmpty())
        m_inStore.remove(account);
    else
        m_inStore.insert(account, secret);
    return true;
}

PasswordStore::Result SettingsStore::fetchPassword(PasswordStore &passwords, const QString &account, QString &entry)
{
    QString secret;
    const auto r = passwords.read(account, &secret);
    if (r == PasswordStore::Result::Ok) {
        entry = secret;
        m_inStore.insert(account, secret);
    } else if (r != PasswordStore::Result::NotFound && !m_passwordsNotRead.contains(account)) {
        m_passwordsNotRead << account;
    }
    return r;
}

QList<int> SettingsStore::movePasswords(PasswordStore &passwords, const SettingsFile::ReadResult &read,
                                        const SshSettings &ssh, QHash<QString, QString> *notTaken)
{
    QList<int> moved;
    auto move = [&](const QString &account, const QString &secret, int line) {
        if (secret.isEmpty())
            return;
        if (keepPassword(passwords, account, secret, false))
            moved << line;
        else if (notTaken)
            notTaken->insert(account, secret);
    };
    move(PasswordAccounts::mysql, read.mysqlPasswordInFile, read.mysqlPasswordLine);
    // The file keeps an SSH password only while "Save password" is on.
    if (ssh.savesPassword())
        move(PasswordAccounts::ssh, read.sshPasswordInFile, read.sshPasswordLine);
    return moved;
}

SettingsStore::Opened SettingsStore::open(AppState &state, PasswordStore &passwords)
{
    Opened opened;
    std::optional<QByteArray> bytes;
    if (!QFileInfo::exists(m_path)) {
        opened.error = writeFile(SettingsFile::defaultContent());
        if (!opened.error.isEmpty())
            opened.start = Start::NotCreated;
    }
    if (opened.error.isEmpty()) {
        bytes = readWhole(m_path, &opened.error);
        if (!bytes) {
            opened.start = Start::NotRead;
            // Quitting must not write over a file nobody could read; OK keeps
            // a copy of it first.
            m_savesAtQuit = false;
            m_keepBeforeSaving = true;
        }
    }
    SettingsFile::ReadResult read;
    if (bytes)
        read = SettingsFile::read(*bytes, state);
    if (!bytes || read.notText) {
        // The defaults, and the stored passwords belong to the settings that
        // could not be read: a later save must not take the defaults' empty
        // ones for the user's choice.
        if (!bytes)
            SettingsFile::read(SettingsFile::defaultContent(), state);
        for (const QString &account : bothAccounts())
            if (!m_passwordsNotRead.contains(account))
                m_passwordsNotRead << account;
        if (read.notText) {
            opened.start = Start::NotText;
            m_savesAtQuit = false;
            m_keepBeforeSaving = true;
            m_original = *bytes;
            opened.keptPath = keptFilePath(m_path);
            // The file is not read, but the passwords an older version left in
            // it move to the credential store all the same, so that the copy
            // kept of it need not hold them in clear text.
            // Those no store takes stay in that copy.
            AppState unread;
            const auto passwordsRead = SettingsFile::read(SettingsFile::asText(*bytes), unread);
            const QList<int> movedLines = movePasswords(passwords, passwordsRead, unread.SSH, nullptr);
            if (!movedLines.isEmpty()) {
                opened.passwordsMoved = true;
                m_original = SettingsFile::withLinesEmptied(*m_original, movedLines);
            }
        }
        return opened;
    }

    m_base = state;
    m_lastBytes = *bytes;
    if (!read.unreadable.isEmpty()) {
        // The original stays whole beside the file before anything is written
        // over it: the bytes as read now, whatever happens to the file later.
        opened.start = Start::PartlyRead;
        opened.unreadable = read.unreadable;
        m_keepBeforeSaving = true;
        m_original = *bytes;
        opened.keptPath = keptFilePath(m_path);
    }

    // A password an old file still held moves to the credential store, and
    // the file is written again at once without it. Where no store takes it,
    // it stays where it was.
    const QList<int> movedLines = movePasswords(passwords, read, state.SSH, &m_inFile);
    opened.passwordsInFile = !m_inFile.isEmpty();
    if (!movedLines.isEmpty()) {
        opened.passwordsMoved = true;
        opened.passwordLines = movedLines;
        // The copy kept of the file is no place for them either.
        if (m_original)
            m_original = SettingsFile::withLinesEmptied(*m_original, movedLines);
        const Saved saved = save(state, passwords, Passwords::KeepStored);
        if (saved.outcome != Save::Saved) {
            opened.passwordsLeftInClear = true;
            opened.error = saved.error;
        }
    }

    QList<PasswordStore::Result> fetched;
    if (state.MySQL.password.isEmpty())
        fetched << fetchPassword(passwords, PasswordAccounts::mysql, state.MySQL.password);
    if (state.SSH.password.isEmpty() && state.SSH.savesPassword()) {
        fetched << fetchPassword(passwords, PasswordAccounts::ssh, state.SSH.password);
    } else if (read.sshSavePasswordLost && state.SSH.password.isEmpty()) {
        // The flag could not be read; a password the store keeps says it was on.
        fetched << fetchPassword(passwords, PasswordAccounts::ssh, state.SSH.password);
        if (!state.SSH.password.isEmpty())
            state.SSH.savePassword = QStringLiteral("1");
    }
    opened.storeNoAnswer = fetched.contains(PasswordStore::Result::NoAnswer);
    opened.storeLocked = fetched.contains(PasswordStore::Result::Locked);
    return opened;
}

SettingsStore::Saved SettingsStore::save(AppState &state, PasswordStore &passwords, Passwords choice)
{
    Saved saved;
    // Two copies ending at once (a logout) must not both read the file before
    // either has written it: one would write over the other's changes. The
    // read, the merge and the write go one copy at a time. A folder that
    // takes no lock file takes no other copy's lock either.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QLockFile lock(lockFilePath(m_path));
    if (!lock.tryLock(kLockWaitMs) && lock.error() == QLockFile::LockFailedError) {
        saved.outcome = Save::NotSaved;
        saved.error = AppTexts::ltPrefsLockHeld().arg(QDir::toNativeSeparators(lockFilePath(m_path)));
        return saved;
    }
    // Another running copy may have written the file since this one read it.
    if (const auto disk = readWhole(m_path); disk && m_base && *disk != m_lastBytes) {
        AppState theirs;
        const auto read = SettingsFile::read(*disk, theirs);
        if (!read.notText && read.unreadable.isEmpty()) {
            takeOtherChanges(*m_base, theirs, state);
        } else if (!m_keepBeforeSaving) {
            m_keepBeforeSaving = true;
            m_original = *disk;
        }
    }

    if (m_keepBeforeSaving && (m_original || QFileInfo::exists(m_path))) {
        saved.keptPath = keptFilePath(m_path);
        QString error;
        if (m_original) {
            error = writeFileAtomically(saved.keptPath, *m_original);
        } else if (const auto bytes = readWhole(m_path)) {
            // The copy is written as every other file of the settings folder:
            // owner-only from its first byte, and whole or not at all.
            if (!writeFileAtomically(saved.keptPath, *bytes).isEmpty())
                error = AppTexts::ltPrefsCopyNotMade();
        } else {
            error = AppTexts::ltPrefsFileUnreadable();
        }
        if (!error.isEmpty()) {
            saved.outcome = Save::NotKept;
            saved.error = error;
            return saved;
        }
        m_keepBeforeSaving = false;
        m_original.reset();
    }

    // Passwords that stayed in the file: the value the user has now, or the
    // one the file held while nobody dropped it; moved out once a store takes it.
    const bool asShown = choice == Passwords::AsShown;
    const QString ssh = state.SSH.savesPassword() ? state.SSH.password : QString();
    for (const auto &[account, mine] : {std::pair{PasswordAccounts::mysql, state.MySQL.password},
                                        std::pair{PasswordAccounts::ssh, ssh}}) {
        if (!m_inFile.contains(account))
            continue;
        if (!mine.isEmpty())
            m_inFile[account] = mine;
        else if (asShown)
            m_inFile.remove(account);
        if (m_inFile.contains(account) && keepPassword(passwords, account, m_inFile.value(account), false))
            m_inFile.remove(account);
    }
    SettingsFile::PasswordsInFile inFile{m_inFile.value(PasswordAccounts::mysql), m_inFile.value(PasswordAccounts::ssh)};

    // The state agrees with the file from now on.
    state.textQual = SettingsFile::storedTextQualifier(state.textQual);
    const QByteArray bytes = SettingsFile::write(state, inFile);
    saved.error = writeFile(bytes);
    if (!saved.error.isEmpty()) {
        saved.outcome = Save::NotSaved;
        return saved;
    }
    // Written as the user meant it; quitting may write it again.
    m_savesAtQuit = true;
    m_base = state;
    m_lastBytes = bytes;

    // A password the file keeps needs no second try of the store.
    const bool mysqlKept = m_inFile.contains(PasswordAccounts::mysql)
        || keepPassword(passwords, PasswordAccounts::mysql, state.MySQL.password, asShown);
    const bool sshKept = m_inFile.contains(PasswordAccounts::ssh)
        || keepPassword(passwords, PasswordAccounts::ssh, ssh, asShown);
    saved.passwordsNotKept = !mysqlKept || !sshKept;
    saved.passwordsInFile = !m_inFile.isEmpty();
    return saved;
}
