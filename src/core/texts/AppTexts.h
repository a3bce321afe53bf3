/*
 * Gives the rest of the program its wording through static functions, so a caller needs no object
 * and no set-up. A caller that knows which text it wants calls the getter by name; code that must
 * go through all of them walks entries() and calls read on an element. Both ways give the text for
 * the language in force at that moment, while lookup stays private so that a key cannot be asked
 * for by hand. The getters take no arguments, so whatever varies in a message is filled in by the
 * caller afterwards.
 */
#pragma once
// The user-interface text table: one getter per text, all made from the one
// list in AppTexts.cpp. Each read looks its key ("App." and the getter's name)
// up for the user's language and falls back to the English default. Nothing is
// cached, so a read follows the language in force. Lives in the core so that
// the import and the exports can label what they build without a window.

#include <QString>

#include <span>

// Holds no data members, so there is no state to prepare or reset. The getters return a QString by
// value: a caller may change its copy freely, but a label that keeps one does not follow a later
// change of language until the getter is called again.
struct AppTexts {
    /// One text of the table: its key, its English default and its getter.
    struct Entry {
        // A bare pointer that owns nothing: the characters must outlive every use of the entry, as
        // a string literal does. The getter's name is part of the key, so renaming a getter means
        // renaming its translations too, or the text falls back to English.
        const char *key;
        // Reading this field directly bypasses translation; call read for the text a user should
        // see.
        const char *english;
        // A plain function pointer is enough because the getters are static. It is called as
        // entry.read(), and the result is worked out at that call, not when the table is built.
        QString (*read)();
    };
    /// Every text: the table's own entries first (count of them), then the
    /// program's own additions.
    static std::span<const Entry> entries();
    /// Number of entries of the table proper, before the program's own additions.
    static constexpr int count = 107;

    static QString ltAbout();
    static QString ltAboutText();
    // The number at the end of a name is part of the name, not an index. Code that starts from a
    // number, such as a month from 1 to 12, has to pick the getter itself.
    static QString ltCalendarD01();
    static QString ltCalendarD02();
    static QString ltCalendarD03();
    static QString ltCalendarD04();
    static QString ltCalendarD05();
    static QString ltCalendarD06();
    static QString ltCalendarD07();
    static QString ltCalendarM01();
    static QString ltCalendarM02();
    static QString ltCalendarM03();
    static QString ltCalendarM04();
    static QString ltCalendarM05();
    static QString ltCalendarM06();
    static QString ltCalendarM07();
    static QString ltCalendarM08();
    static QString ltCalendarM09();
    static QString ltCalendarM10();
    static QString ltCalendarM11();
    static QString ltCalendarM12();
    static QString ltCancel();
    static QString ltClose();
    static QString ltConnSucces();
    static QString ltErrorMySQL1();
    static QString ltErrorMySQL2();
    static QString ltErrorMySQL3();
    static QString ltErrorMySQL4();
    static QString ltErrorMySQL5();
    static QString ltErrorMySQL6();
    static QString ltErrorMySQL7();
    static QString ltErrorMySQL8();
    static QString ltErrorMySQL9();
    // App::chkSSH returns its outcome as a text in which "" means success, so an error text handed
    // back that way must never be empty, in English or in translation.
    static QString ltErrorSSH1();
    static QString ltErrorSSH2();
    static QString ltErrorSSH3();
    static QString ltErrorSSH4();
    static QString ltErrorSSH5();
    static QString ltErrorSSH6();
    static QString ltErrorSSH7();
    static QString ltErrorSSH8();
    static QString ltExportCSV1();
    static QString ltExportCSV2();
    static QString ltExportMySQL1();
    static QString ltExportMySQL2();
    static QString ltExportMySQL3();
    static QString ltExportMySQL4();
    static QString ltGetFile1();
    static QString ltMenuPrefs();
    static QString ltMysqlBtnExport();
    static QString ltMysqlLabel1();
    static QString ltMysqlLabel2();
    static QString ltMysqlPanel1();
    // VersionReply::question replaces each "%v" here with the version offered, so a translation
    // has to keep that placeholder. With appVersion 56 and a reply offering "5.7", 57 is greater
    // than 56 and "%v" becomes "5.7". A translation without it still shows, but names no version.
    static QString ltNewVersion();
    static QString ltPanelTab0CAttnd();
    static QString ltPanelTab0CCatg();
    static QString ltPanelTab0CDescr();
    static QString ltPanelTab0CFDate();
    static QString ltPanelTab0CFTime();
    static QString ltPanelTab0CHours();
    static QString ltPanelTab0CLine();
    static QString ltPanelTab0CLoc();
    static QString ltPanelTab0CSummary();
    static QString ltPanelTab0CTDate();
    static QString ltPanelTab0CTTime();
    static QString ltPanelTab0Label1();
    static QString ltPanelTab0Label2();
    static QString ltPanelTab0Popup0();
    static QString ltPanelTab0Popup1();
    static QString ltPanelTab0Popup2();
    static QString ltPanelTab0Popup3();
    static QString ltPanelTab0Popup4();
    static QString ltPanelTab0Popup5();
    static QString ltPanelTab1Label1();
    static QString ltPanelTab2Btn1();
    static QString ltPanelTab2Label1();
    static QString ltPanelTab2Label2();
    static QString ltPanelTab2Label3();
    static QString ltPanelTab2Label4();
    static QString ltPanelTab2Label5();
    static QString ltPanelTab2Label6();
    static QString ltPanelTab2Label7();
    static QString ltPanelTab3Label1();
    static QString ltPanelTab3Label2();
    static QString ltPanelTab3Label3();
    static QString ltPanelTab4Btn1();
    static QString ltPanelTab4CUnit();
    static QString ltPanelTab4Label1();
    static QString ltPanelTab4Label2();
    static QString ltPanelTab4Label3();
    static QString ltPanelTab4Msg1();
    static QString ltPanelTab4Msg2();
    static QString ltPanelTab4Msg3();
    static QString ltPanelTitle1();
    static QString ltPanelTitle2();
    static QString ltPanelTitle3();
    static QString ltPanelTitle4();
    static QString ltPanelTitle5();
    static QString ltWebPage();
    static QString ltWin1Btn0();
    static QString ltWin1Btn1();
    static QString ltWin1Btn2();
    static QString ltWin1Label1();
    static QString ltWin1Label2();
    static QString ltWin1Msg1();
    static QString ltWin1Msg2();
    // Last getter of the table proper: from ltAbout to here there are 107, the value of count.
    // Adding or removing one in this group means changing count as well.
    static QString ltWin1Tooltip1();

    // The program's own texts, beyond the table proper.
    static QString ltErrorIcsOpen();
    // Entries of this second group start at index 107 of entries(), after the table proper, so a
    // text added here leaves count as it is.
    static QString ltErrorIcsRead();
    static QString ltErrorIcsNotUtf8();
    static QString ltErrorIcsMemory();
    static QString ltErrorListMemory();
    static QString ltEventsSkipped1();
    static QString ltEventsSkipped();
    static QString ltEventsGivenUp1();
    static QString ltEventsGivenUp();
    static QString ltWin1ClipboardTooLarge();
    static QString ltPrefsNoCredentialStore();
    static QString ltPrefsFileNotCreated();
    static QString ltPrefsFileNotRead();
    static QString ltPrefsDefaults();
    static QString ltPrefsDefaultsFileKept();
    static QString ltPrefsPartlyRead();
    static QString ltPrefsValuePlace();
    static QString ltPrefsLinePlace();
    static QString ltPrefsNotText();
    static QString ltPrefsNotKept();
    static QString ltPrefsCopyNotMade();
    static QString ltPrefsFileUnreadable();
    static QString ltPrefsNotSaved();
    static QString ltPrefsFolderNotMade();
    static QString ltPrefsWriteCut();
    static QString ltPrefsStepFailed();
    static QString ltPrefsExtraData();
    static QString ltPrefsMappingsLost();
    static QString ltPrefsMappingsNotRead();
    static QString ltErrorUnknown();
    static QString ltPrefsSavedOldKept();
    static QString ltExportMySQLRows();
    static QString ltErrorSSHHostKeyUnknown();
    static QString ltErrorSSHHostKeyDeclined();
    static QString ltErrorSSHHostKeyChanged();
    static QString ltErrorSSHHostKeyFile();
    static QString ltErrorSSHHostKeyFileUnreadable();
    static QString ltSSHHostKeyQuestion();
    static QString ltPrefsStoreSilent();
    static QString ltErrorSSHTunnel();
    static QString ltErrorMySQLHost();
    static QString ltErrorUnexpected();
    static QString ltExportMySQLRowUnknown();
    static QString ltErrorMySQLAuthMethod();
    static QString ltErrorMySQLNoIdentity();
    static QString ltMySQLNoTls();
    static QString ltErrorMySQLTunnelNoTls();
    static QString ltMySQLTlsNotVouched();
    static QString ltMySQLCertificateQuestion();
    static QString ltErrorMySQLCertificateDeclined();
    static QString ltErrorMySQLCertificateChanged();
    static QString ltErrorMySQLTlsGone();
    static QString ltErrorMySQLCertificateFile();
    static QString ltErrorMySQLTls();
    static QString ltErrorLookupWrites();
    static QString ltExportMySQLRowsUnknown();
    static QString ltPrefsPasswordsInFile();
    static QString ltPrefsPasswordsMoved();
    static QString ltPrefsPasswordsLeftInClear();
    static QString ltPrefsLockHeld();
    static QString ltPrefsStoreLocked();
    static QString ltPrefsStoreNoAnswer();
    // A declaration alone yields no text: each getter also needs its item in the list in
    // AppTexts.cpp. Without a definition the code still compiles, and linking fails once something
    // uses the getter.
    static QString ltErrorSSHHostKeyRevoked();

private:
    /// Looks key up for the user's language; englishDefault where no translation exists.
    static QString lookup(const char *key, const char *englishDefault);
};
