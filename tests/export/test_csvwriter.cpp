// The CSV export file, byte for byte, and its safe replacement of the target.
#include "core/export/CsvWriter.h"
#include "CsvFixture.h"

#include <QDir>
#include "tests/common/FileSizeLimit.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Rows of cell texts as the list shows them, written with the cell rule of the
// qualifier, as the export writes the list's cells.
CsvWriteResult writeRows(const QString &path, const QStringList &headings,
                         const std::vector<QStringList> &rows, const QString &textQual)
{
    // csvCell changes only the text inside a cell and puts no quotes round it, so the qualifier
    // goes to writeCsv as well. A row shorter than the headings gives empty cells, because value()
    // returns an empty string past the end.
    return writeCsv(path, headings, rows.size(),
                    [&](size_t row, int column) { return csvCell(rows[row].value(column), textQual); },
                    textQual);
}

struct GoldenCase {
    // Becomes the last part of the GoogleTest name, which takes letters, digits and underscores
    // only: hence "double_quote" here beside the file name "double-quote.csv".
    const char *name;
    const char *textQual;
    const char *golden;
};

class CsvGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(CsvGolden, MatchesByteForByte)
{
    const GoldenCase &c = GetParam();
    const CsvFixture fx = loadCsvFixture();
    // loadCsvFixture() returns no rows when its file is missing, so this stops the test before it
    // compares an empty list. The number goes with list.json: adding a row there means changing it
    // here and writing the golden files anew.
    ASSERT_EQ(fx.rows.size(), 4u);
    QTemporaryDir dir;
    const QString out = dir.filePath("out.csv");
    const CsvWriteResult r = writeRows(out, fx.headings, fx.rows, QString::fromUtf8(c.textQual));
    ASSERT_EQ(r.status, CsvWriteResult::Ok) << r.error.toStdString();
    const QByteArray expected = readBytes(testDataPath(QStringLiteral("export/golden/") + c.golden));
    // readBytes() also gives empty bytes for a golden file it cannot open. Without this check a
    // missing golden file and an empty export would count as equal.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(readBytes(out), expected);
}

INSTANTIATE_TEST_SUITE_P(Qualifiers, CsvGolden,
                         ::testing::Values(GoldenCase{"none", "", "no-qualifier.csv"},
                                           GoldenCase{"double_quote", "\"", "double-quote.csv"}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

struct CellCase {
    const char *text;
    const char *textQual;
    const char *expected;
};

class CsvCellRule : public ::testing::TestWithParam<CellCase> {};

TEST_P(CsvCellRule, Applies)
{
    const CellCase &c = GetParam();
    EXPECT_EQ(csvCell(QString::fromUtf8(c.text), QString::fromUtf8(c.textQual)).toStdString(),
              std::string(c.expected));
}

// With one double quote as qualifier, inner quotes are doubled and <br> in any letter case becomes
// a carriage return, while semicolons stay. So "<br>" with its two quotes ends as two quotes, a
// carriage return and two quotes. Otherwise a semicolon, which would end the cell, becomes a
// comma, and quotes and <br> stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Cells, CsvCellRule,
    ::testing::Values(
        CellCase{"say \"hi\"", "\"", "say \"\"hi\"\""},
        CellCase{"a;b", "\"", "a;b"},
        CellCase{"one<br>two<Br>three", "\"", "one\rtwo\rthree"},
        CellCase{"\"<br>\"", "\"", "\"\"\r\"\""},
        CellCase{"a;b;", "", "a,b,"},
        CellCase{"say \"hi\"", "", "say \"hi\""},
        CellCase{"one<br>two", "", "one<br>two"},
        // Any qualifier other than one double quote takes the semicolon rule.
        CellCase{"a;\"b\"<br>", "'", "a,\"b\"<br>"}));

TEST(CsvLine, HeadingsAreNeverChanged)
{
    // Each of the three headings holds something that csvCell would change under one of the two
    // rules. Both lines also show the layout: a semicolon follows every heading, the last one too,
    // and then a single line feed.
    const QStringList headings{"Say \"hi\"", "a;b", "x<br>y"};
    EXPECT_EQ(csvLine(headings, "\""), QStringLiteral("\"Say \"hi\"\";\"a;b\";\"x<br>y\";\n"));
    EXPECT_EQ(csvLine(headings, ""), QStringLiteral("Say \"hi\";a;b;x<br>y;\n"));
}

TEST(CsvWrite, EmptyListGivesTheHeadingLineAlone)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("h.csv");
    // With a row count of zero the cell callback must not be called, as it indexes the empty
    // vector without a check.
    ASSERT_EQ(writeRows(out, {"Line no.", "Hours"}, {}, "").status, CsvWriteResult::Ok);
    EXPECT_EQ(readBytes(out), QByteArray("Line no.;Hours;\n"));
}

TEST(CsvWrite, ReplacesAnExistingFileWhole)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("x.csv");
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Far longer than the 6 bytes written next, so any remainder of the old content would show
        // up in the comparison.
        f.write(QByteArray(5000, 'z'));
    }
    ASSERT_EQ(writeRows(out, {"A"}, {{"1"}}, "").status, CsvWriteResult::Ok);
    EXPECT_EQ(readBytes(out), QByteArray("A;\n1;\n"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"x.csv"});
}

// An export over a file a group shares keeps it shared; a new file gets the
// user's usual permissions.
TEST(CsvWrite, KeepsAnExistingFilesPermissionsAndGivesANewOneTheUsualOnes)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared.csv");
    {
        QFile f(shared);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // This is mode 0664, chosen to differ from the 0644 that a new file gets under the umask set
    // below. A replacement that took the default mode would lose the group's write bit and fail
    // the check.
    const auto groupWrites = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(shared, groupWrites));
    // The umask belongs to the whole process, so it is fixed for both writes and put back
    // afterwards. With 022 a new file's 0666 becomes 0644, whatever the shell running the tests
    // has set.
    const mode_t saved = ::umask(022);
    ASSERT_EQ(writeRows(shared, {"A"}, {{"1"}}, "").status, CsvWriteResult::Ok);
    const QString fresh = dir.filePath("new.csv");
    ASSERT_EQ(writeRows(fresh, {"A"}, {{"1"}}, "").status, CsvWriteResult::Ok);
    ::umask(saved);
    // QFile::permissions() also reports what the current user may do, in separate ReadUser,
    // WriteUser and ExeUser flags. Masking with owner, group and other bits leaves just the mode
    // for the comparison.
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(shared) & all, groupWrites);
    EXPECT_EQ(QFile::permissions(fresh) & all,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    EXPECT_EQ(readBytes(shared), QByteArray("A;\n1;\n"));
}

TEST(CsvWrite, UncreatableFileIsReportedAndLeavesNothing)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("plain"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The path uses a plain file as if it were a folder. This fails for root too, where a folder
    // without write permission would not.
    const QString out = dir.filePath("plain/out.csv");
    const CsvWriteResult r = writeRows(out, {"A"}, {{"1"}}, "");
    EXPECT_EQ(r.status, CsvWriteResult::CannotCreate);
    EXPECT_FALSE(QFile::exists(out));
}

TEST(CsvWrite, TargetThatIsAFolderStaysAsItWas)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("taken");
    ASSERT_TRUE(QDir().mkdir(out));
    const CsvWriteResult r = writeRows(out, {"A"}, {{"1"}}, "");
    // Only a failure is asked for, not which one: the writer may notice the folder at any step,
    // provided it is still there afterwards.
    EXPECT_NE(r.status, CsvWriteResult::Ok);
    EXPECT_TRUE(QFileInfo(out).isDir());
}

// A write the file system cuts short (here: the file size limit) is reported and
// leaves the old file whole, for a list that fits one write and for a long one.
class CsvWriteCutShort : public ::testing::TestWithParam<int> {};

TEST_P(CsvWriteCutShort, ReportedAndOldFileKept)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("x.csv");
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // A row takes at least 25 bytes with its separators, so even 100 rows come to 2500 bytes and
    // pass the limit of 512.
    std::vector<QStringList> rows(GetParam(), QStringList{QStringLiteral("a cell of some length"), QStringLiteral("2")});

    CsvWriteResult r;
    {
        // The limit lives in this block alone, so that it covers the export and not the checks
        // after it. That is why r is declared outside.
        FileSizeLimit limit(512);
        ASSERT_TRUE(limit.ok());
        r = writeRows(out, {"A", "B"}, rows, "\"");
    }

    EXPECT_EQ(r.status, CsvWriteResult::WriteFailed);
    EXPECT_EQ(readBytes(out), QByteArray("old"));
    // A failed write must also clear away whatever it had begun beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"x.csv"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, CsvWriteCutShort, ::testing::Values(100, 200000));

struct NameCase {
    const char *file;
    const char *expected;
};

class CsvSuggestedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CsvSuggestedName, FromDateAndFileName)
{
    // The folder part of the path is dropped but the file's own extension stays: /home/u/team.ics
    // gives 2025-03-14_team.ics_export.csv. With no file name its underscore goes too, so the date
    // is followed directly by _export.csv.
    EXPECT_EQ(suggestedCsvName(QDate(2025, 3, 14), QString::fromUtf8(GetParam().file)).toStdString(),
              std::string(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Names, CsvSuggestedName,
                         ::testing::Values(NameCase{"/home/u/team.ics", "2025-03-14_team.ics_export.csv"},
                                           NameCase{"team.ics", "2025-03-14_team.ics_export.csv"},
                                           NameCase{"", "2025-03-14_export.csv"}));

} // namespace
