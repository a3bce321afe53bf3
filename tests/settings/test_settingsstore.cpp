// The settings file's life without the App: two running copies of the program
// on one file, each saving what it changed.
#include "core/settings/SettingsStore.h"
#include "tests/common/MemoryStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Started as the other running copy: it takes the settings file's lock, says
// so, and on a line from the test writes the file it had merged before (or
// holds the lock until it is ended).
[[maybe_unused]] const bool s_otherCopy = [] {
    const QString path = qEnvironmentVariable("DL_OTHER_COPY_FILE");
    if (path.isEmpty())
        return false;
    QLockFile lock(SettingsStore::lockFilePath(path));
    if (!lock.lock())
        std::_Exit(2);
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(qgetenv("DL_OTHER_COPY_CONTENT")) < 0)
        std::_Exit(3);
    out.close();
    lock.unlock();
    std::_Exit(0);
}();

// The other copy, in the middle of its save: it holds the lock.
void startOtherCopy(QProcess &other, const QString &path, const QByteArray &content)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DL_OTHER_COPY_FILE"), path);
    env.insert(QStringLiteral("DL_OTHER_COPY_CONTENT"), QString::fromLatin1(content));
    other.setProcessEnvironment(env);
    other.start(QStringLiteral("/proc/self/exe"), {});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(other.waitForReadyRead(30000));
    ASSERT_EQ(other.readLine().trimmed(), "locked");
}

} // namespace

// Each copy writes what it changed; what the other changed and this one did
// not comes from the file, setting by setting. Where both changed one
// setting, the later save wins.
TEST(SettingsStore, TwoCopiesTakeInEachOthersChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dlpro-prefs.ini"));
    MemoryStore passwords;
    SettingsStore a, b;
    a.setPath(path);
    b.setPath(path);
    AppState sa, sb;
    ASSERT_EQ(a.open(sa, passwords).start, SettingsStore::Start::Read);
    ASSERT_EQ(b.open(sb, passwords).start, SettingsStore::Start::Read);

    sa.colStatus[0] = 0;
    sa.MySQL.port = QStringLiteral("3307");
    sa.MySQLmatch.columns[5] = SettingsFile::record<ColumnTarget>(QStringLiteral("1:title (text)"));
    sa.SSH.user = QStringLiteral("anna");
    sa.sortCol = 2;
    ASSERT_EQ(a.save(sa, passwords, SettingsStore::Passwords::AsShown).outcome, SettingsStore::Save::Saved);

    sb.colStatus[1] = 0;
    sb.MySQL.user = QStringLiteral("bert");
    sb.MySQLmatch.extraData[0] = SettingsFile::record<ExtraDataField>(QStringLiteral("2:c (int):Customer:x"));
    sb.MySQLtable = {QStringLiteral("title (text)"), QStringLiteral("c (int)")};
    sb.sortCol = 4; // changed by both: the later save wins
    ASSERT_EQ(b.save(sb, passwords, SettingsStore::Passwords::KeepStored).outcome, SettingsStore::Save::Saved);
    EXPECT_EQ(sb.MySQL.port, "3307"); // taken into the state as well

    ASSERT_EQ(a.save(sa, passwords, SettingsStore::Passwords::KeepStored).outcome, SettingsStore::Save::Saved);
    SettingsStore fresh;
    fresh.setPath(path);
    AppState back;
    ASSERT_EQ(fresh.open(back, passwords).start, SettingsStore::Start::Read);
    EXPECT_EQ(back.colStatus.mid(0, 3), QVector<qint64>({0, 0, 1}));
    EXPECT_EQ(back.MySQL.port, "3307");
    EXPECT_EQ(back.MySQL.user, "bert");
    EXPECT_EQ(SettingsFile::recordText(back.MySQLmatch.columns[5]), "1:title (text)");
    EXPECT_EQ(SettingsFile::recordText(back.MySQLmatch.extraData[0]), "2:c (int):Customer:x::");
    EXPECT_EQ(back.MySQLtable, sb.MySQLtable);
    EXPECT_EQ(back.SSH.user, "anna");
    EXPECT_EQ(back.sortCol, 4);
}

// This copy, started on a first start's file.
class OneCopyOpen : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("dlpro-prefs.ini"));
    MemoryStore passwords;
    SettingsStore mine;
    AppState state;
    void SetUp() override
    {
        mine.setPath(path);
        ASSERT_EQ(mine.open(state, passwords).start, SettingsStore::Start::Read);
    }
};

// Two copies ending at once (both get SIGTERM at a logout): the other one is
// writing what it merged before this one saved. This save waits for it and
// takes its change in; neither copy's change is lost.
TEST_F(OneCopyOpen, TwoCopiesSavingAtOnceKeepBothChanges)
{
    AppState theirs = state;
    theirs.colStatus[0] = 0;
    QProcess other;
    startOtherCopy(other, path, SettingsFile::write(theirs));

    state.colStatus[1] = 0;
    SettingsStore::Saved saved;
    std::thread saving([&] { saved = mine.save(state, passwords, SettingsStore::Passwords::KeepStored); });
    QThread::msleep(500); // the save has reached the lock by now
    other.write("write\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(30000));
    saving.join();
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_EQ(saved.outcome, SettingsStore::Save::Saved) << saved.error.toStdString();
    AppState back;
    SettingsFile::read(readFile(path), back);
    EXPECT_EQ(back.colStatus.mid(0, 3), QVector<qint64>({0, 0, 1}));
    EXPECT_FALSE(QFile::exists(SettingsStore::lockFilePath(path)));
}

// A copy that holds the lock and never lets go (hung in its save): this save
// gives up after a while, says why, and leaves the file as it was.
TEST_F(OneCopyOpen, LockHeldTooLongIsReportedAndTheFileLeftAlone)
{
    const QByteArray before = readFile(path);
    QProcess other;
    startOtherCopy(other, path, before);

    state.colStatus[1] = 0;
    const auto saved = mine.save(state, passwords, SettingsStore::Passwords::KeepStored);
    EXPECT_EQ(saved.outcome, SettingsStore::Save::NotSaved);
    EXPECT_TRUE(saved.error.contains(SettingsStore::lockFilePath(path))) << saved.error.toStdString();
    EXPECT_EQ(readFile(path), before);
    other.kill();
    other.waitForFinished();
    // Once the other copy is gone its lock counts for nothing.
    EXPECT_EQ(mine.save(state, passwords, SettingsStore::Passwords::KeepStored).outcome, SettingsStore::Save::Saved);
}
