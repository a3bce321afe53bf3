// Reading the version file's reply: the version and note markers and the
// question built from them.
#include "core/texts/AppTexts.h"
#include "core/update/VersionCheck.h"

#include <gtest/gtest.h>

namespace {

// The cases use this fixed text, and the last test ties it to the table's English default.
const QString kQuestion = QStringLiteral("A new version (v%v) is available. Would like to go to the download page?");

QString reply(const QString &version, const QString &note = QString())
{
    QString r = QStringLiteral("document.write('v%1');\n").arg(version);
    // A null note leaves the second line out; an empty one that isn't null would still write it.
    if (!note.isNull())
        r += QStringLiteral("document.write(\"%1\");\n").arg(note);
    return r;
}

// One row: the reply as received, the running version times ten and the exact question expected.
struct Case {
    const char *name;
    QString reply;
    int appVersion;
    QString question; // empty: nothing is asked
};

class VersionQuestion : public ::testing::TestWithParam<Case> {};

TEST_P(VersionQuestion, AsksOnlyForANewerVersion)
{
    const Case &c = GetParam();
    EXPECT_EQ(VersionReply::question(c.reply, c.appVersion, kQuestion), c.question);
}

// The note is joined with a carriage return, character 13, which is how question() returns it.
QString asked(const QString &version, const QString &note = QString())
{
    QString q = kQuestion;
    q.replace(QStringLiteral("%v"), version);
    if (!note.isEmpty())
        q += QChar(13) + note;
    return q;
}

// Versions are compared times ten: "5.61" gives 56.1 and beats 56, "5.5" gives 55 and doesn't.
// "10.1" gives 101 and beats 100, yet its note is dropped. The last argument names each row, and
// googletest needs those names unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Replies, VersionQuestion,
    ::testing::Values(
        Case{"Newer", reply("5.7"), 56, asked("5.7")},
        Case{"Equal", reply("5.6"), 56, {}},
        Case{"Older", reply("5.5"), 56, {}},
        Case{"NewerByAHundredth", reply("5.61"), 56, asked("5.61")},
        Case{"NoteOfFiveIsLeftOut", reply("5.7", "12345"), 56, asked("5.7")},
        Case{"NoteOfSixIsAppended", reply("5.7", "123456"), 56, asked("5.7", "123456")},
        Case{"NoteNotAppendedFromVersionTen", reply("10.1", "Big news"), 100, asked("10.1")},
        Case{"VersionTextKeptAsWritten", reply("6.0 beta"), 56, asked("6.0 beta")},
        Case{"Garbage", QStringLiteral("<html><body>502 Bad Gateway</body></html>"), 56, {}},
        Case{"Empty", QString(), 56, {}},
        Case{"NoNumber", reply("x.y"), 56, {}},
        Case{"MissingClosingMarker", QStringLiteral("document.write('v5.7"), 56, {}},
        Case{"NoteMarkupStaysText", reply("5.8", "<b>Faster</b> import"), 56, asked("5.8", "<b>Faster</b> import")}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(VersionReply, MarkersAreCut)
{
    // The markers are found in the middle of other text, without the full "document.write", and a
    // note may span lines.
    const QString r = QStringLiteral("x ite('v5.9'); y ite(\"Fixes\nand more\"); z");
    EXPECT_EQ(VersionReply::versionText(r), "5.9");
    EXPECT_EQ(VersionReply::note(r), "Fixes\nand more");
    EXPECT_DOUBLE_EQ(VersionReply::offeredVersion(QStringLiteral("5.61")), 56.1);
    // Text without a number counts as 0, which is never newer than a real version, so nothing is
    // asked.
    EXPECT_DOUBLE_EQ(VersionReply::offeredVersion(QStringLiteral("abc")), 0);
}

TEST(VersionReply, QuestionTextComesFromTheTable)
{
    EXPECT_EQ(AppTexts::ltNewVersion(), kQuestion);
}

} // namespace
