/*
 * Turns two macro lists of texts, with a name and an English wording in each row, into one getter
 * per row and one constant array describing the same rows. A getter hands its key and English
 * wording to lookup(), which asks Qt's installed translators and falls back to the English.
 * entries() exposes the array, so code can walk all the texts without naming the getters. Getters,
 * keys and array share their rows and so stay in step; AppTexts::count is kept by hand, and the
 * build checks it against the first list.
 */
#include "core/texts/AppTexts.h"

#include <QCoreApplication>

// Nothing is stored between calls: the translators installed at that moment decide, so a text
// fetched again after a change of language can differ, while a QString fetched earlier stays as it
// was. With the key App.ltCancel and the default "Cancel", the result is "Cancel" when no
// translator knows the key in the context "App", and the translator's wording when one does.
// Markers such as %1 come back unfilled, so a translation must carry the same markers as the
// English.
QString AppTexts::lookup(const char *key, const char *englishDefault)
{
    // The key itself is the source text of the translation catalogue; an untranslated
    // key comes back unchanged, and then the English default stands.
    const QString t = QCoreApplication::translate("App", key);
    // Comparing with the key is how a missing translation is noticed, as translate() gives no
    // other sign. A translation that reads exactly like its key would therefore count as missing.
    // The keys are ASCII, so the Latin-1 comparison here and the UTF-8 decoding inside translate()
    // see the same characters. The default is decoded as UTF-8, so a row may hold characters
    // outside ASCII.
    if (t == QLatin1String(key))
        return QString::fromUtf8(englishDefault);
    // The markers are not checked here. QString::arg() replaces the lowest-numbered marker first,
    // wherever it stands, so a translation may reorder them. The English of
    // ltErrorSSHHostKeyChanged already has %5 before %4: filled by arg() calls, the fourth value
    // still goes to %4 and the fifth to %5.
    return t;
}

// The table, one line a text: the getter's name (its key is "App." and the
// name) and the English default.
#define DL_TABLE_TEXTS(X) \
    X(ltAbout, "About Datelens Pro") \
    X(ltAboutText, "Display .ics-files exported\nfrom calendar programs, or ...\n\nDrag or drop an .ics file on its open window or choose Open... from the File-menu.\n\nHide/Show columns and then:\n- copy and paste the data into an invoice or spreadsheet, or\n- export the data into a CSV, or\n- export the data into a MySQL table.") \
    X(ltCalendarD01, "Monday") \
    X(ltCalendarD02, "Tuesday") \
    X(ltCalendarD03, "Wednesday") \
    X(ltCalendarD04, "Thursday") \
    X(ltCalendarD05, "Friday") \
    X(ltCalendarD06, "Saturday") \
    X(ltCalendarD07, "Sunday") \
    X(ltCalendarM01, "January") \
    X(ltCalendarM02, "February") \
    X(ltCalendarM03, "March") \
    X(ltCalendarM04, "April") \
    X(ltCalendarM05, "May") \
    X(ltCalendarM06, "June") \
    X(ltCalendarM07, "July") \
    X(ltCalendarM08, "August") \
    X(ltCalendarM09, "September") \
    X(ltCalendarM10, "October") \
    X(ltCalendarM11, "November") \
    X(ltCalendarM12, "December") \
    X(ltCancel, "Cancel") \
    X(ltClose, "Close") \
    X(ltConnSucces, "Connection successful!") \
    X(ltErrorMySQL1, "Please enter a MySQL server IP or domain name.") \
    X(ltErrorMySQL2, "Please enter the MySQL port number.") \
    X(ltErrorMySQL3, "Please enter a MySQL username.") \
    X(ltErrorMySQL4, "Please enter the MySQL user's password.") \
    X(ltErrorMySQL5, "Enter the name of an existing MySQL database.") \
    X(ltErrorMySQL6, "Enter the name of an existing MySQL table.") \
    X(ltErrorMySQL7, "Error getting column names") \
    X(ltErrorMySQL8, "Error getting data") \
    X(ltErrorMySQL9, "No data") \
    X(ltErrorSSH1, "Please enter a SSH server IP address.") \
    X(ltErrorSSH2, "Please enter the SSH port number.") \
    X(ltErrorSSH3, "Please enter a SSH username.") \
    X(ltErrorSSH4, "Please enter the SSH user's password.") \
    X(ltErrorSSH5, "Failed to connect. Review server address and port combination.") \
    X(ltErrorSSH6, "Failure establishing SSH session.") \
    X(ltErrorSSH7, "Authentication failed!") \
    X(ltErrorSSH8, "SSH server does not allow authentication with Username/Password.") \
    X(ltExportCSV1, "Unable create the CSV in this folder. The cause may be the 'write' permission?") \
    X(ltExportCSV2, "Export to CSV successful!") \
    X(ltExportMySQL1, "Export to MySQL error") \
    X(ltExportMySQL2, "not all columns for export are selected in the data window.") \
    X(ltExportMySQL3, "Export to MySQL was successful!") \
    X(ltExportMySQL4, "Export to MySQL was unsuccessful. Please check the field mappings.") \
    X(ltGetFile1, "Open a .ics Calendar File") \
    X(ltMenuPrefs, "Preferences...") \
    X(ltMysqlBtnExport, "Export to MySQL") \
    X(ltMysqlLabel1, "Column Description") \
    X(ltMysqlLabel2, "MySQL Data") \
    X(ltMysqlPanel1, "Extra MySQL Data") \
    X(ltNewVersion, "A new version (v%v) is available. Would like to go to the download page?") \
    X(ltPanelTab0CAttnd, "Attendees") \
    X(ltPanelTab0CCatg, "Categories") \
    X(ltPanelTab0CDescr, "Description") \
    X(ltPanelTab0CFDate, "From date") \
    X(ltPanelTab0CFTime, "Begin") \
    X(ltPanelTab0CHours, "Hours") \
    X(ltPanelTab0CLine, "Line no.") \
    X(ltPanelTab0CLoc, "Location") \
    X(ltPanelTab0CSummary, "Summary") \
    X(ltPanelTab0CTDate, "To date") \
    X(ltPanelTab0CTTime, "End") \
    X(ltPanelTab0Label1, "Default startup date range") \
    X(ltPanelTab0Label2, "CSV-export text qualifier") \
    X(ltPanelTab0Popup0, "Current month") \
    X(ltPanelTab0Popup1, "Last month") \
    X(ltPanelTab0Popup2, "Today until end in ICS-file") \
    X(ltPanelTab0Popup3, "Begin in ICS-file up to today") \
    X(ltPanelTab0Popup4, "Begin and end in ICS-file") \
    X(ltPanelTab0Popup5, "None") \
    X(ltPanelTab1Label1, "Save password") \
    X(ltPanelTab2Btn1, "Test connection") \
    X(ltPanelTab2Label1, "Use SSH") \
    X(ltPanelTab2Label2, "Server (IP-address or Domain name)") \
    X(ltPanelTab2Label3, "Port") \
    X(ltPanelTab2Label4, "Username") \
    X(ltPanelTab2Label5, "Password") \
    X(ltPanelTab2Label6, "Existing database name") \
    X(ltPanelTab2Label7, "Existing table name") \
    X(ltPanelTab3Label1, "Datelens Pro Columns") \
    X(ltPanelTab3Label2, "MySQL Columns") \
    X(ltPanelTab3Label3, "Use implicit decimals for Hours (1.50 is stored as 150)") \
    X(ltPanelTab4Btn1, "Test") \
    X(ltPanelTab4CUnit, "Unit") \
    X(ltPanelTab4Label1, "Datelens Pro Field Description") \
    X(ltPanelTab4Label2, "MySQL Columns and Queries") \
    X(ltPanelTab4Label3, "Static Data or MySQL query") \
    X(ltPanelTab4Msg1, "Query error") \
    X(ltPanelTab4Msg2, "Your SQL-query works!") \
    X(ltPanelTab4Msg3, "Connect to MySQL error") \
    X(ltPanelTitle1, "General") \
    X(ltPanelTitle2, "SSH Connection") \
    X(ltPanelTitle3, "MySQL Connection") \
    X(ltPanelTitle4, "MySQL Column Mapping") \
    X(ltPanelTitle5, "MySQL Queries") \
    X(ltWebPage, "Datelens Pro\nweb page") \
    X(ltWin1Btn0, "Copy") \
    X(ltWin1Btn1, "Export to CSV...") \
    X(ltWin1Btn2, "Export to MySQL...") \
    X(ltWin1Label1, "Show entries from date") \
    X(ltWin1Label2, "Show / Export columns") \
    X(ltWin1Msg1, "No data to export...") \
    X(ltWin1Msg2, "The table has been copied to the clipboard!") \
    X(ltWin1Tooltip1, "Renumber lines")

// Texts of this program's own, for what the table above has no text for
// (failures it does not foresee); translated the same way.
#define DL_OWN_TEXTS(X) \
    X(ltErrorIcsOpen, "The calendar file \"%1\" could not be opened: %2") \
    X(ltErrorIcsRead, "The calendar file \"%1\" could not be read: %2") \
    X(ltErrorIcsNotUtf8, "The file \"%1\" is not a calendar file in UTF-8 text and was not read.") \
    X(ltErrorIcsMemory, "There is not enough memory to read the calendar file \"%1\".") \
    X(ltErrorListMemory, "There is not enough memory to list the occurrences of the calendar file \"%1\".") \
    X(ltEventsSkipped1, "1 event of the calendar file could not be read and is not listed.") \
    X(ltEventsSkipped, "%1 events of the calendar file could not be read and are not listed.") \
    X(ltEventsGivenUp1, "Of them, 1 has a recurrence rule that finds no date for too long a span and was given up.") \
    X(ltEventsGivenUp, "Of them, %1 have a recurrence rule that finds no date for too long a span and were given up.") \
    X(ltWin1ClipboardTooLarge, "The table is too large to be copied to the clipboard. Hide some columns or choose a shorter date range.") \
    X(ltPrefsNoCredentialStore, "No credential store is available, so your passwords are kept for this run only. You will have to enter them again next time.") \
    X(ltPrefsFileNotCreated, "The settings file \"%1\" could not be created (%2).") \
    X(ltPrefsFileNotRead, "The settings file \"%1\" could not be read (%2).") \
    X(ltPrefsDefaults, "The program starts with the default settings.") \
    X(ltPrefsDefaultsFileKept, "The program starts with the default settings and leaves that file as it is.") \
    X(ltPrefsPartlyRead, "The settings file \"%1\" could not be read completely: the value on %2 is not readable and takes its default. Every other setting has been read. Before the settings are saved, the file as it is now will be kept as \"%3\".") \
    X(ltPrefsValuePlace, "line %1 (section %2)") \
    X(ltPrefsLinePlace, "line %1 (outside every section)") \
    X(ltPrefsNotText, "The settings file \"%1\" is not a text file in the expected encoding (UTF-8) and could not be read. The program starts with the default settings and leaves that file as it is; before the settings are saved, it will be kept as \"%2\".") \
    X(ltPrefsNotKept, "The settings were not saved: the settings file \"%1\", which could not be read completely at start, could not be kept as \"%2\" first (%3).") \
    X(ltPrefsCopyNotMade, "the copy could not be made") \
    X(ltPrefsFileUnreadable, "the file cannot be read") \
    X(ltPrefsNotSaved, "The settings could not be saved to \"%1\" (%2).") \
    X(ltPrefsFolderNotMade, "its folder cannot be made") \
    X(ltPrefsWriteCut, "the file could not be written in full") \
    X(ltPrefsStepFailed, "This step could not be completed (%1). Your settings are kept.") \
    X(ltPrefsExtraData, "Extra data %1") \
    X(ltPrefsMappingsLost, "The table has no column for these mappings; they stay as they are stored until you choose another column: %1.") \
    X(ltPrefsMappingsNotRead, "The table's columns could not be read; these mappings stay as they are stored: %1.") \
    X(ltErrorUnknown, "unknown error") \
    X(ltPrefsSavedOldKept, "The settings have been saved to \"%1\". That file could not be read completely at start; it is kept as it was in \"%2\".") \
    X(ltExportMySQLRows, "%1 of %2 rows were written; row %3 was refused: ") \
    X(ltErrorSSHHostKeyUnknown, "The SSH server %1 (port %2) is not known yet; its host key fingerprint is %3. Use \"Test connection\" on the SSH tab to check the fingerprint and accept it.") \
    X(ltErrorSSHHostKeyDeclined, "The host key of the SSH server %1 (port %2) was not accepted (%3).") \
    X(ltErrorSSHHostKeyChanged, "The host key of the SSH server %1 (port %2) has CHANGED; it now shows %3. The connection was refused, as someone may be listening in. If the server's key was replaced on purpose, delete line %5 of %4, the line that begins with %6, and test the connection again.") \
    X(ltErrorSSHHostKeyFile, "The record of known SSH servers %1 cannot be used: %2") \
    X(ltErrorSSHHostKeyFileUnreadable, "it cannot be read.") \
    X(ltSSHHostKeyQuestion, "The SSH server %1 (port %2) is not known yet. Compare its host key's SHA-256 fingerprint below with the one the server's owner gives you. Trust this key and connect?") \
    X(ltPrefsStoreSilent, "the credential store did not answer") \
    X(ltErrorSSHTunnel, "The SSH tunnel could not be opened: %1") \
    X(ltErrorMySQLHost, "The MySQL server \"%1\" was not found. Review the server name.") \
    X(ltErrorUnexpected, "Unexpected error: %1") \
    X(ltExportMySQLRowUnknown, "%1 of %2 rows were written; the outcome of row %3 is unknown, as no answer came for it (it may be in the table): ") \
    X(ltErrorMySQLAuthMethod, "The MySQL server asks to log in with the method \"%1\", which would give the password itself to whoever answers at this address; the password was not sent. Logins allowed on this connection: %2.") \
    X(ltErrorLookupWrites, "This query returns no rows; a look-up may only read, so it was not run.") \
    X(ltExportMySQLRowsUnknown, "%1 of %2 rows were written; the outcome of rows %3 to %4 is unknown, as no answer came for them (some or all of them may be in the table): ") \
    X(ltErrorMySQLNoIdentity, "The MySQL server %1 (port %2) asks for the password itself (method \"%3\"), and nothing vouches that it is that server: %4 The password was not sent. Accept the server's certificate with \"Test connection\" on the MySQL tab, or connect through the SSH tunnel.") \
    X(ltMySQLNoTls, "it offers no TLS.") \
    X(ltErrorMySQLTunnelNoTls, "The MySQL server at %1 behind the SSH tunnel asks for the password in clear text (method \"%2\") and offers no TLS; the password was not sent. Have the server offer TLS, or give the account another login method.") \
    X(ltMySQLTlsNotVouched, "its TLS certificate (SHA-256 fingerprint %1) is not vouched for by a certificate authority of this computer for this name, nor accepted before.") \
    X(ltMySQLCertificateQuestion, "The MySQL server %1 (port %2) asks for the password itself, and no certificate authority of this computer vouches for its TLS certificate. Compare the certificate's SHA-256 fingerprint below with the one the server's owner gives you. Trust this certificate and send the password over TLS?") \
    X(ltErrorMySQLCertificateDeclined, "The TLS certificate of the MySQL server %1 (port %2) was not accepted (%3); the password was not sent.") \
    X(ltErrorMySQLCertificateChanged, "The TLS certificate of the MySQL server %1 (port %2) has CHANGED; it now shows %3. The connection was refused, as someone may be listening in. If the certificate was replaced on purpose, delete line %5 of %4, the line that begins with %6, and test the connection again.") \
    X(ltErrorMySQLTlsGone, "The MySQL server %1 (port %2) offers no TLS any more, though its certificate was accepted before; the connection was refused, as someone may be listening in. If the server stopped offering TLS on purpose, delete line %4 of %3, the line that begins with %5.") \
    X(ltErrorMySQLCertificateFile, "The record of accepted MySQL server certificates %1 cannot be used: %2") \
    X(ltErrorMySQLTls, "The TLS connection to the MySQL server %1 (port %2) failed: %3") \
    X(ltPrefsPasswordsInFile, "No credential store is available, so your saved passwords stay where they were: in clear text in the settings file \"%1\", readable by anyone who can read that file. They move to the credential store as soon as one is available.") \
    X(ltPrefsPasswordsMoved, "The passwords that file held in clear text are now kept in the credential store; the copy does not hold them.") \
    X(ltPrefsPasswordsLeftInClear, "Your passwords were moved to the credential store, but the settings file \"%1\" could not be written again without them (%2): it still holds them in clear text, on lines %3. Make that file writable, or remove the passwords from it.") \
    X(ltPrefsLockHeld, "another copy of the program held the lock file \"%1\" for too long") \
    X(ltPrefsStoreLocked, "The credential store is locked, so your saved passwords could not be read and the password fields stay empty. They stay kept in the store: unlock it (your keyring) and start the program again to use them.") \
    X(ltPrefsStoreNoAnswer, "The credential store did not answer within %1 seconds, so your saved passwords could not be read and the password fields stay empty; it is not asked again until the next start. They stay kept in the store.") \
    X(ltErrorSSHHostKeyRevoked, "The host key of the SSH server %1 (port %2) is marked as revoked in %3; its fingerprint is %4. The connection was refused.")

// Makes one getter from one row. #name turns the name into a string literal, which the compiler
// joins to "App.", so the row ltCancel defines AppTexts::ltCancel(), which calls lookup() with
// App.ltCancel and "Cancel". The key follows the name: after a rename, a catalogue entry under the
// old key is no longer found and the English shows. A changed English wording leaves the key
// alone, so existing translations stay in use even if the meaning has moved.
#define DL_GETTER(name, english) \
    QString AppTexts::name() { return lookup("App." #name, english); }
// The class must declare a getter for it to be defined here, so a new row needs a declaration of
// the same name in AppTexts, or the build stops. A name used twice, in one list or across both,
// defines the same function twice and stops the build too, which keeps the keys unique.
// Backslashes join the rows: a row added after the last one needs a backslash on the row before
// it, and a // comment inside a list would swallow the rows that follow.
DL_TABLE_TEXTS(DL_GETTER)
DL_OWN_TEXTS(DL_GETTER)
#undef DL_GETTER

namespace {

// Makes one array element from a row: key, English wording and address of the getter, in the order
// in which Entry takes them, so a change to Entry's members must be matched here. The key has to
// be built exactly as in the getter macro; otherwise an entry would name a key its getter does not
// ask for. The comma separates the elements, and C++ accepts the one left over after the last.
#define DL_ENTRY(name, english) {"App." #name, english, &AppTexts::name},
// The length follows from the rows, in the order they are written. So kEntries[0] is ltAbout,
// kEntries[1] is ltAboutText, and the weekdays start at kEntries[2] with Monday. As the check
// below ties AppTexts::count to the first list, kEntries[AppTexts::count] is the first row of the
// second list, ltErrorIcsOpen. Inserting a row shifts the index of those after it, so the key is
// the steadier way to find an entry.
const AppTexts::Entry kEntries[] = {DL_TABLE_TEXTS(DL_ENTRY) DL_OWN_TEXTS(DL_ENTRY)};
#undef DL_ENTRY

// Turns a row into +1 and ignores both arguments, so a list becomes a sum the compiler can work
// out: three rows after the leading 0 give 0 +1 +1 +1, which is 3. The 0 keeps the expression
// valid for an empty list.
#define DL_ONE(name, english) +1
// Adding or removing a row of DL_TABLE_TEXTS without changing AppTexts::count by the same amount
// stops the build. DL_OWN_TEXTS is not part of the sum, so rows can be added there without
// touching count. The check compares numbers alone: one row swapped for another passes it.
static_assert(0 DL_TABLE_TEXTS(DL_ONE) == AppTexts::count);
#undef DL_ONE

} // namespace

// Gives a view of the array, not a copy; the array has static storage, so the span stays valid
// until the program ends. It covers both lists, so its size is AppTexts::count plus the rows of
// DL_OWN_TEXTS, and first(AppTexts::count) would give the table texts alone. The wording stored in
// an entry is the plain English default; calling the entry's getter goes through lookup() and
// gives the translated text.
std::span<const AppTexts::Entry> AppTexts::entries() { return kEntries; }
