// The user-interface text table: every entry's English default, and the lookup
// through Qt's translation with the default as fall-back, read afresh each time.
#include "core/texts/AppTexts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>

namespace {

struct Entry {
    const char *key;
    QString (*read)();
    const char *english;
};

// Keys and English defaults as the product's text table gives them.
const Entry kEntries[] = {
    {"App.ltAbout", &AppTexts::ltAbout, "About Datelens Pro"},
    {"App.ltAboutText", &AppTexts::ltAboutText, "Display .ics-files exported\nfrom calendar programs, or ...\n\nDrag or drop an .ics file on its open window or choose Open... from the File-menu.\n\nHide/Show columns and then:\n- copy and paste the data into an invoice or spreadsheet, or\n- export the data into a CSV, or\n- export the data into a MySQL table."},
    {"App.ltCalendarD01", &AppTexts::ltCalendarD01, "Monday"},
    {"App.ltCalendarD02", &AppTexts::ltCalendarD02, "Tuesday"},
    {"App.ltCalendarD03", &AppTexts::ltCalendarD03, "Wednesday"},
    {"App.ltCalendarD04", &AppTexts::ltCalendarD04, "Thursday"},
    {"App.ltCalendarD05", &AppTexts::ltCalendarD05, "Friday"},
    {"App.ltCalendarD06", &AppTexts::ltCalendarD06, "Saturday"},
    {"App.ltCalendarD07", &AppTexts::ltCalendarD07, "Sunday"},
    {"App.ltCalendarM01", &AppTexts::ltCalendarM01, "January"},
    {"App.ltCalendarM02", &AppTexts::ltCalendarM02, "February"},
    {"App.ltCalendarM03", &AppTexts::ltCalendarM03, "March"},
    {"App.ltCalendarM04", &AppTexts::ltCalendarM04, "April"},
    {"App.ltCalendarM05", &AppTexts::ltCalendarM05, "May"},
    {"App.ltCalendarM06", &AppTexts::ltCalendarM06, "June"},
    {"App.ltCalendarM07", &AppTexts::ltCalendarM07, "July"},
    {"App.ltCalendarM08", &AppTexts::ltCalendarM08, "August"},
    {"App.ltCalendarM09", &AppTexts::ltCalendarM09, "September"},
    {"App.ltCalendarM10", &AppTexts::ltCalendarM10, "October"},
    {"App.ltCalendarM11", &AppTexts::ltCalendarM11, "November"},
    {"App.ltCalendarM12", &AppTexts::ltCalendarM12, "December"},
    {"App.ltCancel", &AppTexts::ltCancel, "Cancel"},
    {"App.ltClose", &AppTexts::ltClose, "Close"},
    {"App.ltConnSucces", &AppTexts::ltConnSucces, "Connection successful!"},
    {"App.ltErrorMySQL1", &AppTexts::ltErrorMySQL1, "Please enter a MySQL server IP or domain name."},
    {"App.ltErrorMySQL2", &AppTexts::ltErrorMySQL2, "Please enter the MySQL port number."},
    {"App.ltErrorMySQL3", &AppTexts::ltErrorMySQL3, "Please enter a MySQL username."},
    {"App.ltErrorMySQL4", &AppTexts::ltErrorMySQL4, "Please enter the MySQL user's password."},
    {"App.ltErrorMySQL5", &AppTexts::ltErrorMySQL5, "Enter the name of an existing MySQL database."},
    {"App.ltErrorMySQL6", &AppTexts::ltErrorMySQL6, "Enter the name of an existing MySQL table."},
    {"App.ltErrorMySQL7", &AppTexts::ltErrorMySQL7, "Error getting column names"},
    {"App.ltErrorMySQL8", &AppTexts::ltErrorMySQL8, "Error getting data"},
    {"App.ltErrorMySQL9", &AppTexts::ltErrorMySQL9, "No data"},
    {"App.ltErrorSSH1", &AppTexts::ltErrorSSH1, "Please enter a SSH server IP address."},
    {"App.ltErrorSSH2", &AppTexts::ltErrorSSH2, "Please enter the SSH port number."},
    {"App.ltErrorSSH3", &AppTexts::ltErrorSSH3, "Please enter a SSH username."},
    {"App.ltErrorSSH4", &AppTexts::ltErrorSSH4, "Please enter the SSH user's password."},
    {"App.ltErrorSSH5", &AppTexts::ltErrorSSH5, "Failed to connect. Review server address and port combination."},
    {"App.ltErrorSSH6", &AppTexts::ltErrorSSH6, "Failure establishing SSH session."},
    {"App.ltErrorSSH7", &AppTexts::ltErrorSSH7, "Authentication failed!"},
    {"App.ltErrorSSH8", &AppTexts::ltErrorSSH8, "SSH server does not allow authentication with Username/Password."},
    {"App.ltExportCSV1", &AppTexts::ltExportCSV1, "Unable create the CSV in this folder. The cause may be the 'write' permission?"},
    {"App.ltExportCSV2", &AppTexts::ltExportCSV2, "Export to CSV successful!"},
    {"App.ltExportMySQL1", &AppTexts::ltExportMySQL1, "Export to MySQL error"},
    {"App.ltExportMySQL2", &AppTexts::ltExportMySQL2, "not all columns for export are selected in the data window."},
    {"App.ltExportMySQL3", &AppTexts::ltExportMySQL3, "Export to MySQL was successful!"},
    {"App.ltExportMySQL4", &AppTexts::ltExportMySQL4, "Export to MySQL was unsuccessful. Please check the field mappings."},
    {"App.ltGetFile1", &AppTexts::ltGetFile1, "Open a .ics Calendar File"},
    {"App.ltMenuPrefs", &AppTexts::ltMenuPrefs, "Preferences..."},
    {"App.ltMysqlBtnExport", &AppTexts::ltMysqlBtnExport, "Export to MySQL"},
    {"App.ltMysqlLabel1", &AppTexts::ltMysqlLabel1, "Column Description"},
    {"App.ltMysqlLabel2", &AppTexts::ltMysqlLabel2, "MySQL Data"},
    {"App.ltMysqlPanel1", &AppTexts::ltMysqlPanel1, "Extra MySQL Data"},
    {"App.ltNewVersion", &AppTexts::ltNewVersion, "A new version (v%v) is available. Would like to go to the download page?"},
    {"App.ltPanelTab0CAttnd", &AppTexts::ltPanelTab0CAttnd, "Attendees"},
    {"App.ltPanelTab0CCatg", &AppTexts::ltPanelTab0CCatg, "Categories"},
    {"App.ltPanelTab0CDescr", &AppTexts::ltPanelTab0CDescr, "Description"},
    {"App.ltPanelTab0CFDate", &AppTexts::ltPanelTab0CFDate, "From date"},
    {"App.ltPanelTab0CFTime", &AppTexts::ltPanelTab0CFTime, "Begin"},
    {"App.ltPanelTab0CHours", &AppTexts::ltPanelTab0CHours, "Hours"},
    {"App.ltPanelTab0CLine", &AppTexts::ltPanelTab0CLine, "Line no."},
    {"App.ltPanelTab0CLoc", &AppTexts::ltPanelTab0CLoc, "Location"},
    {"App.ltPanelTab0CSummary", &AppTexts::ltPanelTab0CSummary, "Summary"},
    {"App.ltPanelTab0CTDate", &AppTexts::ltPanelTab0CTDate, "To date"},
    {"App.ltPanelTab0CTTime", &AppTexts::ltPanelTab0CTTime, "End"},
    {"App.ltPanelTab0Label1", &AppTexts::ltPanelTab0Label1, "Default startup date range"},
    {"App.ltPanelTab0Label2", &AppTexts::ltPanelTab0Label2, "CSV-export text qualifier"},
    {"App.ltPanelTab0Popup0", &AppTexts::ltPanelTab0Popup0, "Current month"},
    {"App.ltPanelTab0Popup1", &AppTexts::ltPanelTab0Popup1, "Last month"},
    {"App.ltPanelTab0Popup2", &AppTexts::ltPanelTab0Popup2, "Today until end in ICS-file"},
    {"App.ltPanelTab0Popup3", &AppTexts::ltPanelTab0Popup3, "Begin in ICS-file up to today"},
    {"App.ltPanelTab0Popup4", &AppTexts::ltPanelTab0Popup4, "Begin and end in ICS-file"},
    {"App.ltPanelTab0Popup5", &AppTexts::ltPanelTab0Popup5, "None"},
    {"App.ltPanelTab1Label1", &AppTexts::ltPanelTab1Label1, "Save password"},
    {"App.ltPanelTab2Btn1", &AppTexts::ltPanelTab2Btn1, "Test connection"},
    {"App.ltPanelTab2Label1", &AppTexts::ltPanelTab2Label1, "Use SSH"},
    {"App.ltPanelTab2Label2", &AppTexts::ltPanelTab2Label2, "Server (IP-address or Domain name)"},
    {"App.ltPanelTab2Label3", &AppTexts::ltPanelTab2Label3, "Port"},
    {"App.ltPanelTab2Label4", &AppTexts::ltPanelTab2Label4, "Username"},
    {"App.ltPanelTab2Label5", &AppTexts::ltPanelTab2Label5, "Password"},
    {"App.ltPanelTab2Label6", &AppTexts::ltPanelTab2Label6, "Existing database name"},
    {"App.ltPanelTab2Label7", &AppTexts::ltPanelTab2Label7, "Existing table name"},
    {"App.ltPanelTab3Label1", &AppTexts::ltPanelTab3Label1, "Datelens Pro Columns"},
    {"App.ltPanelTab3Label2", &AppTexts::ltPanelTab3Label2, "MySQL Columns"},
    {"App.ltPanelTab3Label3", &AppTexts::ltPanelTab3Label3, "Use implicit decimals for Hours (1.50 is stored as 150)"},
    {"App.ltPanelTab4Btn1", &AppTexts::ltPanelTab4Btn1, "Test"},
    {"App.ltPanelTab4CUnit", &AppTexts::ltPanelTab4CUnit, "Unit"},
    {"App.ltPanelTab4Label1", &AppTexts::ltPanelTab4Label1, "Datelens Pro Field Description"},
    {"App.ltPanelTab4Label2", &AppTexts::ltPanelTab4Label2, "MySQL Columns and Queries"},
    {"App.ltPanelTab4Label3", &AppTexts::ltPanelTab4Label3, "Static Data or MySQL query"},
    {"App.ltPanelTab4Msg1", &AppTexts::ltPanelTab4Msg1, "Query error"},
    {"App.ltPanelTab4Msg2", &AppTexts::ltPanelTab4Msg2, "Your SQL-query works!"},
    {"App.ltPanelTab4Msg3", &AppTexts::ltPanelTab4Msg3, "Connect to MySQL error"},
    {"App.ltPanelTitle1", &AppTexts::ltPanelTitle1, "General"},
    {"App.ltPanelTitle2", &AppTexts::ltPanelTitle2, "SSH Connection"},
    {"App.ltPanelTitle3", &AppTexts::ltPanelTitle3, "MySQL Connection"},
    {"App.ltPanelTitle4", &AppTexts::ltPanelTitle4, "MySQL Column Mapping"},
    {"App.ltPanelTitle5", &AppTexts::ltPanelTitle5, "MySQL Queries"},
    {"App.ltWebPage", &AppTexts::ltWebPage, "Datelens Pro\nweb page"},
    {"App.ltWin1Btn0", &AppTexts::ltWin1Btn0, "Copy"},
    {"App.ltWin1Btn1", &AppTexts::ltWin1Btn1, "Export to CSV..."},
    {"App.ltWin1Btn2", &AppTexts::ltWin1Btn2, "Export to MySQL..."},
    {"App.ltWin1Label1", &AppTexts::ltWin1Label1, "Show entries from date"},
    {"App.ltWin1Label2", &AppTexts::ltWin1Label2, "Show / Export columns"},
    {"App.ltWin1Msg1", &AppTexts::ltWin1Msg1, "No data to export..."},
    {"App.ltWin1Msg2", &AppTexts::ltWin1Msg2, "The table has been copied to the clipboard!"},
    {"App.ltWin1Tooltip1", &AppTexts::ltWin1Tooltip1, "Renumber lines"},
};

// A translation for one key only, as a catalogue would carry it.
class OneKeyTranslator : public QTranslator {
public:
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (QByteArray(context) == "App" && QByteArray(source) == "App.ltCancel")
            return QStringLiteral("Abbrechen");
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(AppTexts, EveryEntryReadsItsEnglishDefault)
{
    ASSERT_EQ(std::size(kEntries), size_t(AppTexts::count));
    QSet<QString> keys;
    for (const Entry &e : kEntries) {
        EXPECT_EQ(e.read(), QString::fromUtf8(e.english)) << e.key;
        keys.insert(QLatin1String(e.key));
    }
    EXPECT_EQ(keys.size(), AppTexts::count);
}

TEST(AppTexts, MultiLineTextsAndPlaceholderComeBackUnchanged)
{
    const QStringList about = AppTexts::ltAboutText().split(u'\n');
    ASSERT_EQ(about.size(), 9);
    EXPECT_TRUE(about.at(2).isEmpty());
    EXPECT_TRUE(about.at(4).isEmpty());
    EXPECT_EQ(AppTexts::ltWebPage().split(u'\n').size(), 2);
    EXPECT_TRUE(AppTexts::ltNewVersion().contains(QStringLiteral("%v")));
    EXPECT_TRUE(AppTexts::ltExportMySQL2().at(0).isLower());
    for (const Entry &e : kEntries) {
        const QString t = e.read();
        EXPECT_FALSE(t.contains(u'\r') || t.contains(u'\t') || t.contains(u'"')) << e.key;
        EXPECT_EQ(t, t.trimmed()) << e.key;
    }
}

TEST(AppTexts, TranslationWinsWhereOneExistsAndNothingIsCached)
{
    int argc = 1;
    char name[] = "test_texts";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_EQ(AppTexts::ltCancel(), "Cancel");
    OneKeyTranslator german;
    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(AppTexts::ltCancel(), "Abbrechen");
    EXPECT_EQ(AppTexts::ltClose(), "Close"); // untranslated keys keep the default
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(AppTexts::ltCancel(), "Cancel");
}
