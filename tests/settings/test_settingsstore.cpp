// The settings file's life without the App: two running copies of the program
// on one file, each saving what it changed.
#include "core/settings/SettingsStore.h"
#include "tests/common/MemoryStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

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
