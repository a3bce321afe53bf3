// App::Preferences over real files: the first start, saving and reading back,
// passwords in the credential store (a fake one, and the real Secret Service when
// the test command provides one), unreadable files and owner-only permissions.
#include "gui/App.h"
#include "tests/common/MessageReader.h"
#include "tests/common/MappingText.h"
#include "gui/KeychainStore.h"
#include "core/settings/SettingsFile.h"

#include <gtest/gtest.h>

#include "tests/common/FileSizeLimit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QStandardPaths>

#include <csignal>

#include <optional>
#include <unistd.h>

namespace {

class FakeStore : public PasswordStore {
public:
    QMap<QString, QString> *secrets;
    bool available = true;
    int writes = 0;
    explicit FakeStore(QMap<QString, QString> *s) : secrets(s) {}
    Result read(const QString &account, QString *secret) override
    {
        if (!available) return Result::Unavailable;
        if (!secrets->contains(account)) return Result::NotFound;
        *secret = secrets->value(account);
        return Result::Ok;
    }
    Result write(const QString &account, const QString &secret) override
    {
        if (!available) return Result::Unavailable;
        ++writes;
        secrets->insert(account, secret);
        return Result::Ok;
    }
    Result remove(const QString &account) override
    {
        if (!available) return Result::Unavailable;
        secrets->remove(account);
        return Result::Ok;
    }
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

class Preferences : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path;
    QMap<QString, QString> secrets;
    QStringList messages;
    MessageReader reader{messages};

    void SetUp() override { path = dir.filePath(QStringLiteral("conf/dlpro-prefs.ini")); }

    // A fresh App as a new run would make it, on this test's file and store.
    std::unique_ptr<App> newApp(FakeStore **storeOut = nullptr) { return newAppOn(path, storeOut); }
    std::unique_ptr<App> newAppOn(const QString &settingsPath, FakeStore **storeOut = nullptr)
    {
        auto store = std::make_unique<FakeStore>(&secrets);
        if (storeOut) *storeOut = store.get();
        return std::make_unique<App>(AppServices{.settingsPath = settingsPath, .passwordStore = std::move(store)});
    }
};

} // namespace

TEST_F(Preferences, FirstStartWritesTheSixLineDefaultFileOwnerOnly)
{
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    EXPECT_EQ(readFile(path), SettingsFile::defaultContent());
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(path) & others);
    EXPECT_TRUE(QFile::permissions(path).testFlag(QFileDevice::WriteOwner));
    EXPECT_EQ(app->colStatus, QVector<qint64>(11, 1));
    EXPECT_EQ(app->decSep, ",");
    EXPECT_EQ(SettingsFile::mysqlValues(app->MySQL).size(), 7);
    EXPECT_EQ(SettingsFile::sshValues(app->SSH).size(), 6);
    EXPECT_TRUE(messages.isEmpty());

    app->Event_Close();
    const QByteArrayList lines = readFile(path).split('\n');
    EXPECT_EQ(lines.at(1), "1.1.1.1.1.1.1.1.1.1.1");
    EXPECT_TRUE(QFile::permissions(path).testFlag(QFileDevice::ReadOwner));
    EXPECT_FALSE(QFile::permissions(path).testFlag(QFileDevice::ReadOther));
    EXPECT_FALSE(QFile::permissions(path).testFlag(QFileDevice::ReadGroup));
}

TEST_F(Preferences, SavingKeepsAnExistingFileOwnerOnly)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, SettingsFile::defaultContent());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    app->Preferences(QStringLiteral("S"));
    EXPECT_FALSE(QFile::permissions(path).testFlag(QFileDevice::ReadOther));
    EXPECT_FALSE(QFile::permissions(path).testFlag(QFileDevice::ReadGroup));
}

// The state agrees with the file once saved: a qualifier the file cannot keep is none.
TEST_F(Preferences, SavingEmptiesAQualifierTheFileCannotKeep)
{
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    app->textQual = QStringLiteral("'");
    ASSERT_TRUE(app->Preferences(QStringLiteral("S")));
    EXPECT_EQ(app->textQual, "");
    EXPECT_EQ(readFile(path).split('\n').at(4), "");
}

TEST_F(Preferences, PasswordsGoToTheStoreAndComeBackFromIt)
{
    {
        auto app = newApp();
        app->Preferences(QStringLiteral("R"));
        app->MySQL.password = QStringLiteral("mysql-pw");
        app->SSH.password = QStringLiteral("ssh-pw");
        app->SSH.savePassword = QStringLiteral("1");
        app->Preferences(QStringLiteral("S"));
    }
    const QByteArray file = readFile(path);
    EXPECT_FALSE(file.contains("pw"));
    EXPECT_FALSE(file.contains(SettingsFile::encodeValue(QStringLiteral("mysql-pw"))));
    EXPECT_FALSE(file.contains(SettingsFile::encodeValue(QStringLiteral("ssh-pw"))));
    EXPECT_EQ(secrets.value(QStringLiteral("mysql-password")), "mysql-pw");
    EXPECT_EQ(secrets.value(QStringLiteral("ssh-password")), "ssh-pw");

    auto next = newApp();
    next->Preferences(QStringLiteral("R"));
    EXPECT_EQ(next->MySQL.password, "mysql-pw");
    EXPECT_EQ(next->SSH.password, "ssh-pw");
}

// Only the user's confirmation of the preferences removes a kept password:
// "Save password" off, or an empty MySQL password. A plain save (quit) never does.
TEST_F(Preferences, SavePasswordOffRemovesTheSSHPasswordOnlyWhenConfirmed)
{
    secrets.insert(QStringLiteral("ssh-password"), QStringLiteral("old"));
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    app->SSH.password = QStringLiteral("typed");
    app->SSH.savePassword = QStringLiteral("0");
    app->MySQL.password.clear();
    secrets.insert(QStringLiteral("mysql-password"), QStringLiteral("gone"));
    app->Preferences(QStringLiteral("S"));
    EXPECT_EQ(secrets.value(QStringLiteral("ssh-password")), "old");
    EXPECT_EQ(secrets.value(QStringLiteral("mysql-password")), "gone");
    app->Preferences(QStringLiteral("S"), SettingsStore::Passwords::AsShown);
    EXPECT_FALSE(secrets.contains(QStringLiteral("ssh-password")));
    EXPECT_FALSE(secrets.contains(QStringLiteral("mysql-password"))); // an empty entry removes it

    auto next = newApp();
    next->Preferences(QStringLiteral("R"));
    EXPECT_EQ(next->SSH.password, "");
    EXPECT_EQ(next->SSH.savePassword, "0");
}

TEST_F(Preferences, PasswordInAnOldFileMovesToTheStore)
{
    AppState old;
    QDir().mkpath(QFileInfo(path).absolutePath());
    old.colStatus = QVector<qint64>(11, 1);
    old.decSep = QStringLiteral(",");
    old.MySQL = {QStringLiteral("h"), QStringLiteral("3306"), QStringLiteral("u"), QString(), QStringLiteral("d"),
                 QStringLiteral("t"), QStringLiteral("0")};
    old.SSH = {QStringLiteral("s"), QStringLiteral("22"), QStringLiteral("su"), QString(), QStringLiteral("1"), QString()};
    // An old writer put the passwords on their lines.
    QByteArrayList lines = SettingsFile::write(old).split('\n');
    lines[7 + 3] = SettingsFile::encodeValue(QStringLiteral("old-mysql"));
    const int ssh = lines.indexOf("[ssh]");
    lines[ssh + 1 + 3] = SettingsFile::encodeValue(QStringLiteral("old-ssh"));
    writeFile(path, lines.join('\n'));

    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    EXPECT_EQ(app->MySQL.password, "old-mysql");
    EXPECT_EQ(app->SSH.password, "old-ssh");
    EXPECT_EQ(secrets.value(QStringLiteral("mysql-password")), "old-mysql");
    EXPECT_EQ(secrets.value(QStringLiteral("ssh-password")), "old-ssh");
    // Moved at once: the file no longer holds them, even before quitting.
    const QByteArray now = readFile(path);
    EXPECT_FALSE(now.contains(SettingsFile::encodeValue(QStringLiteral("old-mysql"))));
    EXPECT_FALSE(now.contains(SettingsFile::encodeValue(QStringLiteral("old-ssh"))));
    EXPECT_EQ(SettingsFile::write(*app), now);
}

TEST_F(Preferences, WithoutACredentialStorePasswordsStayForTheRunAndTheUserIsToldOnce)
{
    FakeStore *store = nullptr;
    auto app = newApp(&store);
    store->available = false;
    app->Preferences(QStringLiteral("R"));
    EXPECT_TRUE(messages.isEmpty()) << "nothing to keep yet";
    app->MySQL.password = QStringLiteral("pw1");
    app->SSH.password = QStringLiteral("pw2");
    app->SSH.savePassword = QStringLiteral("1");
    app->Preferences(QStringLiteral("S"));
    app->Preferences(QStringLiteral("S"));
    app->Event_Close();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(app->MySQL.password, "pw1");
    EXPECT_FALSE(readFile(path).contains(SettingsFile::encodeValue(QStringLiteral("pw1"))));
}

// A store that did not answer at start must not lose its passwords at quit.
TEST_F(Preferences, PasswordsUnreadAtStartAreNotRemovedAtQuit)
{
    {
        auto first = newApp();
        first->Preferences(QStringLiteral("R"));
        first->SSH.savePassword = QStringLiteral("1");
        first->Event_Close();
    }
    secrets.insert(QStringLiteral("mysql-password"), QStringLiteral("kept"));
    secrets.insert(QStringLiteral("ssh-password"), QStringLiteral("kept too"));
    FakeStore *store = nullptr;
    auto app = newApp(&store);
    store->available = false;
    app->Preferences(QStringLiteral("R"));
    EXPECT_EQ(app->MySQL.password, "");
    store->available = true;
    app->Event_Close();
    EXPECT_EQ(secrets.value(QStringLiteral("mysql-password")), "kept");
    EXPECT_EQ(secrets.value(QStringLiteral("ssh-password")), "kept too");
    // A password typed in after all is kept as usual.
    app->MySQL.password = QStringLiteral("new");
    app->Preferences(QStringLiteral("S"));
    EXPECT_EQ(secrets.value(QStringLiteral("mysql-password")), "new");
    EXPECT_TRUE(messages.isEmpty());
}

// One unreadable value: everything else is read, the message names the line and
// its section, and the first save keeps the original beside the file and says
// where; later saves make no second copy.
TEST_F(Preferences, PartlyUnreadableFileIsReadAndKeptBeforeItIsWritten)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray broken = "0\n1.0.0\n.\n3.2\n\n\n[mysql]\n" + SettingsFile::encodeValue("db.example.org") +
                              "\n\nanna-not-hex\n\n" + SettingsFile::encodeValue("billing") +
                              "\n\n\n[mysql-table]\n" + SettingsFile::encodeValue("2:b (int)") + "\n\n";
    writeFile(path, broken);
    const QString kept = path + QStringLiteral(".unreadable");
    writeFile(kept, "an earlier copy");
    const QString keptNow = kept + QStringLiteral("-2");
    secrets.insert(QStringLiteral("mysql-password"), QStringLiteral("m"));
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("line 10 (section [mysql])"))) << messages.at(0).toStdString();
    EXPECT_TRUE(messages.at(0).contains(QDir::toNativeSeparators(keptNow))) << messages.at(0).toStdString();
    EXPECT_EQ(app->colStatus.mid(0, 3), QVector<qint64>({1, 0, 0}));
    EXPECT_EQ(app->decSep, ".");
    EXPECT_EQ(app->dateRange, 2);
    EXPECT_EQ(SettingsFile::mysqlValues(app->MySQL), QStringList({"db.example.org", "", "", "m", "billing", "", ""}));
    EXPECT_EQ(entryText(app->MySQLmatch, 0), "2:b (int)");

    app->Event_Close();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(1).contains(QDir::toNativeSeparators(keptNow))) << messages.at(1).toStdString();
    EXPECT_EQ(readFile(keptNow), broken);
    EXPECT_EQ(readFile(kept), "an earlier copy");
    EXPECT_FALSE(QFileInfo(keptNow).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    AppState back;
    ASSERT_TRUE(SettingsFile::read(readFile(path), back).unreadable.isEmpty());
    EXPECT_EQ(back.MySQL.server, "db.example.org");
    EXPECT_EQ(back.MySQL.database, "billing");
    EXPECT_EQ(entryText(back.MySQLmatch, 0), "2:b (int)");

    app->Preferences(QStringLiteral("S"));
    EXPECT_EQ(messages.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(kept + QStringLiteral("-3")));
    EXPECT_EQ(secrets.value(QStringLiteral("mysql-password")), QStringLiteral("m"));
}

// A file that could not be read is never written over before a copy of it is kept.
TEST_F(Preferences, SaveRefusedWhenTheUnreadFileCannotBeKept)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray broken = "0\n1\n.\n0.0\n\n\n[ssh]\nzz\n" + SettingsFile::encodeValue(QString(200, u'x')) + "\n";
    writeFile(path, broken);
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    ASSERT_EQ(messages.size(), 1);
    {
        FileSizeLimit full(64); // no copy of the file fits
        ASSERT_TRUE(full.ok());
        EXPECT_FALSE(app->Preferences(QStringLiteral("S")));
    }
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.at(1).contains(QStringLiteral("not saved"))) << messages.at(1).toStdString();
    EXPECT_EQ(readFile(path), broken);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".unreadable")));
    // With room again, the copy is made and the file written.
    EXPECT_TRUE(app->Preferences(QStringLiteral("S")));
    EXPECT_EQ(readFile(path + QStringLiteral(".unreadable")), broken);
    EXPECT_EQ(app->SSH.port, QString(200, u'x'));
}

TEST_F(Preferences, FileThatCannotBeOpenedIsReportedAndKept)
{
    QDir().mkpath(path); // a folder where the file should be
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(app->colStatus.size(), 11);
    app->Event_Close();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(Preferences, DefaultFileThatCannotBeCreatedIsReportedAndDefaultsUsed)
{
    const QString blocked = dir.filePath(QStringLiteral("file-not-folder"));
    writeFile(blocked, "x");
    auto app = newAppOn(blocked + QStringLiteral("/dlpro-prefs.ini"));
    app->Preferences(QStringLiteral("R"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("could not be created"))) << messages.at(0).toStdString();
    EXPECT_EQ(app->colStatus, QVector<qint64>(11, 1));
    EXPECT_EQ(SettingsFile::mappingValues(app->MySQLmatch).size(), 21);
    EXPECT_EQ(readFile(blocked), "x");
}

TEST_F(Preferences, FailedSaveIsReportedAndLeavesTheOldFile)
{
    newApp()->Preferences(QStringLiteral("R")); // the first start writes the file
    const QByteArray before = readFile(path);
    // The folder cannot take the temporary file: a file stands in its way.
    const QString blocked = dir.filePath(QStringLiteral("file-not-folder"));
    writeFile(blocked, "x");
    auto app = newAppOn(blocked + QStringLiteral("/dlpro-prefs.ini"));
    app->Preferences(QStringLiteral("R"));
    messages.clear(); // the start said that the file could not be created
    app->Preferences(QStringLiteral("S"));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(readFile(blocked), "x");
}

// A writable file in a folder that takes no new file: saved in place.
TEST_F(Preferences, WritableFileInAReadOnlyFolderIsSavedInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into any folder";
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    app->colStatus[4] = 0;
    const bool saved = app->Preferences(QStringLiteral("S"));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(saved) << messages.join('|').toStdString();
    EXPECT_EQ(readFile(path).split('\n').at(1), "1.1.1.1.0.1.1.1.1.1.1");
}

// A write that fails part-way (here: the file size limit is hit) leaves the old
// file whole, never a cut one.
TEST_F(Preferences, WriteFailingPartWayLeavesTheOldFileWhole)
{
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    const QByteArray before = readFile(path);
    for (int i = 0; i < 50; ++i)
        app->MySQLtable << QStringLiteral("column_%1 (varchar(255))").arg(i);

    {
        FileSizeLimit limit(512);
        ASSERT_TRUE(limit.ok());
        app->Preferences(QStringLiteral("S"));
    }

    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("dlpro-prefs.ini")}); // no temporary file left behind
}

namespace {

// Settings away from their defaults, both passwords kept.
AppState userSettings()
{
    AppState s;
    SettingsFile::read(SettingsFile::defaultContent(), s);
    s.colStatus = {1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1};
    s.decSep = QStringLiteral(".");
    s.sortCol = 3;
    s.dateRange = 2;
    s.MySQL = {"db.example.org", "3307", "anna", "", "billing", "hours", "1"};
    s.MySQLmatch.columns[5] = SettingsFile::record<ColumnTarget>(QStringLiteral("1:title (varchar(80))"));
    s.MySQLmatch.unit = SettingsFile::record<UnitTarget>(QStringLiteral("2:unit (char(3)):h"));
    s.MySQLtable = {QStringLiteral("title (varchar(80))"), QStringLiteral("unit (char(3))")};
    s.SSH = {"gate.example.org", "2222", "tunnel", "", "1", ""};
    return s;
}

void expectUserSettings(const AppState &got)
{
    const AppState want = userSettings();
    EXPECT_EQ(got.colStatus, want.colStatus);
    EXPECT_EQ(got.decSep, want.decSep);
    EXPECT_EQ(got.sortCol, want.sortCol);
    EXPECT_EQ(got.dateRange, want.dateRange);
    EXPECT_EQ(SettingsFile::mysqlValues(got.MySQL).mid(4), SettingsFile::mysqlValues(want.MySQL).mid(4));
    EXPECT_EQ(got.MySQL.server, want.MySQL.server);
    EXPECT_EQ(got.MySQLmatch, want.MySQLmatch);
    EXPECT_EQ(got.MySQLtable, want.MySQLtable);
    EXPECT_EQ(SettingsFile::sshValues(got.SSH).mid(0, 3), SettingsFile::sshValues(want.SSH).mid(0, 3));
    EXPECT_EQ(got.SSH.savePassword, want.SSH.savePassword);
}

} // namespace

// A file from the other platform's build (CR line ends), one an editor left
// with mixed line ends or blanks after a header: a start and a quit keep every
// value and both passwords, without a message.
TEST_F(Preferences, FileOfAnyLineEndSurvivesStartAndQuit)
{
    const QByteArray lf = SettingsFile::write(userSettings());
    QByteArray mixed;
    int n = 0;
    for (const QByteArray &line : lf.split('\n').mid(0, lf.count('\n')))
        mixed += line + (n++ % 2 ? "\r" : "\r\n");
    const struct { const char *name; QByteArray content; } cases[] = {
        {"CR", QByteArray(lf).replace('\n', '\r')},
        {"mixed", mixed},
        {"blank after a header", QByteArray(lf).replace("[mysql]\n", "[mysql] \n").replace("[ssh]\n", "[ssh]\t\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        secrets = {{PasswordAccounts::mysql, QStringLiteral("db-pw")}, {PasswordAccounts::ssh, QStringLiteral("ssh-pw")}};
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, c.content);
        {
            auto app = newApp();
            app->Preferences(QStringLiteral("R"));
            expectUserSettings(*app);
            EXPECT_EQ(app->MySQL.password, "db-pw");
            EXPECT_EQ(app->SSH.password, "ssh-pw");
            app->Event_Close();
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        EXPECT_EQ(secrets.value(PasswordAccounts::mysql), "db-pw");
        EXPECT_EQ(secrets.value(PasswordAccounts::ssh), "ssh-pw");
        AppState back;
        EXPECT_TRUE(SettingsFile::read(readFile(path), back).unreadable.isEmpty());
        expectUserSettings(back);
    }
}

// A file in another encoding: the start says so, quit leaves the file as it
// is, the passwords stay kept, and the first save keeps the original beside it.
TEST_F(Preferences, FileNotInTheExpectedEncodingIsKeptWholeAndNeverWrittenOver)
{
    const QString text = QString::fromUtf8(SettingsFile::write(userSettings()));
    const QByteArray utf16 = "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, utf16);
    secrets = {{PasswordAccounts::mysql, QStringLiteral("db-pw")}, {PasswordAccounts::ssh, QStringLiteral("ssh-pw")}};
    const QString kept = path + QStringLiteral(".unreadable");
    {
        auto app = newApp();
        EXPECT_FALSE(app->Preferences(QStringLiteral("R")));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.at(0).contains(QStringLiteral("not a text file"))) << messages.at(0).toStdString();
        EXPECT_TRUE(messages.at(0).contains(QDir::toNativeSeparators(kept))) << messages.at(0).toStdString();
        EXPECT_EQ(app->colStatus, QVector<qint64>(11, 1));
        app->Event_Close();
    }
    EXPECT_EQ(readFile(path), utf16);
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_EQ(secrets.value(PasswordAccounts::mysql), "db-pw");
    EXPECT_EQ(secrets.value(PasswordAccounts::ssh), "ssh-pw");

    // OK in the preferences with the defaults shown: the original first.
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    EXPECT_TRUE(app->Preferences(QStringLiteral("S"), SettingsStore::Passwords::AsShown));
    EXPECT_EQ(readFile(kept), utf16);
    AppState written;
    EXPECT_TRUE(SettingsFile::read(readFile(path), written).unreadable.isEmpty());
    EXPECT_EQ(secrets.value(PasswordAccounts::ssh), "ssh-pw");
}

// A damaged save-password line, or a file cut short after the SSH user line:
// the flag is not the user's word, and the kept SSH password stays kept.
TEST_F(Preferences, UnreadOrMissingSavePasswordFlagKeepsTheSSHPassword)
{
    QByteArrayList lines = SettingsFile::write(userSettings()).split('\n');
    const int ssh = int(lines.indexOf("[ssh]"));
    QByteArrayList damaged = lines;
    damaged[ssh + 1 + 4] = "31Z";
    const struct { const char *name; QByteArray content; } cases[] = {
        {"flag line damaged", damaged.join('\n')},
        {"cut after the user line", lines.mid(0, ssh + 1 + 3).join('\n') + '\n'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        secrets = {{PasswordAccounts::ssh, QStringLiteral("ssh-pw")}};
        QDir(QFileInfo(path).absolutePath()).removeRecursively(); // no copy of the last case
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, c.content);
        auto app = newApp();
        app->Preferences(QStringLiteral("R"));
        EXPECT_EQ(app->SSH.password, "ssh-pw");
        EXPECT_EQ(app->SSH.savePassword, "1");
        app->Event_Close();
        EXPECT_EQ(secrets.value(PasswordAccounts::ssh), "ssh-pw");
        auto next = newApp();
        next->Preferences(QStringLiteral("R"));
        EXPECT_EQ(next->SSH.password, "ssh-pw");
    }
}

// The copy kept of a partly unreadable file is the file as it was, also when
// an old password in it moves to the credential store at start.
TEST_F(Preferences, KeptCopyIsTheOriginalWhenAnOldPasswordMoves)
{
    QByteArrayList lines = SettingsFile::write(userSettings()).split('\n');
    const int mysql = int(lines.indexOf("[mysql]"));
    lines[mysql + 1 + 3] = SettingsFile::encodeValue(QStringLiteral("old-pw"));
    lines[int(lines.indexOf("[mysql-table]")) + 1 + 7] = "not hex";
    const QByteArray original = lines.join('\n');
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, original);
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    EXPECT_EQ(secrets.value(PasswordAccounts::mysql), "old-pw");
    EXPECT_FALSE(readFile(path).contains(SettingsFile::encodeValue(QStringLiteral("old-pw"))));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("now kept in the credential store"))) << messages.at(0).toStdString();
    app->Event_Close();
    // The copy is the original but for the password that moved: no second
    // place keeps it in clear text.
    const QByteArray kept = readFile(path + QStringLiteral(".unreadable"));
    EXPECT_FALSE(kept.contains(SettingsFile::encodeValue(QStringLiteral("old-pw"))));
    QByteArrayList withoutPassword = lines;
    withoutPassword[mysql + 1 + 3].clear();
    EXPECT_EQ(kept, withoutPassword.join('\n'));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".unreadable-2")));
}

namespace {

// A file as an older version of the program left it: both passwords in clear.
QByteArray oldFileWithPasswords(const QString &mysqlPassword, const QString &sshPassword)
{
    QByteArrayList lines = SettingsFile::write(userSettings()).split('\n');
    lines[int(lines.indexOf("[mysql]")) + 1 + 3] = SettingsFile::encodeValue(mysqlPassword);
    lines[int(lines.indexOf("[ssh]")) + 1 + 3] = SettingsFile::encodeValue(sshPassword);
    return lines.join('\n');
}

} // namespace

// The passwords move to the store, but the file cannot be written again
// without them: the start says that it still holds them in clear, and where.
TEST_F(Preferences, FileThatCannotBeRewrittenStillHoldingPasswordsIsReported)
{
    const QByteArray old = oldFileWithPasswords(QStringLiteral("db-pw"), QStringLiteral("ssh-pw"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, old);
    // Read-only; the superuser writes it all the same, so there the file
    // system refuses the bytes instead.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    std::optional<FileSizeLimit> full;
    if (::geteuid() == 0)
        full.emplace(16);
    auto app = newApp();
    app->Preferences(QStringLiteral("R"));
    full.reset();
    EXPECT_EQ(secrets.value(PasswordAccounts::mysql), "db-pw");
    EXPECT_EQ(secrets.value(PasswordAccounts::ssh), "ssh-pw");
    EXPECT_EQ(readFile(path), old);
    ASSERT_EQ(messages.size(), 1);
    const QByteArrayList lines = old.split('\n');
    const QString where = QStringLiteral("on lines %1, %2").arg(lines.indexOf(SettingsFile::encodeValue("db-pw")) + 1)
                              .arg(lines.indexOf(SettingsFile::encodeValue("ssh-pw")) + 1);
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("still holds them in clear text"))) << messages.at(0).toStdString();
    EXPECT_TRUE(messages.at(0).contains(where)) << messages.at(0).toStdString();
    EXPECT_TRUE(messages.at(0).contains(QDir::toNativeSeparators(path))) << messages.at(0).toStdString();
}


// Two running copies on one settings file: each writes what it changed, so
// the second one's quit does not undo the first one's OK.
TEST_F(Preferences, TwoCopiesKeepEachOthersChanges)
{
    auto first = newApp();
    first->Preferences(QStringLiteral("R"));
    auto second = newApp();
    second->Preferences(QStringLiteral("R"));

    first->MySQL.server = QStringLiteral("db.example.org");
    first->MySQLmatch.columns[5] = SettingsFile::record<ColumnTarget>(QStringLiteral("1:title (text)"));
    ASSERT_TRUE(first->Preferences(QStringLiteral("S"), SettingsStore::Passwords::AsShown));
    second->colStatus[3] = 0;
    second->Event_Close();
    first->colStatus[7] = 0;
    first->Event_Close();

    AppState back;
    ASSERT_TRUE(SettingsFile::read(readFile(path), back).unreadable.isEmpty());
    EXPECT_EQ(back.MySQL.server, "db.example.org");
    EXPECT_EQ(entryText(back.MySQLmatch, 5), "1:title (text)");
    EXPECT_EQ(back.colStatus[3], 0);
    EXPECT_EQ(back.colStatus[7], 0);
}

TEST_F(Preferences, OtherModesDoNothing)
{
    auto app = newApp();
    for (const QString &mode : {QString(), QStringLiteral("r"), QStringLiteral("X")}) {
        app->Preferences(mode);
        EXPECT_FALSE(QFile::exists(path)) << mode.toStdString();
        EXPECT_TRUE(app->colStatus.isEmpty());
    }
}

// The real Secret Service that the test command starts (gnome-keyring in a private
// D-Bus session); without it these tests have nothing to talk to.
class SecretService : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qgetenv("DL_SECRET_SERVICE") != "1")
            GTEST_SKIP() << "no Secret Service in this run (the test command starts one)";
    }
    QString service = QStringLiteral("Datelens Pro test %1").arg(QUuid::createUuid().toString());
};

TEST_F(SecretService, StoresReadsAndRemovesAPassword)
{
    KeychainStore store(service);
    QString secret;
    EXPECT_EQ(store.read(QStringLiteral("mysql-password"), &secret), PasswordStore::Result::NotFound);
    ASSERT_EQ(store.write(QStringLiteral("mysql-password"), QStringLiteral("pä55 wörd")), PasswordStore::Result::Ok)
        << store.lastError().toStdString();
    EXPECT_EQ(store.read(QStringLiteral("mysql-password"), &secret), PasswordStore::Result::Ok);
    EXPECT_EQ(secret, "pä55 wörd");
    EXPECT_EQ(store.write(QStringLiteral("mysql-password"), QStringLiteral("second")), PasswordStore::Result::Ok);
    EXPECT_EQ(store.read(QStringLiteral("mysql-password"), &secret), PasswordStore::Result::Ok);
    EXPECT_EQ(secret, "second");
    EXPECT_EQ(store.remove(QStringLiteral("mysql-password")), PasswordStore::Result::Ok);
    EXPECT_EQ(store.read(QStringLiteral("mysql-password"), &secret), PasswordStore::Result::NotFound);
    EXPECT_EQ(store.remove(QStringLiteral("mysql-password")), PasswordStore::Result::Ok);
}

TEST_F(SecretService, SettingsRoundTripKeepsPasswordsOutOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dlpro-prefs.ini"));
    auto run = [&](auto body) {
        App app({.settingsPath = path, .passwordStore = std::make_unique<KeychainStore>(service)});
        QStringList messages;
        MessageReader reader(messages);
        app.Preferences(QStringLiteral("R"));
        body(app);
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    };
    run([](App &app) {
        app.MySQL.password = QStringLiteral("db-secret");
        app.SSH.password = QStringLiteral("ssh-secret");
        app.SSH.savePassword = QStringLiteral("1");
        app.Event_Close();
    });
    EXPECT_FALSE(readFile(path).contains(SettingsFile::encodeValue(QStringLiteral("db-secret"))));
    run([](App &app) {
        EXPECT_EQ(app.MySQL.password, "db-secret");
        EXPECT_EQ(app.SSH.password, "ssh-secret");
        app.MySQL.password.clear();
        app.SSH.savePassword = QStringLiteral("0");
        app.Preferences(QStringLiteral("S"), SettingsStore::Passwords::AsShown); // OK in the preferences
        app.Event_Close();
    });
    run([](App &app) {
        EXPECT_EQ(app.MySQL.password, "");
        EXPECT_EQ(app.SSH.password, "");
    });
}

namespace {

// Runs one test of this program in a child process whose session bus address
// leads nowhere.
void runWithoutSecretService(const char *test)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DL_NO_SERVICE_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/dl-bus"));
    env.remove(QStringLiteral("DISPLAY"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    ASSERT_TRUE(child.waitForFinished(90000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
}

} // namespace

// With no Secret Service on the bus, the store answers Unavailable at once. Runs
// in a child process whose session bus address leads nowhere.
TEST(NoSecretService, StoreReportsUnavailable)
{
    if (qEnvironmentVariableIsSet("DL_NO_SERVICE_CHILD")) {
        KeychainStore store(QStringLiteral("Datelens Pro test none"));
        QString secret;
        EXPECT_EQ(store.write(QStringLiteral("x"), QStringLiteral("y")), PasswordStore::Result::Unavailable);
        EXPECT_EQ(store.read(QStringLiteral("x"), &secret), PasswordStore::Result::Unavailable);
        return;
    }
    runWithoutSecretService("NoSecretService.StoreReportsUnavailable");
}

// No credential store on the session bus: the passwords an older file held
// stay where they were through a start and a quit (the file is the only place
// that keeps them), the user is told so plainly, and once a store answers
// they move to it.
TEST(NoSecretService, PasswordsAnOldFileHeldStayInIt)
{
    if (!qEnvironmentVariableIsSet("DL_NO_SERVICE_CHILD")) {
        runWithoutSecretService("NoSecretService.PasswordsAnOldFileHeldStayInIt");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dlpro-prefs.ini"));
    writeFile(path, oldFileWithPasswords(QStringLiteral(" db pw "), QStringLiteral("ssh-pw")));
    QStringList messages;
    MessageReader reader(messages);
    {
        App app({.settingsPath = path,
                 .passwordStore = std::make_unique<KeychainStore>(QStringLiteral("Datelens Pro test none"))});
        app.Preferences(QStringLiteral("R"));
        EXPECT_EQ(app.MySQL.password, " db pw ");
        app.colStatus[2] = 0; // a change, so that quit has something to write
        app.Event_Close();
    }
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_TRUE(messages.at(0).contains(QStringLiteral("stay where they were"))) << messages.at(0).toStdString();
    EXPECT_TRUE(messages.at(0).contains(QDir::toNativeSeparators(path))) << messages.at(0).toStdString();
    AppState back;
    const auto read = SettingsFile::read(readFile(path), back);
    EXPECT_EQ(back.colStatus[2], 0);
    EXPECT_EQ(read.mysqlPasswordInFile, " db pw ");
    EXPECT_EQ(read.sshPasswordInFile, "ssh-pw");

    // A store that answers takes them, and the file lets them go.
    QMap<QString, QString> secrets;
    App later({.settingsPath = path, .passwordStore = std::make_unique<FakeStore>(&secrets)});
    later.Preferences(QStringLiteral("R"));
    EXPECT_EQ(secrets.value(PasswordAccounts::mysql), " db pw ");
    EXPECT_EQ(secrets.value(PasswordAccounts::ssh), "ssh-pw");
    const auto moved = SettingsFile::read(readFile(path), back);
    EXPECT_EQ(moved.mysqlPasswordInFile, "");
    EXPECT_EQ(moved.sshPasswordInFile, "");
}

namespace {

// Runs one test of this program on a session bus of its own, with a Secret
// Service of its own (gnome-keyring on a throwaway keyring) that the test may
// stop or lock without touching any other test's.
void runWithOwnSecretService(const char *test)
{
    for (const char *tool : {"dbus-run-session", "gnome-keyring-daemon"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    QTemporaryDir scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = scratch.filePath(QLatin1String(name));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QLatin1String(name), folder);
    }
    env.insert(QStringLiteral("DL_OWN_SERVICE_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("DISPLAY"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("printf throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null"
                                " && gnome-keyring-daemon --start --components=secrets >/dev/null && exec \"$0\" \"$1\""),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();
}

// The Secret Service of this bus.
qint64 secretServicePid()
{
    const QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
    return pid.isValid() ? qint64(pid.value()) : 0;
}

} // namespace

// A saved password, then the credential store stops answering (stopped) or is
// locked: the start gives up waiting on a store that does not answer, and says
// which of the two kept the password fields empty; the password stays kept.
TEST(OwnSecretService, StoppedOrLockedStoreIsReportedAtStart)
{
    if (!qEnvironmentVariableIsSet("DL_OWN_SERVICE_CHILD")) {
        runWithOwnSecretService("OwnSecretService.StoppedOrLockedStoreIsReportedAtStart");
        return;
    }
    const QString service = QStringLiteral("Datelens Pro test own");
    {
        KeychainStore store(service);
        ASSERT_EQ(store.write(PasswordAccounts::mysql, QStringLiteral("db-pw")), PasswordStore::Result::Ok)
            << store.lastError().toStdString();
    }
    const qint64 pid = secretServicePid();
    ASSERT_GT(pid, 0);
    QTemporaryDir dir;
    auto start = [&] {
        QStringList messages;
        MessageReader reader(messages);
        App app({.settingsPath = dir.filePath(QStringLiteral("dlpro-prefs.ini")),
                 .passwordStore = std::make_unique<KeychainStore>(service)});
        app.Preferences(QStringLiteral("R"));
        EXPECT_EQ(app.MySQL.password, "");
        app.Event_Close();
        return messages;
    };

    ::kill(pid_t(pid), SIGSTOP);
    const QStringList stopped = start();
    ::kill(pid_t(pid), SIGCONT);
    ASSERT_EQ(stopped.size(), 1) << stopped.join('|').toStdString();
    EXPECT_TRUE(stopped.at(0).contains(QStringLiteral("did not answer within"))) << stopped.at(0).toStdString();

    QDBusInterface secrets(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"));
    const QDBusMessage locked = secrets.call(
        QStringLiteral("Lock"),
        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))}));
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();
    const QStringList lockedMessages = start();
    ASSERT_EQ(lockedMessages.size(), 1) << lockedMessages.join('|').toStdString();
    EXPECT_TRUE(lockedMessages.at(0).contains(QStringLiteral("is locked"))) << lockedMessages.at(0).toStdString();

    ::kill(pid_t(pid), SIGTERM); // this bus's own service
}

namespace {

QByteArray utf16le(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    return "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

// A file that is not UTF-8 but holds an older version's passwords in clear:
// they move to the store at start, and the copy kept of the file before OK
// writes over it is the file without them, in its own encoding.
TEST_F(Preferences, CopyOfAFileNotInUtf8LeavesOutThePasswordsThatMoved)
{
    const QByteArray old = oldFileWithPasswords(QStringLiteral("db-pw"), QStringLiteral("ssh-pw"));
    QByteArrayList emptied = old.split('\n');
    emptied[int(emptied.indexOf(SettingsFile::encodeValue("db-pw")))].clear();
    emptied[int(emptied.indexOf(SettingsFile::encodeValue("ssh-pw")))].clear();
    QByteArray latin1 = old;
    latin1.replace("[mysql-table-cols]", "[mysql-table-cols]\n\xE9t\xE9"); // a line an editor added
    QByteArrayList latin1Emptied = emptied;
    latin1Emptied.insert(latin1Emptied.indexOf("[mysql-table-cols]") + 1, "\xE9t\xE9");
    const struct { const char *name; QByteArray content; QByteArray copy; } cases[] = {
        {"UTF-16", utf16le(old), utf16le(emptied.join('\n'))},
        {"Latin-1", latin1, latin1Emptied.join('\n')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        secrets.clear();
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, c.content);
        auto app = newApp();
        app->Preferences(QStringLiteral("R"));
        EXPECT_EQ(secrets.value(PasswordAccounts::mysql), "db-pw");
        EXPECT_EQ(secrets.value(PasswordAccounts::ssh), "ssh-pw");
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.at(0).contains(QStringLiteral("now kept in the credential store"))) << messages.at(0).toStdString();
        EXPECT_TRUE(app->Preferences(QStringLiteral("S"), SettingsStore::Passwords::AsShown));
        EXPECT_EQ(readFile(path + QStringLiteral(".unreadable")), c.copy);
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
