// The .ics file type: the files a drop on the main window takes, and what the
// install step puts on the system so that the desktop offers the program for
// calendar files.
#include "core/ics/FileTypes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

TEST(FileTypes, CalendarFilesByExtension)
{
    // Only the name decides; none of these files is created. The last extension counts, in any
    // letter case, and ".ics" with nothing before the dot is refused.
    const std::vector<std::pair<QString, bool>> cases = {
        {"/home/u/team.ics", true}, {"C:/x/TEAM.ICS", true}, {"a.ics.txt", false},
        {"calendar.ical", false}, {".ics", false}, {"notes", false}};
    for (const auto &[path, accepted] : cases)
        EXPECT_EQ(FileTypes::accepts(path), accepted) << path.toStdString();
}

TEST(FileTypes, InstallStepRegistersTheProgramForCalendarFiles)
{
    // Everything is installed below this directory, which is removed with its contents when the
    // test ends, so the system's own menus and icons stay untouched.
    QTemporaryDir prefix;
    QProcess install;
    // Copies files from the build directory, so the program has to be built before this test can
    // pass.
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(DL_BINARY_DIR),
                                            QStringLiteral("--prefix"), prefix.path()});
    // False means the minute ran out or cmake could not be started; the exit code below would then
    // say nothing.
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QDir root(prefix.path());
    EXPECT_TRUE(QFile::exists(root.filePath("bin/datelens-pro")));
    EXPECT_TRUE(QFile::exists(root.filePath("share/icons/hicolor/128x128/apps/datelens-pro.png")));

    const QString desktopPath = root.filePath("share/applications/datelens-pro.desktop");
    ASSERT_TRUE(QFile::exists(desktopPath));
    QFile desktop(desktopPath);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly | QIODevice::Text));
    QMap<QString, QString> entry;
    for (const QByteArray &line : desktop.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Splits at the first "=", so a value may hold more of them. Group headers and blank lines
        // have none and are left out.
        if (eq > 0)
            entry.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Name"), "Datelens Pro");
    // %F lets the desktop hand over several files in one start.
    EXPECT_EQ(entry.value("Exec"), "datelens-pro %F");
    EXPECT_EQ(entry.value("Icon"), "datelens-pro");
    // MimeType is a list with semicolons, so one whole item is compared and other types may stand
    // beside it.
    EXPECT_TRUE(entry.value("MimeType").split(';').contains("text/calendar"));

    QFile mime(root.filePath("share/mime/packages/datelens-pro.xml"));
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    const QByteArray xml = mime.readAll();
    // Compared as plain bytes: another attribute order or quote style would fail here although the
    // XML means the same.
    EXPECT_TRUE(xml.contains("<mime-type type=\"text/calendar\">"));
    EXPECT_TRUE(xml.contains("<glob pattern=\"*.ics\"/>"));
}
