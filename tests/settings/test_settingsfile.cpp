// The settings file's text form: value encoding, the general lines, the sections
// with their padding and rewrites, and a full set against a golden file.
#include "core/settings/SettingsFile.h"
#include "tests/common/MappingText.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <limits>

namespace {

AppState readContent(const QByteArray &content)
{
    AppState s;
    const auto r = SettingsFile::read(content, s);
    EXPECT_TRUE(r.unreadable.isEmpty()) << r.unreadable.size();
    return s;
}

QByteArray enc(const QString &v) { return SettingsFile::encodeValue(v); }

// A file with the general lines given and well-formed, short sections.
QByteArray withGeneral(const QByteArray &line2, const QByteArray &line3, const QByteArray &line4,
                       const QByteArray &line5)
{
    return "0\n" + line2 + "\n" + line3 + "\n" + line4 + "\n" + line5 + "\n\n";
}

// The full set of the golden file: every setting away from its default, values
// with non-ASCII letters and a value long enough for a Base64 line break.
AppState fullSet()
{
    AppState s;
    s.colStatus = {1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1};
    s.decSep = QStringLiteral(".");
    s.sortCol = 5;
    s.dateRange = 2;
    s.textQual = QStringLiteral("\"");
    s.MySQL = {QStringLiteral("db.example.org"), QStringLiteral("3306"), QStringLiteral("jürgen"),
               QStringLiteral("s3cret-mysql"), QStringLiteral("billing"), QStringLiteral("hours"),
               QStringLiteral("1")};
    s.MySQLmatch = SettingsFile::columnMapping({QStringLiteral("0:"), QStringLiteral("0:"), QStringLiteral("2:start (datetime)"),
                    QStringLiteral("0:"), QStringLiteral("3:end (datetime)"), QStringLiteral("4:title (varchar(255))"),
                    QStringLiteral("0:"), QStringLiteral("0:"), QStringLiteral("0:"), QStringLiteral("0:"),
                    QStringLiteral("5:hours (decimal(6,2))"), QStringLiteral("6:unit (varchar(8)):h"),
                    QStringLiteral("0:"), QStringLiteral("0:"), QStringLiteral("1"),
                    QStringLiteral("7:customer (int(11)):Customer:select id, name from customers order by name::"),
                    QStringLiteral("0:::"), QStringLiteral("0:::"), QStringLiteral("0:"), QStringLiteral("0:"),
                    QStringLiteral("0:")});
    s.MySQLtable = {QStringLiteral("start (datetime)"), QStringLiteral("end (datetime)"),
                    QStringLiteral("title (varchar(255))"), QStringLiteral("hours (decimal(6,2))"),
                    QStringLiteral("unit (varchar(8))"), QStringLiteral("customer (int(11))")};
    s.SSH = {QStringLiteral("gateway.example.org"), QStringLiteral("22"), QStringLiteral("tunnel"),
             QStringLiteral("s3cret-ssh"), QStringLiteral("1"), QString()};
    return s;
}

} // namespace

TEST(SettingsValue, EncodesAsHexOfBase64)
{
    EXPECT_EQ(enc(QString()), QByteArray());
    // "abc" -> "YWJj" -> hex of those four letters.
    EXPECT_EQ(enc(QStringLiteral("abc")), QByteArray("59574A6A"));
    // UTF-8 bytes of the text, not Latin-1: "ü" is C3 BC -> "w7w=".
    EXPECT_EQ(enc(QStringLiteral("ü")), QByteArray("7737773D"));
}

TEST(SettingsValue, LongValueBreaksTheBase64After76Characters)
{
    const QString value(60, u'x'); // 60 bytes -> 80 Base64 characters
    const QByteArray line = enc(value);
    const QByteArray b64 = QByteArray::fromHex(line);
    ASSERT_EQ(b64.size(), 82);
    EXPECT_EQ(b64.mid(76, 2), QByteArray("\r\n"));
    EXPECT_EQ(b64.left(76) + b64.mid(78), QString(60, u'x').toUtf8().toBase64());
    EXPECT_EQ(SettingsFile::decodeValue(line), value);
    // Exactly 76 characters: no break after the last line.
    EXPECT_FALSE(QByteArray::fromHex(enc(QString(57, u'y'))).contains('\n'));
}

struct DecodeCase {
    const char *line;
    std::optional<QString> value;
};

class SettingsDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SettingsDecode, ReadsOrRefuses)
{
    EXPECT_EQ(SettingsFile::decodeValue(GetParam().line), GetParam().value) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsDecode,
    ::testing::Values(DecodeCase{"59574A6A", QStringLiteral("abc")},
                      DecodeCase{"59574a6a", QStringLiteral("abc")},          // lower-case digits
                      DecodeCase{"", QString()},
                      DecodeCase{"59574A6", std::nullopt},                    // odd number of digits
                      DecodeCase{"5957ZZ6A", std::nullopt},                   // not hexadecimal
                      DecodeCase{"2A2A2A2A", std::nullopt},                   // "****" is no Base64
                      DecodeCase{"2F773D3D", std::nullopt},                   // "/w==" is byte FF, no UTF-8
                      DecodeCase{"59574A6A0D0A", QStringLiteral("abc")}, // a line break is skipped
                      DecodeCase{"5B6D7973716C5D", std::nullopt}));           // "[mysql]" is no Base64

TEST(SettingsRead, DefaultFileGivesTheDefaults)
{
    const QByteArray content = SettingsFile::defaultContent();
    EXPECT_EQ(content, QByteArray("0\n1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1\n,\n0.0\n\n\n"));
    const AppState s = readContent(content);
    EXPECT_EQ(s.colStatus, QVector<qint64>(11, 1));
    EXPECT_EQ(s.decSep, ",");
    EXPECT_EQ(s.sortCol, 0);
    EXPECT_EQ(s.dateRange, 0);
    EXPECT_EQ(s.textQual, "");
    EXPECT_EQ(SettingsFile::mysqlValues(s.MySQL), QStringList(7, QString()));
    QStringList match(21, QStringLiteral("0:"));
    match[11] = QStringLiteral("1:s:Hrs");
    match[15] = match[16] = match[17] = QStringLiteral("0:::");
    EXPECT_EQ(SettingsFile::mappingValues(s.MySQLmatch), match);
    EXPECT_TRUE(s.MySQLtable.isEmpty());
    EXPECT_EQ(SettingsFile::sshValues(s.SSH), QStringList(6, QString()));
}

TEST(SettingsRead, DefaultsWrittenBackCarryElevenFlags)
{
    AppState s = readContent(SettingsFile::defaultContent());
    const QByteArrayList lines = SettingsFile::write(s).split('\n');
    EXPECT_EQ(lines.at(1), "1.1.1.1.1.1.1.1.1.1.1");
}

struct GeneralCase {
    const char *name;
    QByteArray line2, line3, line4, line5;
    QVector<qint64> flags;
    QString decSep;
    qint64 sortCol, dateRange;
    QString textQual;
};

class SettingsGeneralLines : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(SettingsGeneralLines, FallBackAsDocumented)
{
    const GeneralCase &c = GetParam();
    const AppState s = readContent(withGeneral(c.line2, c.line3, c.line4, c.line5));
    EXPECT_EQ(s.colStatus, c.flags);
    EXPECT_EQ(s.decSep, c.decSep);
    EXPECT_EQ(s.sortCol, c.sortCol);
    EXPECT_EQ(s.dateRange, c.dateRange);
    EXPECT_EQ(s.textQual, c.textQual);
}

const QVector<qint64> kAll(11, 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsGeneralLines,
    ::testing::Values(
        GeneralCase{"ThreeFlags", "1.0.1", ",", "0.0", "", {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, ",", 0, 0, ""},
        GeneralCase{"ExtraFlagsIgnored", "0.0.0.0.0.0.0.0.0.0.0.0.0", ",", "0.0", "", QVector<qint64>(11, 0), ",", 0, 0, ""},
        GeneralCase{"FlagTextsAreNumbers", "2.x.-1", ",", "0.0", "", {2, 0, -1, 1, 1, 1, 1, 1, 1, 1, 1}, ",", 0, 0, ""},
        GeneralCase{"SemicolonSeparator", "1", ";", "0.0", "", kAll, ",", 0, 0, ""},
        GeneralCase{"PointSeparator", "1", ".", "0.0", "", kAll, ".", 0, 0, ""},
        GeneralCase{"SortColumnTooHigh", "1", ",", "12.3", "", kAll, ",", 0, 3, ""},
        GeneralCase{"SingleNumber", "1", ",", "4", "", kAll, ",", 4, 0, ""},
        GeneralCase{"ThreeParts", "1", ",", "2.3.1", "", kAll, ",", 2, 0, ""},
        GeneralCase{"ModeOutOfRangeKept", "1", ",", "0.9", "", kAll, ",", 0, 9, ""},
        GeneralCase{"NegativeSortColumn", "1", ",", "-1.2", "", kAll, ",", 0, 2, ""},
        GeneralCase{"Qualifier", "1", ",", "0.0", "\"", kAll, ",", 0, 0, "\""},
        GeneralCase{"TwoQuotesNoQualifier", "1", ",", "0.0", "\"\"", kAll, ",", 0, 0, ""}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(SettingsRead, SectionsArePaddedAndRewritten)
{
    QByteArray content = withGeneral("1", ",", "0.0", "") + "[mysql]\n" + enc("host") + "\n[mysql-table]\n";
    for (int i = 0; i < 18; ++i) {
        QString v = QStringLiteral("%1:c%1").arg(i);
        if (i == 11) v = QStringLiteral("-1::W");
        if (i == 15) v = QStringLiteral("3:x:Label:select a from b");
        if (i == 16) v = QStringLiteral("0:::");
        content += enc(v) + "\n";
    }
    content += "[mysql-table-cols]\n\n";
    const AppState s = readContent(content);
    EXPECT_EQ(SettingsFile::mysqlValues(s.MySQL), QStringList({"host", "", "", "", "", "", ""}));
    ASSERT_EQ(SettingsFile::mappingValues(s.MySQLmatch).size(), 21);
    EXPECT_EQ(entryText(s.MySQLmatch, 10), "10:c10");
    EXPECT_EQ(entryText(s.MySQLmatch, 11), "1:s:Hrs");
    EXPECT_EQ(entryText(s.MySQLmatch, 15), "3:x:Label:select a from b::");
    EXPECT_EQ(entryText(s.MySQLmatch, 16), "0:::");
    EXPECT_EQ(entryText(s.MySQLmatch, 17), "17:c17::");
    EXPECT_EQ(entryText(s.MySQLmatch, 18), "0:");
    EXPECT_EQ(entryText(s.MySQLmatch, 20), "0:");
    EXPECT_EQ(SettingsFile::sshValues(s.SSH), QStringList(6, QString()));
}

TEST(SettingsRead, UnitEntryZeroBecomesHours)
{
    QByteArray content = withGeneral("1", ",", "0.0", "") + "[mysql-table]\n";
    for (int i = 0; i < 21; ++i)
        content += enc(i == 11 ? QStringLiteral("0:") : QStringLiteral("1:k")) + "\n";
    EXPECT_EQ(entryText(readContent(content + "\n").MySQLmatch, 11), "1:s:Hrs");
}

TEST(SettingsRead, LongSectionsAreKeptButOnlySevenMySQLValuesWritten)
{
    QByteArray content = withGeneral("1", ",", "0.0", "") + "[mysql]\n";
    for (int i = 0; i < 9; ++i)
        content += enc(QStringLiteral("m%1").arg(i)) + "\n";
    content += "[mysql-table]\n";
    for (int i = 0; i < 23; ++i)
        content += enc(QStringLiteral("%1:t").arg(i)) + "\n";
    content += "\n";
    AppState s = readContent(content);
    EXPECT_EQ(SettingsFile::mysqlValues(s.MySQL).size(), 9);
    EXPECT_EQ(s.MySQL.unused[1], "m8");
    EXPECT_EQ(SettingsFile::mappingValues(s.MySQLmatch).size(), 23);

    AppState again = readContent(SettingsFile::write(s));
    EXPECT_EQ(SettingsFile::mysqlValues(again.MySQL), QStringList({"m0", "m1", "m2", "", "m4", "m5", "m6"}));
    EXPECT_EQ(again.MySQLmatch, s.MySQLmatch);
}

TEST(SettingsRead, EmptyLinesInsideMySQLAreValues)
{
    // User name (entry 2) empty; database, table and flag after it keep their places.
    const QByteArray content = withGeneral("1", ",", "0.0", "") + "[mysql]\n" + enc("h") + "\n" + enc("3306")
                               + "\n\n\n" + enc("db") + "\n" + enc("tb") + "\n" + enc("1") + "\n[mysql-table]\n"
                               + enc("2:x") + "\n\n[ssh]\n" + enc("s") + "\n" + enc("22") + "\n" + enc("u")
                               + "\n\n" + enc("0") + "\n\n\n";
    const AppState s = readContent(content);
    EXPECT_EQ(SettingsFile::mysqlValues(s.MySQL), QStringList({"h", "3306", "", "", "db", "tb", "1"}));
    EXPECT_EQ(entryText(s.MySQLmatch, 0), "2:x");
    EXPECT_EQ(SettingsFile::sshValues(s.SSH), QStringList({"s", "22", "u", "", "0", ""}));
}

// They are skipped, and reported: a line there is most likely a damaged header.
TEST(SettingsRead, LinesOutsideTheSectionsAreSkipped)
{
    const QByteArray content = withGeneral("1", ",", "0.0", "") + "stray\n[mysql]\n" + enc("h") + "\n"
                               + QByteArray(7, '\n') + "between\n" + enc("lost") + "\n[ssh]\n" + enc("gw") + "\n";
    AppState s;
    const auto r = SettingsFile::read(content, s);
    ASSERT_EQ(r.unreadable.size(), 3);
    for (const auto &v : r.unreadable)
        EXPECT_EQ(v.section, QString());
    EXPECT_EQ(r.unreadable.at(0).line, 7);
    EXPECT_EQ(s.MySQL.server, "h");
    EXPECT_EQ(SettingsFile::sshValues(s.SSH), QStringList({"gw", "", "", "", "", ""}));
}

TEST(SettingsRead, LastLineWithoutLineEndIsRead)
{
    const QByteArray base = withGeneral("1", ",", "0.0", "") + "[mysql]\n" + QByteArray(8, '\n')
                            + "[ssh]\n" + enc("a") + "\n" + enc("b") + "\n" + enc("c") + "\n\n" + enc("1") + "\n"
                            + enc("last");
    EXPECT_EQ(readContent(base).SSH.reserved, "last");
    // And a whole file with CR LF line ends reads the same.
    QByteArray crlf = base;
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(readContent(crlf).SSH, readContent(base).SSH);
}

TEST(SettingsRead, EmptyFileReadsAsFallbacks)
{
    const AppState s = readContent(QByteArray());
    EXPECT_EQ(s.colStatus[0], 0); // an empty flags line holds one part, "", worth 0
    EXPECT_EQ(s.colStatus[1], 1);
    EXPECT_EQ(SettingsFile::mysqlValues(s.MySQL).size(), 7);
    EXPECT_EQ(SettingsFile::sshValues(s.SSH).size(), 6);
}

// The parts of the state that the file keeps: MySQL 0..6 and SSH 0..5 without
// the passwords, every mapping entry and column, the general settings.
void expectSameKeptState(const AppState &a, const AppState &b)
{
    auto kept = [](QStringList list, int count) {
        list = list.mid(0, count);
        if (list.size() > 3)
            list[3].clear();
        return list;
    };
    EXPECT_EQ(a.colStatus, b.colStatus);
    EXPECT_EQ(a.decSep, b.decSep);
    EXPECT_EQ(a.sortCol, b.sortCol);
    EXPECT_EQ(a.dateRange, b.dateRange);
    EXPECT_EQ(a.textQual, b.textQual);
    EXPECT_EQ(kept(SettingsFile::mysqlValues(a.MySQL), 7), kept(SettingsFile::mysqlValues(b.MySQL), 7));
    EXPECT_EQ(a.MySQLmatch, b.MySQLmatch);
    EXPECT_EQ(a.MySQLtable, b.MySQLtable);
    EXPECT_EQ(kept(SettingsFile::sshValues(a.SSH), 6), kept(SettingsFile::sshValues(b.SSH), 6));
}

// One line of the full set made unreadable: that value takes its default, the
// result names its line and section, and every other value is read.
TEST(SettingsRead, UnreadableValueTakesItsDefaultAndNothingElseIsLost)
{
    struct Case {
        const char *section;
        int offset; // the value's place after the header
        std::function<void(AppState &)> expectDefault;
    };
    const Case cases[] = {
        {"[mysql]", 0, [](AppState &s) { s.MySQL.server.clear(); }},
        {"[mysql]", 6, [](AppState &s) { s.MySQL.useSsh.clear(); }},
        {"[mysql-table]", 2, [](AppState &s) { setEntry(s.MySQLmatch, 2, QStringLiteral("0:")); }},
        {"[mysql-table]", 11, [](AppState &s) { setEntry(s.MySQLmatch, 11, QStringLiteral("1:s:Hrs")); }},
        {"[mysql-table]", 15, [](AppState &s) { setEntry(s.MySQLmatch, 15, QStringLiteral("0:::")); }},
        {"[mysql-table-cols]", 1, [](AppState &s) { s.MySQLtable.removeAt(1); }},
        {"[ssh]", 2, [](AppState &s) { s.SSH.user.clear(); }},
    };
    AppState full = fullSet();
    const QByteArray written = SettingsFile::write(full);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + " +" + std::to_string(c.offset));
        QByteArrayList lines = written.split('\n');
        const int header = int(lines.indexOf(QByteArray(c.section)));
        ASSERT_GE(header, 0);
        const int index = header + 1 + c.offset;
        lines[index] = "not hex at all";
        AppState s;
        const auto r = SettingsFile::read(lines.join('\n'), s);
        ASSERT_EQ(r.unreadable.size(), 1);
        EXPECT_EQ(r.unreadable.first().line, index + 1);
        EXPECT_EQ(r.unreadable.first().section, QLatin1String(c.section));
        AppState expected = full;
        c.expectDefault(expected);
        expectSameKeptState(s, expected);
    }
}

// A "[ssh]" section that follows the first part without the empty line is
// still the SSH section, not an unreadable value.
TEST(SettingsRead, SshHeaderEndsTheFirstPart)
{
    const QByteArray content = withGeneral("1", ".", "0.0", "") + "[mysql-table-cols]\n" + enc("a (int)") +
                               "\n[ssh]\n" + enc("gate") + "\n";
    AppState s;
    EXPECT_TRUE(SettingsFile::read(content, s).unreadable.isEmpty());
    EXPECT_EQ(s.MySQLtable, QStringList{"a (int)"});
    EXPECT_EQ(s.SSH.server, "gate");
}

// Read, write, read: every form of a value line the reader takes gives the same
// settings again, and the second write is the first byte for byte. An empty
// value among the mapping entries or the columns used to end its section.
TEST(SettingsRoundTrip, EveryValueFormSurvives)
{
    auto lowerHex = [](const QString &v) { return enc(v).toLower(); };
    auto brokenBase64 = [](const QString &v) { // a line break in the middle of the Base64 text
        QByteArray b64 = v.toUtf8().toBase64();
        b64.insert(4, "\n");
        return b64.toHex();
    };
    const QByteArray loneBreak = QByteArray("\r\n").toHex(); // decodes to the empty text
    const QByteArray loneLf = QByteArray("\n").toHex();
    const QString longValue = QString(300, u'\u00e9') + QStringLiteral("::\\:");
    const QList<QByteArray> forms = {enc("plain"), lowerHex("lower: case"), brokenBase64("broken base64"),
                                     loneBreak, loneLf, enc(longValue), enc(QStringLiteral("line\nbreak")),
                                     enc(QStringLiteral("\u2603 \U0001F600"))};
    QByteArray content = withGeneral("1.0.9007199254740993.-4", ",", "3.4", "\"") + "[mysql]\n";
    for (int i = 0; i < 7; ++i)
        content += (i == 3 ? QByteArray() : forms.value(i)) + "\n";
    content += "[mysql-table]\n";
    for (int i = 0; i < 21; ++i)
        content += forms.at(i % forms.size()) + "\n";
    content += "[mysql-table-cols]\n";
    for (const QByteArray &f : forms)
        content += f + "\n";
    content += "\n[ssh]\n";
    for (int i = 0; i < 6; ++i)
        content += (i == 3 ? QByteArray() : forms.value(forms.size() - 1 - i)) + "\n";
    content += "\n";

    AppState first;
    ASSERT_TRUE(SettingsFile::read(content, first).unreadable.isEmpty());
    ASSERT_EQ(first.MySQLtable.size(), forms.size());
    EXPECT_EQ(first.MySQLtable.at(3), QString());
    EXPECT_EQ(first.MySQLtable.at(5), longValue);
    const QByteArray written = SettingsFile::write(first);
    AppState second;
    ASSERT_TRUE(SettingsFile::read(written, second).unreadable.isEmpty());
    expectSameKeptState(second, first);
    EXPECT_EQ(SettingsFile::write(second), written);
}

// Column flags and the date-range mode are integers: a flag above 2^53 keeps
// every digit through save and load, and one beyond 64 bits is held at the end.
TEST(SettingsRoundTrip, LargeNumbersKeepTheirDigits)
{
    AppState s = readContent(withGeneral("9007199254740993.9223372036854775807.-9223372036854775808."
                                         "99999999999999999999.-99999999999999999999",
                                         ",", "0.9007199254740995", ""));
    const QVector<qint64> flags = {9007199254740993LL, std::numeric_limits<qint64>::max(),
                                   std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                                   std::numeric_limits<qint64>::min()};
    EXPECT_EQ(s.colStatus.mid(0, 5), flags);
    EXPECT_EQ(s.dateRange, 9007199254740995LL);
    AppState again = readContent(SettingsFile::write(s));
    EXPECT_EQ(again.colStatus, s.colStatus);
    EXPECT_EQ(again.dateRange, s.dateRange);
}

TEST(SettingsWrite, QualifierOtherThanOneQuoteIsEmptied)
{
    AppState s = readContent(SettingsFile::defaultContent());
    s.textQual = QStringLiteral("'");
    const QByteArrayList lines = SettingsFile::write(s).split('\n');
    EXPECT_EQ(lines.at(4), "");
    // The state is the caller's to bring in line (App does on saving).
    EXPECT_EQ(s.textQual, "'");
}

TEST(SettingsWrite, PasswordsNeverReachTheFile)
{
    AppState s = fullSet();
    const QByteArray file = SettingsFile::write(s);
    EXPECT_FALSE(file.contains("s3cret"));
    EXPECT_FALSE(file.contains(enc("s3cret-mysql")));
    EXPECT_FALSE(file.contains(enc("s3cret-ssh")));
    // The places stay, empty: reading gives empty passwords and everything else.
    const AppState back = readContent(file);
    EXPECT_EQ(back.MySQL.password, "");
    EXPECT_EQ(back.SSH.password, "");
    EXPECT_EQ(back.MySQL.database, "billing");
    EXPECT_EQ(back.SSH.savePassword, "1");
}

TEST(SettingsWrite, FullSetReadsBackAndMatchesTheGoldenFile)
{
    AppState s = fullSet();
    const QByteArray written = SettingsFile::write(s);

    QFile golden(QString::fromLocal8Bit(qgetenv("DL_TEST_DATA")) + QStringLiteral("/settings/golden-full.ini"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    EXPECT_EQ(written, golden.readAll());

    AppState back = readContent(written);
    AppState expected = fullSet();
    expected.MySQL.password.clear();
    expected.SSH.password.clear();
    EXPECT_EQ(back.colStatus, expected.colStatus);
    EXPECT_EQ(back.decSep, expected.decSep);
    EXPECT_EQ(back.sortCol, expected.sortCol);
    EXPECT_EQ(back.dateRange, expected.dateRange);
    EXPECT_EQ(back.textQual, expected.textQual);
    EXPECT_EQ(back.MySQL, expected.MySQL);
    EXPECT_EQ(back.MySQLmatch, expected.MySQLmatch);
    EXPECT_EQ(back.MySQLtable, expected.MySQLtable);
    EXPECT_EQ(back.SSH, expected.SSH);
    // Written again, the file is the same byte for byte.
    EXPECT_EQ(SettingsFile::write(back), written);
}

namespace {

// A file as the program writes it: the general lines, then each section's
// values encoded, an empty value of the mapping and column sections as a lone
// Base64 line break.
QByteArray writtenForm(const QStringList &mysql, const QStringList &match, const QStringList &columns,
                       const QStringList &ssh)
{
    auto list = [](const QString &v) { return v.isEmpty() ? QByteArrayLiteral("0D0A") : enc(v); };
    QByteArray out = withGeneral("1.0.1.2.1.0.1.1.1.1.1", ".", "4.3", "\"") + "[mysql]\n";
    for (const QString &v : mysql)
        out += enc(v) + "\n";
    out += "[mysql-table]\n";
    for (const QString &v : match)
        out += list(v) + "\n";
    out += "[mysql-table-cols]\n";
    for (const QString &v : columns)
        out += list(v) + "\n";
    out += "\n[ssh]\n";
    for (const QString &v : ssh)
        out += enc(v) + "\n";
    return out + "\n";
}

} // namespace

// Whatever a file written by the program holds, reading and writing it again
// gives the same bytes: records with more fields than their kind uses, fewer
// fields, escaped colons and backslashes, more than 21 records, and flags that
// are on without being "1".
TEST(SettingsRoundTrip, FilesComeBackByteForByte)
{
    QFile golden(QString::fromLocal8Bit(qgetenv("DL_TEST_DATA")) + QStringLiteral("/settings/golden-full.ini"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();

    QStringList odd(23, QStringLiteral("0:"));
    odd[0] = QStringLiteral("3:start (datetime):left over");
    odd[1] = QStringLiteral("7");
    odd[2] = QString();
    odd[4] = QStringLiteral("2:kind (enum('a\\:b')):x\\\\:y");
    odd[5] = QStringLiteral(" 02:title (text)");
    odd[11] = QStringLiteral("4:unit (char(3)):h:more:fields");
    odd[12] = QStringLiteral("spare one");
    odd[14] = QStringLiteral("1.0");
    odd[15] = QStringLiteral("5:c (int):Customer:select id, name from c:42::");
    odd[16] = QStringLiteral("-1::::");
    odd[17] = QStringLiteral("0:::");
    odd[20] = QStringLiteral("last spare\\");
    odd[21] = QStringLiteral("beyond:21");
    odd[22] = QStringLiteral("\\\\");
    const QStringList mysql = {"db", "3306x", "u", "", "d", "t", "1.0"};
    const QStringList ssh = {"gw", "22", "u", "", " 1", "kept"};
    const QStringList columns = {"a (int)", "", "b (text)"};

    const struct { const char *name; QByteArray content; } cases[] = {
        {"golden file", golden.readAll()},
        {"odd records", writtenForm(mysql, odd, columns, ssh)},
        {"no columns", writtenForm(mysql, odd.mid(0, 21), {}, ssh)},
    };
    for (const auto &c : cases) {
        AppState s;
        ASSERT_TRUE(SettingsFile::read(c.content, s).unreadable.isEmpty()) << c.name;
        EXPECT_EQ(SettingsFile::write(s), c.content) << c.name;
    }
}

// The other platform's build ends its lines with CR; a file an editor touched
// may mix the three. Every form reads as the LF file does, and so does a
// header with blanks or a tab around it.
TEST(SettingsRead, LineEndsAndBlanksAroundHeadersReadAlike)
{
    const AppState full = fullSet();
    const QByteArray lf = SettingsFile::write(full);
    auto mixed = [&lf] {
        QByteArray out;
        // A CR alone is never followed by an LF of its own: that would be one CR LF.
        const char *ends[] = {"\n", "\r", "\r\n"};
        int n = 0;
        for (const QByteArray &line : lf.split('\n').mid(0, lf.count('\n')))
            out += line + ends[n++ % 3];
        return out;
    };
    QByteArray blanks = lf;
    blanks.replace("[mysql]\n", "[mysql] \n").replace("[mysql-table]\n", "\t[mysql-table]\n")
        .replace("[mysql-table-cols]\n", " [mysql-table-cols]\t\n").replace("[ssh]\n", "[ssh]  \n");
    const struct { const char *name; QByteArray content; } cases[] = {
        {"CR", QByteArray(lf).replace('\n', '\r')},
        {"CR LF", QByteArray(lf).replace("\n", "\r\n")},
        {"mixed", mixed()},
        {"blanks around headers", blanks},
        {"blanks around headers, CR", QByteArray(blanks).replace('\n', '\r')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppState s;
        const auto r = SettingsFile::read(c.content, s);
        EXPECT_TRUE(r.unreadable.isEmpty());
        EXPECT_FALSE(r.notText);
        expectSameKeptState(s, readContent(lf));
        EXPECT_EQ(SettingsFile::write(s), lf);
    }
}

// A file in another encoding cannot be read line by line: it is unreadable as
// a whole, and the state holds the defaults.
TEST(SettingsRead, FileNotInTheExpectedEncodingIsUnreadableAsAWhole)
{
    const QByteArray lf = SettingsFile::write(fullSet());
    const QString text = QString::fromUtf8(lf);
    QByteArray utf16le(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const struct { const char *name; QByteArray content; } cases[] = {
        {"UTF-16 with its mark", "\xFF\xFE" + utf16le},
        {"UTF-16 without a mark", utf16le},
        {"Latin-1 bytes", lf + "\xE4\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppState s;
        EXPECT_TRUE(SettingsFile::read(c.content, s).notText);
        expectSameKeptState(s, readContent(SettingsFile::defaultContent()));
    }
}

// A line outside every section that holds anything is reported: a damaged
// header would otherwise drop its section without a word.
TEST(SettingsRead, LineOutsideEverySectionIsReported)
{
    QByteArrayList lines = SettingsFile::write(fullSet()).split('\n');
    const int header = int(lines.indexOf("[mysql]"));
    lines[header] = "[mysq]";
    AppState s;
    const auto r = SettingsFile::read(lines.join('\n'), s);
    ASSERT_FALSE(r.unreadable.isEmpty());
    EXPECT_EQ(r.unreadable.first().line, header + 1);
    EXPECT_EQ(r.unreadable.first().section, QString());
    EXPECT_EQ(s.MySQL.server, "");
}

// Whether the SSH save-password flag is the file's word or a gap in it.
TEST(SettingsRead, SavePasswordFlagLostOnlyWhenItCouldNotBeRead)
{
    const QByteArray lf = SettingsFile::write(fullSet());
    QByteArrayList lines = lf.split('\n');
    const int ssh = int(lines.indexOf("[ssh]"));
    QByteArrayList damaged = lines;
    damaged[ssh + 1 + 4] = "no hex";
    const struct { const char *name; QByteArray content; bool lost; } cases[] = {
        {"whole", lf, false},
        {"flag damaged", damaged.join('\n'), true},
        {"cut after the user line", lines.mid(0, ssh + 1 + 3).join('\n') + '\n', true},
        {"no [ssh] section", lines.mid(0, ssh).join('\n') + '\n', true},
    };
    for (const auto &c : cases) {
        AppState s;
        EXPECT_EQ(SettingsFile::read(c.content, s).sshSavePasswordLost, c.lost) << c.name;
    }
}
