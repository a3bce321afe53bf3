#include "core/texts/AppTexts.h"

#include <QCoreApplication>

QString AppTexts::lookup(const char *key, const char *englishDefault)
{
    // The key itself is the source text of the translation catalogue; an untranslated
    // key comes back unchanged, and then the English default stands.
    const QString t = QCoreApplication::translate("App", key);
    if (t == QLatin1String(key))
        return QString::fromUtf8(englishDefault);
    return t;
}

QString AppTexts::ltAbout() { return lookup("App.ltAbout", "About Datelens Pro"); }
QString AppTexts::ltAboutText() { return lookup("App.ltAboutText", "Display .ics-files exported\nfrom calendar programs, or ...\n\nDrag or drop an .ics file on its open window or choose Open... from the File-menu.\n\nHide/Show columns and then:\n- copy and paste the data into an invoice or spreadsheet, or\n- export the data into a CSV, or\n- export the data into a MySQL table."); }
QString AppTexts::ltCalendarD01() { return lookup("App.ltCalendarD01", "Monday"); }
QString AppTexts::ltCalendarD02() { return lookup("App.ltCalendarD02", "Tuesday"); }
QString AppTexts::ltCalendarD03() { return lookup("App.ltCalendarD03", "Wednesday"); }
QString AppTexts::ltCalendarD04() { return lookup("App.ltCalendarD04", "Thursday"); }
QString AppTexts::ltCalendarD05() { return lookup("App.ltCalendarD05", "Friday"); }
QString AppTexts::ltCalendarD06() { return lookup("App.ltCalendarD06", "Saturday"); }
QString AppTexts::ltCalendarD07() { return lookup("App.ltCalendarD07", "Sunday"); }
QString AppTexts::ltCalendarM01() { return lookup("App.ltCalendarM01", "January"); }
QString AppTexts::ltCalendarM02() { return lookup("App.ltCalendarM02", "February"); }
QString AppTexts::ltCalendarM03() { return lookup("App.ltCalendarM03", "March"); }
QString AppTexts::ltCalendarM04() { return lookup("App.ltCalendarM04", "April"); }
QString AppTexts::ltCalendarM05() { return lookup("App.ltCalendarM05", "May"); }
QString AppTexts::ltCalendarM06() { return lookup("App.ltCalendarM06", "June"); }
QString AppTexts::ltCalendarM07() { return lookup("App.ltCalendarM07", "July"); }
QString AppTexts::ltCalendarM08() { return lookup("App.ltCalendarM08", "August"); }
QString AppTexts::ltCalendarM09() { return lookup("App.ltCalendarM09", "September"); }
QString AppTexts::ltCalendarM10() { return lookup("App.ltCalendarM10", "October"); }
QString AppTexts::ltCalendarM11() { return lookup("App.ltCalendarM11", "November"); }
QString AppTexts::ltCalendarM12() { return lookup("App.ltCalendarM12", "December"); }
QString AppTexts::ltCancel() { return lookup("App.ltCancel", "Cancel"); }
QString AppTexts::ltClose() { return lookup("App.ltClose", "Close"); }
QString AppTexts::ltConnSucces() { return lookup("App.ltConnSucces", "Connection successful!"); }
QString AppTexts::ltErrorMySQL1() { return lookup("App.ltErrorMySQL1", "Please enter a MySQL server IP or domain name."); }
QString AppTexts::ltErrorMySQL2() { return lookup("App.ltErrorMySQL2", "Please enter the MySQL port number."); }
QString AppTexts::ltErrorMySQL3() { return lookup("App.ltErrorMySQL3", "Please enter a MySQL username."); }
QString AppTexts::ltErrorMySQL4() { return lookup("App.ltErrorMySQL4", "Please enter the MySQL user's password."); }
QString AppTexts::ltErrorMySQL5() { return lookup("App.ltErrorMySQL5", "Enter the name of an existing MySQL database."); }
QString AppTexts::ltErrorMySQL6() { return lookup("App.ltErrorMySQL6", "Enter the name of an existing MySQL table."); }
QString AppTexts::ltErrorMySQL7() { return lookup("App.ltErrorMySQL7", "Error getting column names"); }
QString AppTexts::ltErrorMySQL8() { return lookup("App.ltErrorMySQL8", "Error getting data"); }
QString AppTexts::ltErrorMySQL9() { return lookup("App.ltErrorMySQL9", "No data"); }
QString AppTexts::ltErrorSSH1() { return lookup("App.ltErrorSSH1", "Please enter a SSH server IP address."); }
QString AppTexts::ltErrorSSH2() { return lookup("App.ltErrorSSH2", "Please enter the SSH port number."); }
QString AppTexts::ltErrorSSH3() { return lookup("App.ltErrorSSH3", "Please enter a SSH username."); }
QString AppTexts::ltErrorSSH4() { return lookup("App.ltErrorSSH4", "Please enter the SSH user's password."); }
QString AppTexts::ltErrorSSH5() { return lookup("App.ltErrorSSH5", "Failed to connect. Review server address and port combination."); }
QString AppTexts::ltErrorSSH6() { return lookup("App.ltErrorSSH6", "Failure establishing SSH session."); }
QString AppTexts::ltErrorSSH7() { return lookup("App.ltErrorSSH7", "Authentication failed!"); }
QString AppTexts::ltErrorSSH8() { return lookup("App.ltErrorSSH8", "SSH server does not allow authentication with Username/Password."); }
QString AppTexts::ltExportCSV1() { return lookup("App.ltExportCSV1", "Unable create the CSV in this folder. The cause may be the 'write' permission?"); }
QString AppTexts::ltExportCSV2() { return lookup("App.ltExportCSV2", "Export to CSV successful!"); }
QString AppTexts::ltExportMySQL1() { return lookup("App.ltExportMySQL1", "Export to MySQL error"); }
QString AppTexts::ltExportMySQL2() { return lookup("App.ltExportMySQL2", "not all columns for export are selected in the data window."); }
QString AppTexts::ltExportMySQL3() { return lookup("App.ltExportMySQL3", "Export to MySQL was successful!"); }
QString AppTexts::ltExportMySQL4() { return lookup("App.ltExportMySQL4", "Export to MySQL was unsuccessful. Please check the field mappings."); }
QString AppTexts::ltGetFile1() { return lookup("App.ltGetFile1", "Open a .ics Calendar File"); }
QString AppTexts::ltMenuPrefs() { return lookup("App.ltMenuPrefs", "Preferences..."); }
QString AppTexts::ltMysqlBtnExport() { return lookup("App.ltMysqlBtnExport", "Export to MySQL"); }
QString AppTexts::ltMysqlLabel1() { return lookup("App.ltMysqlLabel1", "Column Description"); }
QString AppTexts::ltMysqlLabel2() { return lookup("App.ltMysqlLabel2", "MySQL Data"); }
QString AppTexts::ltMysqlPanel1() { return lookup("App.ltMysqlPanel1", "Extra MySQL Data"); }
QString AppTexts::ltNewVersion() { return lookup("App.ltNewVersion", "A new version (v%v) is available. Would like to go to the download page?"); }
QString AppTexts::ltPanelTab0CAttnd() { return lookup("App.ltPanelTab0CAttnd", "Attendees"); }
QString AppTexts::ltPanelTab0CCatg() { return lookup("App.ltPanelTab0CCatg", "Categories"); }
QString AppTexts::ltPanelTab0CDescr() { return lookup("App.ltPanelTab0CDescr", "Description"); }
QString AppTexts::ltPanelTab0CFDate() { return lookup("App.ltPanelTab0CFDate", "From date"); }
QString AppTexts::ltPanelTab0CFTime() { return lookup("App.ltPanelTab0CFTime", "Begin"); }
QString AppTexts::ltPanelTab0CHours() { return lookup("App.ltPanelTab0CHours", "Hours"); }
QString AppTexts::ltPanelTab0CLine() { return lookup("App.ltPanelTab0CLine", "Line no."); }
QString AppTexts::ltPanelTab0CLoc() { return lookup("App.ltPanelTab0CLoc", "Location"); }
QString AppTexts::ltPanelTab0CSummary() { return lookup("App.ltPanelTab0CSummary", "Summary"); }
QString AppTexts::ltPanelTab0CTDate() { return lookup("App.ltPanelTab0CTDate", "To date"); }
QString AppTexts::ltPanelTab0CTTime() { return lookup("App.ltPanelTab0CTTime", "End"); }
QString AppTexts::ltPanelTab0Label1() { return lookup("App.ltPanelTab0Label1", "Default startup date range"); }
QString AppTexts::ltPanelTab0Label2() { return lookup("App.ltPanelTab0Label2", "CSV-export text qualifier"); }
QString AppTexts::ltPanelTab0Popup0() { return lookup("App.ltPanelTab0Popup0", "Current month"); }
QString AppTexts::ltPanelTab0Popup1() { return lookup("App.ltPanelTab0Popup1", "Last month"); }
QString AppTexts::ltPanelTab0Popup2() { return lookup("App.ltPanelTab0Popup2", "Today until end in ICS-file"); }
QString AppTexts::ltPanelTab0Popup3() { return lookup("App.ltPanelTab0Popup3", "Begin in ICS-file up to today"); }
QString AppTexts::ltPanelTab0Popup4() { return lookup("App.ltPanelTab0Popup4", "Begin and end in ICS-file"); }
QString AppTexts::ltPanelTab0Popup5() { return lookup("App.ltPanelTab0Popup5", "None"); }
QString AppTexts::ltPanelTab1Label1() { return lookup("App.ltPanelTab1Label1", "Save password"); }
QString AppTexts::ltPanelTab2Btn1() { return lookup("App.ltPanelTab2Btn1", "Test connection"); }
QString AppTexts::ltPanelTab2Label1() { return lookup("App.ltPanelTab2Label1", "Use SSH"); }
QString AppTexts::ltPanelTab2Label2() { return lookup("App.ltPanelTab2Label2", "Server (IP-address or Domain name)"); }
QString AppTexts::ltPanelTab2Label3() { return lookup("App.ltPanelTab2Label3", "Port"); }
QString AppTexts::ltPanelTab2Label4() { return lookup("App.ltPanelTab2Label4", "Username"); }
QString AppTexts::ltPanelTab2Label5() { return lookup("App.ltPanelTab2Label5", "Password"); }
QString AppTexts::ltPanelTab2Label6() { return lookup("App.ltPanelTab2Label6", "Existing database name"); }
QString AppTexts::ltPanelTab2Label7() { return lookup("App.ltPanelTab2Label7", "Existing table name"); }
QString AppTexts::ltPanelTab3Label1() { return lookup("App.ltPanelTab3Label1", "Datelens Pro Columns"); }
QString AppTexts::ltPanelTab3Label2() { return lookup("App.ltPanelTab3Label2", "MySQL Columns"); }
QString AppTexts::ltPanelTab3Label3() { return lookup("App.ltPanelTab3Label3", "Use implicit decimals for Hours (1.50 is stored as 150)"); }
QString AppTexts::ltPanelTab4Btn1() { return lookup("App.ltPanelTab4Btn1", "Test"); }
QString AppTexts::ltPanelTab4CUnit() { return lookup("App.ltPanelTab4CUnit", "Unit"); }
QString AppTexts::ltPanelTab4Label1() { return lookup("App.ltPanelTab4Label1", "Datelens Pro Field Description"); }
QString AppTexts::ltPanelTab4Label2() { return lookup("App.ltPanelTab4Label2", "MySQL Columns and Queries"); }
QString AppTexts::ltPanelTab4Label3() { return lookup("App.ltPanelTab4Label3", "Static Data or MySQL query"); }
QString AppTexts::ltPanelTab4Msg1() { return lookup("App.ltPanelTab4Msg1", "Query error"); }
QString AppTexts::ltPanelTab4Msg2() { return lookup("App.ltPanelTab4Msg2", "Your SQL-query works!"); }
QString AppTexts::ltPanelTab4Msg3() { return lookup("App.ltPanelTab4Msg3", "Connect to MySQL error"); }
QString AppTexts::ltPanelTitle1() { return lookup("App.ltPanelTitle1", "General"); }
QString AppTexts::ltPanelTitle2() { return lookup("App.ltPanelTitle2", "SSH Connection"); }
QString AppTexts::ltPanelTitle3() { return lookup("App.ltPanelTitle3", "MySQL Connection"); }
QString AppTexts::ltPanelTitle4() { return lookup("App.ltPanelTitle4", "MySQL Column Mapping"); }
QString AppTexts::ltPanelTitle5() { return lookup("App.ltPanelTitle5", "MySQL Queries"); }
QString AppTexts::ltWebPage() { return lookup("App.ltWebPage", "Datelens Pro\nweb page"); }
QString AppTexts::ltWin1Btn0() { return lookup("App.ltWin1Btn0", "Copy"); }
QString AppTexts::ltWin1Btn1() { return lookup("App.ltWin1Btn1", "Export to CSV..."); }
QString AppTexts::ltWin1Btn2() { return lookup("App.ltWin1Btn2", "Export to MySQL..."); }
QString AppTexts::ltWin1Label1() { return lookup("App.ltWin1Label1", "Show entries from date"); }
QString AppTexts::ltWin1Label2() { return lookup("App.ltWin1Label2", "Show / Export columns"); }
QString AppTexts::ltWin1Msg1() { return lookup("App.ltWin1Msg1", "No data to export..."); }
QString AppTexts::ltWin1Msg2() { return lookup("App.ltWin1Msg2", "The table has been copied to the clipboard!"); }
QString AppTexts::ltWin1Tooltip1() { return lookup("App.ltWin1Tooltip1", "Renumber lines"); }
