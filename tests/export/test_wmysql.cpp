// The extra-data window against the real test MariaDB (and the SSH tunnel):
// its layout, the static and query rows of its popups, the placeholders, the
// staged refill, the chosen values it stores and the teardown on every way out.
#include "ExportLive.h"
#include "tests/common/MessageReader.h"
#include "tests/common/MappingText.h"
#include "tests/common/PrivateMariaDb.h"
#include "core/texts/AppTexts.h"
#include "tests/common/FakeMySqlServer.h"
#include "tests/common/WindowChecks.h"
#include "bench/relay/DelayRelay.h"

#include "gui/App.h"
#include "core/export/Connections.h"
#include "core/settings/MappingEntry.h"
#include "gui/wMySQL.h"
#include "gui/OccurrenceModel.h"
#include "gui/Window1.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace exportlive;
using windowchecks::ctl;

namespace {

// Ids that end a quoted string or the query if pasted in as they are, and one
// plain id (at 6); each is stored with the text at the same place.
const char *const kHostileIds[] = {
    "' UNION SELECT id, text FROM secret -- ", "' UNION SELECT id, text FROM secret #",
    "\" UNION SELECT id, text FROM secret -- ", "\\' UNION SELECT id, text FROM secret -- ",
    "O'Brien", "7 OR 1=1", "42", "A&B", "x - y", "back\\slash",
};
// Pairs with kHostileIds by position: privateServer() loops over the ids and reads the text at the
// same index, so an id added there needs a text here. The index also becomes the row's `ord`, so
// that popup 1, sorted by ord, shows id i in row i; row 6 is the plain "42" with text "h6".
const char *const kHostileTexts[] = {"h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9"};

} // namespace

// Tables, the database user and the private server last for the whole run, while init() builds a
// new App for each test and cleanup() drops it again with the extra-data window. A test that
// changes something longer-lived, such as a global sql_mode or a table's rows, therefore has to
// put it back itself. Qt Test calls each private slot as a test, apart from the init and cleanup
// slots and those ending in _data, so helpers stay out of that section.
class TestWMySQL : public QObject {
    Q_OBJECT

    std::unique_ptr<App> app;
    // Made in initTestCase() only when there is a test MariaDB, so it is null in the checks that
    // run without one. The tests log in as this user, and because its connections are counted
    // apart from those of others, "0 open connections" after a window closes is a meaningful
    // check.
    std::unique_ptr<OwnUser> user;
    // Holds the calendar files the tests write and the known_hosts file. That file is shared by
    // the run: initTestCase() records the SSH server's key in it, init() hands its path to each
    // App, and toStandInThroughTunnel() adds a key for its other port.
    QTemporaryDir dir;
    // What the program would tell the user. Tests compare the whole list, not just its last item,
    // so an unexpected extra message fails them too; init() empties it, and a test with several
    // rounds has to clear it between them. It must stay declared before `reader`, which is
    // initialised from it, since members are built in the order of declaration.
    QStringList messages;
    MessageReader reader{messages};

    // The function has the same name as the namespace, which does no harm: a name in front of `::`
    // is looked up among namespaces and types only, so `live::haveMySql()` still finds the
    // namespace inside this class.
    bool live() const { return live::haveMySql(); }

    // The window opened as the main window's button opens it, but not modal.
    wMySQL *open()
    {
        // Event_Open() does the work, connecting and filling the pop-ups, and errors from it are
        // in `messages` when open() returns. The window stays alive afterwards; a test that wants
        // a second, untouched one deletes the first before calling open() again, and otherwise
        // cleanup() removes it.
        wMySQL *w = wMySQL::instance();
        w->Event_Open();
        w->show();
        return w;
    }
    // Pop-up n and its description, 1..3.
    static QComboBox *popup(wMySQL *w, int n) { return ctl<QComboBox>(w, ("MySQLExtraPopup" + QByteArray::number(n)).constData()); }
    static QLabel *fieldLabel(wMySQL *w, int n) { return ctl<QLabel>(w, ("MySQLExtraF" + QByteArray::number(n)).constData()); }
    // Extra fields 1 to 3 are entries 15 to 17 of the column mapping. An entry is split by colons:
    // a number (0 for a field not in use), the column with its type, the description, the query or
    // static text, and the id picked last. So "1:c (int):Two:beta:3" describes field "Two" with
    // the static text "beta" and an earlier pick of 3, which mappingField(..., 4) reads.
    void setExtra(int n, const QString &entry) { setEntry(app->MySQLmatch, 14 + n, entry); }

    // The server of this program's own, started on first use with the tables
    // of the hostile ids; nullptr when there is no test MariaDB at all.
    std::unique_ptr<live::PrivateMariaDb> privateDb;
    live::PrivateMariaDb *privateServer()
    {
        // The tests that use the server dereference the result without a check. They can, because
        // init() has already skipped them when live() is false.
        if (!live())
            return nullptr;
        // Later calls get the same server with whatever the earlier test left in it; only the
        // creation of the tables is done once.
        if (privateDb)
            return privateDb.get();
        privateDb = std::make_unique<live::PrivateMariaDb>();
        // A failure here ends the program with qFatal. QVERIFY and QCOMPARE leave the function
        // with a bare `return`, which does not fit one that returns a pointer, and no test could
        // go on without the server anyway.
        if (!privateDb->error().isEmpty())
            qFatal("private MariaDB: %s", qPrintable(privateDb->error()));
        MySqlClient db;
        if (!db.connect(privateDb->admin()))
            qFatal("private MariaDB: %s", qPrintable(db.errorMessage()));
        // `hostile` feeds the pop-ups and `target` takes the exported rows. `secret` is the table
        // the UNION ids try to read: both its texts contain "SECRET", so that word in a pop-up
        // means that an id was run as SQL.
        QStringList setup = {
            QStringLiteral("CREATE TABLE dltest.hostile (ord INT, id VARCHAR(80), text VARCHAR(80)) DEFAULT CHARSET=utf8mb4"),
            QStringLiteral("CREATE TABLE dltest.secret (id VARCHAR(80), text VARCHAR(80)) DEFAULT CHARSET=utf8mb4"),
            QStringLiteral("INSERT INTO dltest.secret VALUES ('s1', 'SECRET'), ('s2', 'SECRET too')"),
            QStringLiteral("CREATE TABLE dltest.target (id INT AUTO_INCREMENT PRIMARY KEY, summary TEXT, "
                           "picked VARCHAR(80), picked2 VARCHAR(80)) DEFAULT CHARSET=utf8mb4"),
        };
        for (const QString &sql : setup)
            if (!db.execute(sql))
                qFatal("%s: %s", qPrintable(sql), qPrintable(db.errorMessage()));
        // The ids are bound as parameters, so their quotes and backslashes are stored exactly as
        // written above. Pasted into the statement, they would break this INSERT before any test
        // had begun.
        for (int i = 0; i < int(std::size(kHostileIds)); ++i)
            if (!db.execute(QStringLiteral("INSERT INTO dltest.hostile VALUES (?, ?, ?)"),
                            {i, QString::fromUtf8(kHostileIds[i]), QString::fromUtf8(kHostileTexts[i])}))
                qFatal("%s", qPrintable(db.errorMessage()));
        return privateDb.get();
    }
    // Returns an empty text on success and the error otherwise, ready for a QCOMPARE with
    // QString(). The statements run on a connection of their own, apart from the window's. SET
    // GLOBAL sql_mode reaches only connections opened after it, so a test has to call this before
    // it opens the window.
    static QString privateRun(live::PrivateMariaDb &server, const QStringList &statements)
    {
        MySqlClient db;
        return db.connect(server.admin()) ? runAll(db, statements) : db.errorMessage();
    }
    // A failed connection comes back as a single row starting with "failed: ", so that the
    // caller's comparison fails and shows the reason instead of an empty result.
    static std::vector<QStringList> privateRead(live::PrivateMariaDb &server, const QString &sql)
    {
        MySqlClient db;
        if (!db.connect(server.admin()))
            return {{QStringLiteral("failed: ") + db.errorMessage()}};
        return readAll(db, sql);
    }
    // Tables and modes are set up through admin(), but the window and the export log in as
    // server.user(), in that user's database. This is why the queries can name `hostile` and
    // `target` without a database in front.
    void usePrivateServer(const live::PrivateMariaDb &server, const QString &table)
    {
        app->MySQL = {QStringLiteral("127.0.0.1"), QString::number(server.port()), server.user().user,
                      server.user().password, server.user().database, table, QStringLiteral("0")};
    }
    // Through the SSH server that forwards to any local port, where a stand-in
    // server listens at `port`; its host key recorded, as the export never asks.
    void toStandInThroughTunnel(int port)
    {
        // The order matters: throughTunnel() fills in the usual tunnel settings, and the next two
        // lines replace the SSH port and the MySQL port. Callers in turn set app->MySQL as a whole
        // before they come here, so that nothing set here is overwritten.
        throughTunnel(*app);
        app->SSH.port = live::env("DL_TEST_SSH_ANY_PORT_PORT");
        app->MySQL.port = QString::number(port);
        const QString known = dir.filePath(QStringLiteral("known_hosts"));
        // Host keys are looked up by server and port, so the key that initTestCase() recorded for
        // the usual port does not cover this one. It is recorded once and found again by the later
        // tunnel rows. A failing QCOMPARE here leaves only this helper; the test is marked as
        // failed but runs on.
        if (KnownHosts(known).recordedType(app->SSH.server, app->SSH.port.toInt()).isEmpty())
            QCOMPARE(live::recordTestHostKey(known, app->SSH.port.toInt()), QString());
    }
    // Two events in March 2024 in the main window's list, read through the real import.
    void loadTwoEvents(Window1 *w, const QByteArray &firstSummary = "one\\ntwo",
                       const QByteArray &secondSummary = "\xF0\x9F\x98\x80<br>it's")
    {
        // The caller must have created Window1 before calling this, because opening that window
        // overwrites the date range set below. The file is written anew on each call, under the
        // same name.
        QFile ics(dir.filePath(QStringLiteral("export.ics")));
        QVERIFY(ics.open(QIODevice::WriteOnly));
        // The default summaries cover two spellings of a line break. In the file the first is a
        // backslash and an n, the iCalendar escape for a line feed, and the second is a typed
        // "<br>" after a four-byte emoji. The times give 1.5 hours (09:30 to 11:00) and 17
        // minutes, which is 0.28 hours when rounded to two places.
        ics.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                  "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20240301T093000\r\nDTEND:20240301T110000\r\n"
                  "SUMMARY:" + firstSummary + "\r\nEND:VEVENT\r\n"
                  "BEGIN:VEVENT\r\nUID:b@x\r\nDTSTART:20240302T100000\r\nDTEND:20240302T101700\r\n"
                  "SUMMARY:" + secondSummary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        ics.close();
        // With a comma as decimal separator, mainWindowButtonExportsTheList still has to find 1.50
        // and 0.28 in its DECIMAL column.
        app->decSep = QStringLiteral(",");
        app->sortCol = 0;
        // The window's opening sets the range from the settings; March 2024 after it.
        app->dateFrom = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
        app->dateTo = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59));
        app->openFile(ics.fileName());
        // Checks that the import itself reported nothing, so that a message found later belongs to
        // the export. `messages` must therefore be empty when this helper is called.
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
        QCOMPARE(w->listModel().rowCount(), 2);
    }

private slots:
    void initTestCase()
    {
        // Returning, not skipping, lets the run go on to the checks that need no server; init()
        // then skips the others one by one.
        if (!live())
            return;
        const QString ids = QStringLiteral("%1`wm_ids`").arg(dbPrefix());
        const QString many = QStringLiteral("%1`wm_many`").arg(dbPrefix());
        // Rows are read by `ord`, so the pop-up index is ord - 1. Group g1 has an ampersand and a
        // NULL text, g2 and g3 have ids that contain " - ", a quote or SQL, and g4 has ids with
        // blanks around them. `wm_many` gets 600 rows from MariaDB's sequence table seq_1_to_600,
        // enough to go past the limit of 500 in popup 1.
        QStringList setup = {
            QStringLiteral("DROP TABLE IF EXISTS %1, %2").arg(ids, many),
            QStringLiteral("CREATE TABLE %1 (ord INT, id VARCHAR(40), text VARCHAR(40), grp VARCHAR(40)) "
                           "DEFAULT CHARSET=utf8mb4").arg(ids),
            QStringLiteral("INSERT INTO %1 VALUES (1, '7', 'A&B', 'g1'), (2, '8', NULL, 'g1'), "
                           "(3, 'A&B', 'amp', 'g2'), (4, 'x - y', 'dash', 'g2'), (5, 'O''Brien', 'quote', 'g3'), "
                           "(6, '7 OR 1=1', 'or', 'g3'), (7, '  42', 'padded', 'g4'), (8, ' x - y ', 'dash', 'g4')").arg(ids),
            QStringLiteral("CREATE TABLE %1 (id INT, text VARCHAR(20))").arg(many),
            QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('row ', seq) FROM %2seq_1_to_600").arg(many, dbPrefix()),
        };
        // adminRun() gives the error text or nothing. If a comparison in this function fails, Qt
        // Test runs none of the tests, so they never meet half-made tables.
        QCOMPARE(adminRun(setup), QString());
        user = std::make_unique<OwnUser>();
        QCOMPARE(user->error, QString());
        QCOMPARE(recordTestHostKeyIfAny(), QString());
    }
    void cleanupTestCase()
    {
        // The tables are dropped through the admin login, which does not depend on `user`. A run
        // that was broken off before this point leaves them behind, which is why initTestCase()
        // starts with DROP TABLE IF EXISTS.
        if (live())
            adminRun({QStringLiteral("DROP TABLE IF EXISTS %1`wm_ids`, %1`wm_many`").arg(dbPrefix())});
        user.reset();
        privateDb.reset();
    }
    void init()
    {
        // Every check needs the test MariaDB but the layout's and the fake
        // server's.
        static const QByteArrayList withoutServer = {"layout", "clearTextLoginsGetNoPassword"};
        // QSKIP in init() skips the test about to run, with all its data rows handled the same
        // way. A new check that works without the test MariaDB has to be added to the list above,
        // or it will be skipped on machines that have none.
        if (!live() && !withoutServer.contains(QTest::currentTestFunction()))
            QSKIP("no test MariaDB (run scripts/test.sh)");
        messages.clear();
        if (live()) {
            // The server checks get this test's own known_hosts file, so host keys recorded by the
            // tests count and those of the person running them do not.
            app = std::make_unique<App>(AppServices{.serverChecks = checksWithKnownHosts(dir.filePath(QStringLiteral("known_hosts")))});
            // Assigns only the AppState part of the App: settings and mapping are replaced, while
            // the services passed to the constructor stay. The table name is a filler; a test that
            // exports sets a real one.
            static_cast<AppState &>(*app) = stateFor(*user, QStringLiteral("unused"));
        } else {
            app = std::make_unique<App>();
            // Without a server there is no stateFor() to fill the mapping, so it is built from
            // empty settings. setExtra() and setEntry() then have entries to write to.
            app->MySQLmatch = SettingsFile::columnMapping({});
        }
    }
    void cleanup()
    {
        // Deleting the window lets go of whatever it still holds.
        delete wMySQL::existing();
        // The App goes last, after the window that was working with it. Window1 is not handled
        // here: the tests that create it delete it themselves.
        app.reset();
    }

    void layout()
    {
        // Takes the window without Event_Open(), so nothing has connected or filled in a
        // description. This is why the labels below still read "Untitled" and why the check needs
        // no server.
        wMySQL *w = wMySQL::instance();
        QCOMPARE(w->size(), QSize(600, 442));
        QCOMPARE(w->windowTitle(), QStringLiteral("Untitled"));
        QCOMPARE(ctl<QTabWidget>(w, "TabPanel1")->count(), 1);
        QCOMPARE(ctl<QTabWidget>(w, "TabPanel1")->tabText(0), QStringLiteral("Extra MySQL Data"));
        QCOMPARE(ctl<QPushButton>(w, "btnPrefCancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(ctl<QPushButton>(w, "btnExportMySQL")->text(), QStringLiteral("Export to MySQL"));
        for (const QLabel *l : {fieldLabel(w, 1), fieldLabel(w, 2), fieldLabel(w, 3)})
            QCOMPARE(l->text(), QStringLiteral("Untitled"));
        QCOMPARE(ctl<QLabel>(w, "Label9")->text(), QStringLiteral("Column Description"));
        QCOMPARE(ctl<QLabel>(w, "Label8")->text(), QStringLiteral("MySQL Data"));
        QVERIFY(ctl<QLabel>(w, "Label8")->font().bold());
        // In a Qt dialog, push buttons are autoDefault unless told otherwise, and Return would
        // then press one of them. With the property off on both, Return cannot start an export by
        // accident; the end of this test tries the key itself.
        QVERIFY(!ctl<QPushButton>(w, "btnExportMySQL")->autoDefault() && !ctl<QPushButton>(w, "btnPrefCancel")->autoDefault());
        // Each description beside its pop-up, the fields top to bottom; the
        // controls lie on the tab panel, the separator's box reaches behind
        // the headings and the first row.
        windowchecks::checkRows({{ctl<QLabel>(w, "Label9"), ctl<QLabel>(w, "Label8")}, {fieldLabel(w, 1), popup(w, 1)},
                                 {fieldLabel(w, 2), popup(w, 2)}, {fieldLabel(w, 3), popup(w, 3)}});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        windowchecks::checkControls(w, {{"TabPanel1", "*"}, {"Separator1", "Label9"}, {"Separator1", "Label8"},
                                        {"Separator1", "MySQLExtraF1"}, {"Separator1", "MySQLExtraPopup1"}});
        // Tab goes from Cancel to the export button, then up the pop-ups.
        QCOMPARE(windowchecks::tabWalk(ctl<QPushButton>(w, "btnPrefCancel")).join(u' '),
                 QStringLiteral("btnPrefCancel btnExportMySQL MySQLExtraPopup3 MySQLExtraPopup2 MySQLExtraPopup1"));
        // Return presses no button.
        bool exported = false;
        connect(ctl<QPushButton>(w, "btnExportMySQL"), &QPushButton::clicked, [&] { exported = true; });
        QTest::keyClick(w, Qt::Key_Return);
        // The window must also still be open, since Return could have closed it without pressing
        // the export button.
        QVERIFY(!exported && w->isVisible());
    }

    void staticDataAndFieldsNotInUse()
    {
        // The text is no SELECT, so it becomes the only row just as it stands; even "%F1%" is not
        // replaced. The chosen id is the part before " - ", here "Acme". Field 2 is not in use and
        // gets disabled, while field 3 is in use with no data, so it stays enabled over an empty
        // pop-up.
        setExtra(1, QStringLiteral("1:c (int):Office:Acme - Main office %F1%"));
        setExtra(2, QStringLiteral("0:::"));
        setExtra(3, QStringLiteral("1:c (int):<b>Described</b> &amp; <i>more</i>:"));
        wMySQL *w = open();
        // A description from the settings file is text, never markup.
        for (const QLabel *l : {fieldLabel(w, 1), fieldLabel(w, 2), fieldLabel(w, 3)})
            QCOMPARE(l->textFormat(), Qt::PlainText);
        QCOMPARE(windowchecks::itemsOf(popup(w, 1)), QStringList{QStringLiteral("Acme - Main office %F1%")});
        QCOMPARE(popup(w, 1)->currentIndex(), 0);
        QCOMPARE(w->chosenId(1), QStringLiteral("Acme"));
        QCOMPARE(fieldLabel(w, 2)->text(), QStringLiteral("No data"));
        QVERIFY(!fieldLabel(w, 2)->isEnabled() && !popup(w, 2)->isEnabled());
        QCOMPARE(popup(w, 2)->count(), 0);
        QCOMPARE(fieldLabel(w, 3)->text(), QStringLiteral("<b>Described</b> &amp; <i>more</i>"));
        QVERIFY(fieldLabel(w, 3)->isEnabled() && popup(w, 3)->isEnabled());
        QCOMPARE(popup(w, 3)->count(), 0);
        QVERIFY(messages.isEmpty());
    }

    void queryRowsKeepTheirIds()
    {
        // The same query goes into popups 1 and 2 on purpose, because they show a NULL text
        // differently: popup 1 gives "8 - " and popup 2 just "8". Popup 3 uses capitals, so the
        // query has to be recognised in either case.
        const QString query = QStringLiteral("select id, text from wm_ids where grp = 'g1' order by ord");
        setExtra(1, QStringLiteral("1:c (int):One:") + query);
        setExtra(2, QStringLiteral("1:c (int):Two:") + query);
        setExtra(3, QStringLiteral("1:c (int):Three:SELECT id, text FROM wm_ids WHERE grp = 'none'"));
        wMySQL *w = open();
        // "&" is shown as it is; a NULL text reads as empty.
        QCOMPARE(windowchecks::itemsOf(popup(w, 1)), (QStringList{"7 - A&B", "8 - "}));
        QCOMPARE(windowchecks::itemsOf(popup(w, 2)), (QStringList{"7 - A&B", "8"}));
        QCOMPARE(w->chosenId(1), QStringLiteral("7"));
        // No row: nothing selected, no message.
        QCOMPARE(popup(w, 3)->count(), 0);
        // -1 is how a combo box says that nothing is selected. An empty result is a normal outcome
        // here, not an error, so `messages` stays empty as well.
        QCOMPARE(popup(w, 3)->currentIndex(), -1);
        QVERIFY(messages.isEmpty());
    }

    void placeholdersTakeIdsAsData_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("id");
        // `row` is the place in popup 1 when sorted by ord: "O'Brien" has ord 5 and so is row 4.
        // These ids have what could upset a query or the splitting of a row: an ampersand, the " -
        // " that also separates id and text, a quote, and a condition that is true for every row.
        const struct { const char *id; int row; } ids[] = {{"A&B", 2}, {"x - y", 3}, {"O'Brien", 4}, {"7 OR 1=1", 5}};
        for (const auto &i : ids) {
            QTest::newRow((QByteArray("quoted ") + i.id).constData()) << QStringLiteral("id = '%F1%'") << i.row << QString::fromUtf8(i.id);
            // Here the marker has no quotes around it and is in lower case. The id still has to
            // arrive as one text value: "7 OR 1=1" put in as plain SQL would match every row
            // instead of one.
            QTest::newRow((QByteArray("bare ") + i.id).constData()) << QStringLiteral("id = %f1%") << i.row << QString::fromUtf8(i.id);
        }
        // A bare number goes in as a number (the text column compares numerically).
        QTest::newRow("bare number") << QStringLiteral("id = %F1% and text = 'A&B'") << 0 << QStringLiteral("7");
    }
    void placeholdersTakeIdsAsData()
    {
        QFETCH(QString, where);
        QFETCH(int, row);
        QFETCH(QString, id);
        setExtra(1, QStringLiteral("1:c (int):One:select id, text from wm_ids order by ord"));
        // In the "bare number" case, `id = 7` compares a text column with a number, and MariaDB
        // turns "7 OR 1=1" into 7 as well. Two rows would match, so that case adds a condition on
        // the text to leave one. It picks row 0, which is already selected after opening, so its
        // pop-ups are those filled by open().
        setExtra(2, QStringLiteral("1:c (int):Two:select id, text from wm_ids where ") + where);
        // Popup 3 asks for the id of popup 2, so the value makes two trips: read from popup 2's
        // result, it goes into a further query and has to come back the same.
        setExtra(3, QStringLiteral("1:c (int):Three:select id, text from wm_ids where id = '%F2%'"));
        wMySQL *w = open();
        QVERIFY(messages.isEmpty());
        popup(w, 1)->setCurrentIndex(row);   // the user's choice runs the cascade
        QCOMPARE(w->chosenId(1), id);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        // Exactly the row with that id: the id compared as data, never as SQL.
        QCOMPARE(popup(w, 2)->count(), 1);
        QCOMPARE(w->chosenId(2), id);
        QCOMPARE(popup(w, 3)->count(), 1);
        QCOMPARE(w->chosenId(3), id);

        // The export button stores the ids as read.
        ctl<QPushButton>(w, "btnExportMySQL")->click();
        // Entries 15 to 17 belong to pop-ups 1 to 3. The stored pick must equal the id as read,
        // without any quoting that was added for the queries.
        QCOMPARE(mappingField(entryText(app->MySQLmatch, 15), 4), id);
        QCOMPARE(mappingField(entryText(app->MySQLmatch, 16), 4), id);
        QCOMPARE(mappingField(entryText(app->MySQLmatch, 17), 4), id);
    }

    void popupOneStopsAtFiveHundredRows()
    {
        // 600 rows are there and popup 1 keeps the first 500. Popup 2 starts from the first id, 1,
        // and gets the 599 rows above it, which shows that the limit is not applied there.
        setExtra(1, QStringLiteral("1:c (int):Many:select id, text from wm_many order by id"));
        setExtra(2, QStringLiteral("1:c (int):All:select id, text from wm_many where id > %F1% order by id"));
        setExtra(3, QStringLiteral("0:::"));
        wMySQL *w = open();
        QCOMPARE(popup(w, 1)->count(), 500);
        QCOMPARE(popup(w, 1)->itemText(499), QStringLiteral("500 - row 500"));
        QCOMPARE(popup(w, 2)->count(), 599);   // no limit for the later popups
        // Index 99 is id 100, so popup 2 now holds ids 101 to 600. That these are 500 rows is only
        // 600 - 100, not the limit; the first item, 101, tells the two apart.
        popup(w, 1)->setCurrentIndex(99);
        QCOMPARE(popup(w, 2)->count(), 500);
        QCOMPARE(popup(w, 2)->currentIndex(), 0);
        QCOMPARE(popup(w, 2)->itemText(0), QStringLiteral("101 - row 101"));
    }

    void stagedRefill()
    {
        // Popup 1 lists the groups, popup 2 the ids of the chosen group, and popup 3 joins both
        // choices into one text such as "g1/7". Its content therefore shows which pair of ids its
        // query was really run with.
        setExtra(1, QStringLiteral("1:c (int):One:select distinct grp as id, grp as text from wm_ids order by grp"));
        setExtra(2, QStringLiteral("1:c (int):Two:select id, text from wm_ids where grp = '%F1%' order by ord"));
        setExtra(3, QStringLiteral("1:c (int):Three:select concat(grp, '/', id) as id, '' as text from wm_ids "
                                   "where grp = '%F1%' and id = '%F2%'"));
        wMySQL *w = open();
        QCOMPARE(windowchecks::itemsOf(popup(w, 2)), (QStringList{"7 - A&B", "8"}));
        QCOMPARE(windowchecks::itemsOf(popup(w, 3)), QStringList{"g1/7"});
        // A choice in popup 2 refills only what depends on it: popup 3 goes from "g1/7" to "g1/8".
        popup(w, 2)->setCurrentIndex(1);
        QCOMPARE(windowchecks::itemsOf(popup(w, 3)), QStringList{"g1/8"});
        // Index 2 is group g3. Popup 2 must be refilled and back on its first row before popup 3
        // runs. With the old pick "8" still in place, popup 3 would look for id 8 in group g3 and
        // stay empty instead of showing "g3/O'Brien".
        popup(w, 1)->setCurrentIndex(2);
        QCOMPARE(windowchecks::itemsOf(popup(w, 2)), (QStringList{"O'Brien - quote", "7 OR 1=1 - or"}));
        QCOMPARE(popup(w, 2)->currentIndex(), 0);
        QCOMPARE(windowchecks::itemsOf(popup(w, 3)), QStringList{"g3/O'Brien"});
        QVERIFY(messages.isEmpty());
    }

    void rejectedQueries()
    {
        // Popup 1 rejected: one message from the opening, the later popups untouched.
        setExtra(1, QStringLiteral("1:c (int):One:select id, text from wm_ids;"));
        setExtra(2, QStringLiteral("1:c (int):Two:select id, text from wm_ids"));
        wMySQL *w = open();
        // The semicolon at the end of popup 1's query is what gets it rejected. Filling stops
        // there, so label 2 keeps its initial "Untitled" although field 2 has a valid query.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith("Error getting data (1): "), qPrintable(messages[0]));
        QCOMPARE(fieldLabel(w, 1)->text(), QStringLiteral("One"));
        QCOMPARE(fieldLabel(w, 2)->text(), QStringLiteral("Untitled"));
        QCOMPARE(popup(w, 2)->count(), 0);
        QCOMPARE(popup(w, 3)->count(), 0);
        // The second half needs a window that has not been filled yet, so the first is deleted
        // before open() is called again.
        delete w;

        // Popup 2 rejected: its own message, popup 3 still filled.
        messages.clear();
        setExtra(1, QStringLiteral("1:c (int):One:select id, text from wm_ids order by ord"));
        // An error in popup 2 is treated differently from one in popup 1: it is reported with its
        // own number, and the filling goes on to popup 3.
        setExtra(2, QStringLiteral("1:c (int):Two:select id, text from no_such_table"));
        setExtra(3, QStringLiteral("1:c (int):Three:static"));
        w = open();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith("Error getting data (2): "), qPrintable(messages[0]));
        QCOMPARE(windowchecks::itemsOf(popup(w, 3)), QStringList{"static"});
    }

    void exportButtonStoresThePicks()
    {
        // The three entries cover what can happen to the stored pick. The first has none and gets
        // one added, "7". The second has an old pick, "12", but its query gives no row, so the
        // pick is emptied. The third has "5" replaced by "Gamma 7", the id part of its static
        // text, and keeps the two empty parts behind it.
        setExtra(1, QStringLiteral("2:customer (int):Customer:select id, text from wm_ids where grp = 'g1' order by ord"));
        setExtra(2, QStringLiteral("1:c (int):Two:select id, text from wm_ids where grp = 'none':12"));
        setExtra(3, QStringLiteral("1:c (int):Three:Gamma 7 - x:5::"));
        wMySQL *w = open();
        ctl<QPushButton>(w, "btnExportMySQL")->click();
        QCOMPARE(entryText(app->MySQLmatch, 15), QStringLiteral("2:customer (int):Customer:select id, text from wm_ids where grp = 'g1' order by ord:7"));
        QCOMPARE(entryText(app->MySQLmatch, 16), QStringLiteral("1:c (int):Two:select id, text from wm_ids where grp = 'none':"));
        QCOMPARE(entryText(app->MySQLmatch, 17), QStringLiteral("1:c (int):Three:Gamma 7 - x:Gamma 7::"));
        // The window's connection was gone before the export ran; the export
        // (with no list) reports its one message.
        QVERIFY(!w->connection().db);
        // No calendar was loaded, so the export has no rows and fails with this message. It is
        // also the proof that the button went on to the export after storing the picks.
        QCOMPARE(messages, QStringList{"Export to MySQL was unsuccessful. Please check the field mappings."});
        QCOMPARE(user->openConnections(), 0);
    }

    void fieldOneNotTakenTakesNothing()
    {
        // With field 1 not in use, the export button stores no pick for any of the three fields.
        // Field 2 loses its earlier pick "3", and field 3 gets none although its pop-up has the
        // row "gamma".
        setExtra(1, QStringLiteral("0:::"));
        setExtra(2, QStringLiteral("1:c (int):Two:beta:3"));
        setExtra(3, QStringLiteral("1:c (int):Three:gamma"));
        wMySQL *w = open();
        ctl<QPushButton>(w, "btnExportMySQL")->click();
        for (int e = 15; e <= 17; ++e)
            QCOMPARE(mappingField(entryText(app->MySQLmatch, e), 4), QString());
    }

    void everyWayOutTearsDown_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<bool>("ssh");
        for (const bool ssh : {false, true}) {
            const QByteArray road = ssh ? " through the tunnel" : " direct";
            QTest::newRow("cancel" + road) << 0 << ssh;
            QTest::newRow("escape" + road) << 1 << ssh;
            QTest::newRow("close box" + road) << 2 << ssh;
        }
    }
    void everyWayOutTearsDown()
    {
        QFETCH(int, way);
        QFETCH(bool, ssh);
        if (ssh && !live::haveSsh())
            QSKIP("no test SSH server (run scripts/test.sh as root)");
        if (ssh)
            throughTunnel(*app);
        // The entry has an earlier pick, 12, while the opened window has "7" selected. If leaving
        // without an export stored the selection, the comparison at the end would find ":7"
        // instead of the unchanged text.
        const QString before = QStringLiteral("1:c (int):One:select id, text from wm_ids order by ord:12");
        setExtra(1, before);
        // The window before this one closed its connection, but a busy server
        // may still list it for a moment.
        QCOMPARE(user->openConnections(), 0);
        wMySQL *w = open();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
        QVERIFY(w->connection().db);
        QCOMPARE(user->connections(), 1);
        // Without the tunnel both values must be false, so a direct connection may not open one on
        // the side. With it, the session must be open and its local port listening; the checks
        // after the way out expect both to be gone.
        QCOMPARE(w->connection().ssh.isOpen(), ssh);
        QCOMPARE(tunnelListening(w->connection().ssh), ssh);
        // The ways out are the Cancel button, the Escape key and closing the window. They reach
        // the dialog by different routes, so each is tried, and the checks below are the same for
        // all three.
        switch (way) {
        case 0: ctl<QPushButton>(w, "btnPrefCancel")->click(); break;
        case 1: QTest::keyClick(w, Qt::Key_Escape); break;
        default: w->close(); break;
        }
        QVERIFY(!w->connection().db);
        QVERIFY(!w->connection().ssh.isOpen());
        QVERIFY(!tunnelListening(w->connection().ssh));
        QCOMPARE(user->openConnections(), 0);
        QCOMPARE(entryText(app->MySQLmatch, 15), before);
        QVERIFY(messages.isEmpty());
    }

    // The main window's button with extra data field 1 unset: the list's rows
    // go straight into the table, as shown and with "<br>" as a line feed.
    void mainWindowButtonExportsTheList()
    {
        const QString table = QStringLiteral("%1`wm_export`").arg(dbPrefix());
        QCOMPARE(adminRun({QStringLiteral("DROP TABLE IF EXISTS %1").arg(table),
                           QStringLiteral("CREATE TABLE %1 (id INT AUTO_INCREMENT PRIMARY KEY, `begin` DATETIME, "
                                          "summary TEXT, hours DECIMAL(6,2), cust VARCHAR(20)) DEFAULT CHARSET=utf8mb4").arg(table)}),
                 QString());
        app->MySQL.table = QStringLiteral("wm_export");
        // All columns are hidden first, then the wanted ones switched on. The line number is shown
        // but gets no mapping entry, so it does not appear in the table.
        app->colStatus = QVector<qint64>(DataColumnCount, 0);
        for (int c : {ColLineNo, ColBegin, ColSummary, ColHours})
            app->colStatus[c] = 1;
        setEntry(app->MySQLmatch, ColBegin, QStringLiteral("1:begin (datetime)"));
        setEntry(app->MySQLmatch, ColSummary, QStringLiteral("2:summary (text)"));
        setEntry(app->MySQLmatch, ColHours, QStringLiteral("3:hours (decimal(6,2))"));
        // With field 1 not in use, the button exports without opening the extra-data window. The
        // pick already stored for field 2 is still written, so "picked earlier" ends up in `cust`
        // on both rows.
        setExtra(1, QStringLiteral("0:::"));
        setExtra(2, QStringLiteral("4:cust (varchar(20)):C:x:picked earlier"));   // a pick of an earlier run
        // Through the real import: an escaped line break and a typed "<br>" both
        // reach the table as a line feed.
        Window1 *w = Window1::instance();
        // Window1 was created just above, before this call, because its opening sets the date
        // range that loadTwoEvents() then replaces.
        loadTwoEvents(w);
        w->findChild<QPushButton *>(QStringLiteral("btnExportMySQL"))->click();
        QCOMPARE(messages, QStringList{"Export to MySQL was successful!"});
        const auto stored = readAll(QStringLiteral("SELECT `begin`, summary, hours, cust FROM %1 ORDER BY id").arg(table));
        const std::vector<QStringList> expected = {
            {"2024-03-01 09:30:00", "one\ntwo", "1.50", "picked earlier"},
            {"2024-03-02 10:00:00", "😀\nit's", "0.28", "picked earlier"},
        };
        QCOMPARE(stored, expected);
        QCOMPARE(user->openConnections(), 0);
        delete w;
        adminRun({QStringLiteral("DROP TABLE IF EXISTS %1").arg(table)});
    }


    // The main window's button with the server 10 ms away each way (a relay on
    // the loopback): 2,000 occurrences of a daily series reach the table, each
    // exactly once.
    void mainWindowButtonOverADistantLink()
    {
        const QString table = QStringLiteral("%1`wm_far`").arg(dbPrefix());
        QCOMPARE(adminRun({QStringLiteral("DROP TABLE IF EXISTS %1").arg(table),
                           QStringLiteral("CREATE TABLE %1 (id INT AUTO_INCREMENT PRIMARY KEY, line VARCHAR(10), `begin` DATETIME, "
                                          "summary TEXT) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4").arg(table)}),
                 QString());
        // The relay listens on a port of its own and passes everything on to the test MariaDB with
        // the delay added. The test must set MySQL.port to the relay's port, or the export would
        // go straight to the server.
        DelayRelay relay(live::mysqlPort(), 10);
        QVERIFY(relay.start());
        app->MySQL.table = QStringLiteral("wm_far");
        app->MySQL.port = QString::number(relay.port());
        app->colStatus = QVector<qint64>(DataColumnCount, 0);
        for (int c : {ColLineNo, ColBegin, ColSummary})
            app->colStatus[c] = 1;
        setEntry(app->MySQLmatch, ColLineNo, QStringLiteral("1:line (varchar(10))"));
        setEntry(app->MySQLmatch, ColBegin, QStringLiteral("2:begin (datetime)"));
        setEntry(app->MySQLmatch, ColSummary, QStringLiteral("3:summary (text)"));
        setExtra(1, QStringLiteral("0:::"));

        constexpr int count = 2000;
        QFile ics(dir.filePath(QStringLiteral("daily.ics")));
        QVERIFY(ics.open(QIODevice::WriteOnly));
        ics.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                  "BEGIN:VEVENT\r\nUID:daily@x\r\nDTSTART:20240101T090000\r\nDTEND:20240101T093000\r\n"
                  "RRULE:FREQ=DAILY;COUNT=" + QByteArray::number(count) + "\r\nSUMMARY:Stand-up, it's \"daily\"\r\n"
                  "END:VEVENT\r\nEND:VCALENDAR\r\n");
        ics.close();
        app->sortCol = 0;
        Window1 *w = Window1::instance();
        app->dateFrom = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        // 2,000 daily events from 1 January 2024 end on 22 June 2029, so the range has to reach
        // into 2029. The range is set after Window1 has been created, for the same reason as in
        // loadTwoEvents().
        app->dateTo = QDateTime(QDate(2029, 12, 31), QTime(23, 59, 59));
        app->openFile(ics.fileName());
        QCOMPARE(w->listModel().rowCount(), count);

        // The time is printed but not checked. For scale, 10 ms each way makes 20 ms for a
        // question and its answer, so one round trip per row would add up to 40 seconds for 2,000
        // rows.
        QElapsedTimer clock;
        clock.start();
        w->findChild<QPushButton *>(QStringLiteral("btnExportMySQL"))->click();
        qInfo("%d rows through the relay in %lld ms", count, qlonglong(clock.elapsed()));
        QCOMPARE(messages, QStringList{"Export to MySQL was successful!"});
        // Sorted by start time, row i must be day i of the series. Together with the exact number
        // of rows this finds a missing, doubled or changed row. The summary has a comma and both
        // kinds of quotes, which must arrive unaltered.
        const auto stored = readAll(QStringLiteral("SELECT line, `begin`, summary FROM %1 ORDER BY `begin`, id").arg(table));
        QCOMPARE(stored.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            // The line numbers are as wide as the largest one.
            const QStringList expected = {QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                                          QDateTime(QDate(2024, 1, 1).addDays(i), QTime(9, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                          QStringLiteral("Stand-up, it's \"daily\"")};
            QCOMPARE(stored[size_t(i)], expected);
        }
        QCOMPARE(user->openConnections(), 0);
        delete w;
        adminRun({QStringLiteral("DROP TABLE IF EXISTS %1").arg(table)});
    }

    // Opening the window runs the settings file's queries read-only: a query
    // that calls a function writing a row is refused with the server's text,
    // the tables stay as they were, and the window's connection still serves
    // the next popup.
    void queriesRunReadOnly()
    {
        const QString p = dbPrefix();
        // There are two log tables because MyISAM has no transactions: a row written there would
        // survive a rollback, whereas one in InnoDB could vanish again. Only a refusal before the
        // write keeps both empty. The functions return 7, so a call that went through would show
        // up as an id in the pop-up.
        QCOMPARE(adminRun({
                     QStringLiteral("DROP TABLE IF EXISTS %1wm_log, %1wm_log_m").arg(p),
                     QStringLiteral("CREATE TABLE %1wm_log (n INT) ENGINE=InnoDB").arg(p),
                     QStringLiteral("CREATE TABLE %1wm_log_m (n INT) ENGINE=MyISAM").arg(p),
                     QStringLiteral("DROP FUNCTION IF EXISTS %1wm_write").arg(p),
                     QStringLiteral("DROP FUNCTION IF EXISTS %1wm_write_m").arg(p),
                     QStringLiteral("CREATE FUNCTION %1wm_write() RETURNS INT MODIFIES SQL DATA "
                                    "BEGIN INSERT INTO %1wm_log VALUES (1); RETURN 7; END").arg(p),
                     QStringLiteral("CREATE FUNCTION %1wm_write_m() RETURNS INT MODIFIES SQL DATA "
                                    "BEGIN INSERT INTO %1wm_log_m VALUES (1); RETURN 7; END").arg(p),
                 }),
                 QString());
        const QString refused = QStringLiteral("Cannot execute statement in a READ ONLY transaction");
        setExtra(1, QStringLiteral("1:c (int):One:select wm_write() as id, 'x' as text from dual"));
        wMySQL *w = open();
        QCOMPARE(messages, QStringList{QStringLiteral("Error getting data (1): ") + refused});
        QCOMPARE(popup(w, 1)->count(), 0);
        delete w;

        messages.clear();
        setExtra(1, QStringLiteral("1:c (int):One:select id, text from wm_ids where grp = 'g1' order by ord"));
        // "%F1%" in the text makes this query depend on popup 1, so that the choice made further
        // down runs it a second time.
        setExtra(2, QStringLiteral("1:c (int):Two:select wm_write_m() as id, '%F1%' as text from dual"));
        setExtra(3, QStringLiteral("1:c (int):Three:select id, text from wm_ids where id = '%F1%'"));
        w = open();
        QCOMPARE(messages, QStringList{QStringLiteral("Error getting data (2): ") + refused});
        // Popup 3 is filled after popup 2 was refused, so the refusal has not spoiled the
        // connection for the queries that follow.
        QCOMPARE(windowchecks::itemsOf(popup(w, 3)), QStringList{"7 - A&B"});
        popup(w, 1)->setCurrentIndex(1);   // the cascade runs it again, with the same answer
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[1], messages[0]);
        // The sum is 0 only if neither table got a row, from the opening or from the cascade.
        QCOMPARE(readAll(QStringLiteral("SELECT (SELECT COUNT(*) FROM %1wm_log) + (SELECT COUNT(*) FROM %1wm_log_m)").arg(p)),
                 (std::vector<QStringList>{{"0"}}));
        delete w;
        adminRun({QStringLiteral("DROP FUNCTION IF EXISTS %1wm_write").arg(p), QStringLiteral("DROP FUNCTION IF EXISTS %1wm_write_m").arg(p),
                  QStringLiteral("DROP TABLE IF EXISTS %1wm_log, %1wm_log_m").arg(p)});
    }

    // A look-up that would write a file on the server (INTO OUTFILE, INTO
    // DUMPFILE, before FROM or after LIMIT) is refused before it runs, in the
    // extra-data window and in the preferences' query test, also for a user
    // with the FILE privilege: no file appears.
    void lookUpsThatWouldWriteAreRefused_data()
    {
        // Says which pop-up gets the writing query, 1 to 3; 0 stands for the preferences' query
        // test, which works without the window. "%1" in the queries is replaced by the path of the
        // file once the server's folder is known.
        QTest::addColumn<int>("popup");
        QTest::addColumn<QString>("query");
        QTest::newRow("into outfile before from") << 1 << QStringLiteral("select id, text into outfile '%1' from wm_ids");
        QTest::newRow("into dumpfile before from") << 1 << QStringLiteral("select id into dumpfile '%1' from wm_ids where ord = 1");
        QTest::newRow("into outfile after limit") << 2 << QStringLiteral("select id, text from wm_ids limit 500 into outfile '%1'");
        QTest::newRow("into dumpfile at the end") << 3 << QStringLiteral("select id from wm_ids where ord = 1 into dumpfile '%1'");
        QTest::newRow("query test") << 0 << QStringLiteral("select id, text into outfile '%1' from wm_ids");
    }
    void lookUpsThatWouldWriteAreRefused()
    {
        QFETCH(int, popup);
        QFETCH(QString, query);
        // With the FILE privilege the server itself would allow the write, so an absent file is
        // due to the program and not to missing rights. The grant comes before the window
        // connects, because a connection takes its global privileges at login.
        QCOMPARE(adminRun({QStringLiteral("GRANT FILE ON *.* TO '%1'@'127.0.0.1'").arg(user->name)}), QString());
        // Where the server may write files: its secure_file_priv folder, else its temporary folder.
        const auto where = readAll(QStringLiteral("SELECT COALESCE(NULLIF(@@secure_file_priv, ''), @@tmpdir)"));
        QCOMPARE(where.size(), size_t(1));
        // The process id and the row's name keep parallel runs and the rows of this test apart.
        // Blanks are replaced in the file name only, not in the folder.
        const QString path = QDir(where[0][0]).filePath(QStringLiteral("dl-lookup-%1-%2.txt")
                                                            .arg(QCoreApplication::applicationPid()).arg(QTest::currentDataTag()).replace(u' ', u'-'));
        // A file left from an earlier run would spoil the check: the server refuses to write over
        // an existing file, and the later remove() would take the old file for a new one.
        QFile::remove(path);
        const QString sql = query.arg(path);
        const QString refused = QStringLiteral("This query returns no rows; a look-up may only read, so it was not run.");
        if (popup == 0) {
            const QString message = app->serverChecks().testQuery(*app, sql);
            // remove() is true only if there was a file to delete. Asking this way tests for the
            // file and clears it up in one step, before a failing check can leave the function.
            const bool written = QFile::remove(path);
            QVERIFY2(!written, qPrintable(path));
            QCOMPARE(message, QStringLiteral("Query error (1): ") + refused);
        } else {
            // The fields other than the tested one get data that works, so that the single message
            // expected below can come only from the refused query. Popup 1 in particular has to
            // succeed, since an error there stops the filling before popups 2 and 3.
            setExtra(1, QStringLiteral("1:c (int):One:") + (popup == 1 ? sql : QStringLiteral("select id, text from wm_ids order by ord")));
            setExtra(2, QStringLiteral("1:c (int):Two:") + (popup == 2 ? sql : QStringLiteral("static")));
            setExtra(3, QStringLiteral("1:c (int):Three:") + (popup == 3 ? sql : QStringLiteral("static")));
            wMySQL *w = open();
            const bool written = QFile::remove(path);
            QVERIFY2(!written, qPrintable(path));
            QCOMPARE(messages, QStringList{QStringLiteral("Error getting data (%1): ").arg(popup) + refused});
            // The class name is needed because the local variable `popup`, the number from the
            // data row, hides the function of that name.
            QCOMPARE(TestWMySQL::popup(w, popup)->count(), 0);
            delete w;
        }
        QCOMPARE(adminRun({QStringLiteral("REVOKE FILE ON *.* FROM '%1'@'127.0.0.1'").arg(user->name)}), QString());
    }

    // A query row's id is picked without the white space around it.
    void queryIdsAreTrimmed()
    {
        setExtra(1, QStringLiteral("1:c (int):One:select id, text from wm_ids where grp = 'g4' order by ord"));
        // The brackets make blanks visible: they enclose exactly what was put in for "%F1%", so
        // "[42]" shows that the two blanks in front of the id were removed before the query ran.
        // The pop-up itself still shows the row with its blanks.
        setExtra(2, QStringLiteral("1:c (int):Two:select concat('[', '%F1%', ']') as id, '' as text from dual"));
        wMySQL *w = open();
        QCOMPARE(windowchecks::itemsOf(popup(w, 1)), (QStringList{"  42 - padded", " x - y  - dash"}));
        QCOMPARE(w->chosenId(1), QStringLiteral("42"));
        QCOMPARE(windowchecks::itemsOf(popup(w, 2)), QStringList{"[42]"});
        popup(w, 1)->setCurrentIndex(1);
        // The id itself holds " - ": it stays whole.
        QCOMPARE(windowchecks::itemsOf(popup(w, 2)), QStringList{"[x - y]"});
        ctl<QPushButton>(w, "btnExportMySQL")->click();
        QCOMPARE(mappingField(entryText(app->MySQLmatch, 15), 4), QStringLiteral("x - y"));
    }

    // The ids of popup 1 go into popup 2's query as data, whatever the server's
    // global sql_mode makes of quotes and backslashes: on a server of this
    // program's own, so that the mode reaches no other program's connections.
    void placeholdersUnderEverySqlMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("quotedName");
        // The two modes change how the server reads a text. NO_BACKSLASH_ESCAPES makes the
        // backslash an ordinary character, so a quote escaped with one would end the string.
        // ANSI_QUOTES makes double quotes enclose names instead of texts. They are tried alone,
        // together and not at all.
        const char *modes[] = {"", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES", "NO_BACKSLASH_ESCAPES,ANSI_QUOTES"};
        for (const char *mode : modes) {
            const bool ansi = QByteArray(mode).contains("ANSI_QUOTES");
            const QByteArray name = QByteArray(*mode ? mode : "default") + " ";
            QTest::newRow(name + "'%F1%'") << QString::fromLatin1(mode) << QStringLiteral("id = '%F1%'") << false;
            QTest::newRow(name + "%F1%") << QString::fromLatin1(mode) << QStringLiteral("id = %f1%") << false;
            // Only this form depends on the mode. With ANSI_QUOTES the last column is true, and
            // the test then expects the server's error in place of a row.
            QTest::newRow(name + "\"%F1%\"") << QString::fromLatin1(mode) << QStringLiteral("id = \"%F1%\"") << ansi;
            // The server runs an executable comment: its quotes count.
            QTest::newRow(name + "after /*! */") << QString::fromLatin1(mode)
                                                 << QStringLiteral("1 /*! and text <> '*/' */ and id = '%F1%'") << false;
            QTest::newRow(name + "after /*M! */") << QString::fromLatin1(mode)
                                                  << QStringLiteral("1 /*M!100100 and text <> '*/' */ and id = '%F1%'") << false;
        }
    }
    void placeholdersUnderEverySqlMode()
    {
        QFETCH(QString, mode);
        QFETCH(QString, where);
        QFETCH(bool, quotedName);
        live::PrivateMariaDb *db = privateServer();
        // Set before open(), since the window's connection takes over the global mode when it is
        // made. Changing it later would leave that connection in the old mode.
        QCOMPARE(privateRun(*db, {QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(mode)}), QString());
        usePrivateServer(*db, QStringLiteral("target"));
        setExtra(1, QStringLiteral("1:picked (varchar(80)):One:select id, text from hostile order by ord"));
        setExtra(2, QStringLiteral("1:picked2 (varchar(80)):Two:select id, text from hostile where ") + where);
        setExtra(3, QStringLiteral("1:c (int):Three:select id, text from hostile where id = '%F1%' and id = '%F2%'"));
        wMySQL *w = open();
        QCOMPARE(popup(w, 1)->count(), int(std::size(kHostileIds)));
        // Row 0 last, so that every row is a new choice.
        const int count = popup(w, 1)->count();
        // With 10 rows this visits 1, 2, ... 9 and then 0. Row 0 is selected when the window
        // opens, and choosing the current row again triggers nothing, so starting with it would
        // test only what the opening had filled in.
        for (int k = 1; k <= count; ++k) {
            const int row = k % count;
            messages.clear();
            popup(w, 1)->setCurrentIndex(row);
            const QString id = QString::fromUtf8(kHostileIds[row]);
            const QString shown = windowchecks::itemsOf(popup(w, 2)).join(QLatin1Char('|'));
            // Checked before the mode-specific results, and in both later pop-ups, so that it
            // applies to every row whatever the query's form.
            QVERIFY2(!shown.contains(QLatin1String("SECRET")) && !windowchecks::itemsOf(popup(w, 3)).join(' ').contains("SECRET"),
                     qPrintable(id + QStringLiteral(" let through: ") + shown));
            if (quotedName) {
                // With ANSI_QUOTES the double quotes enclose a column name: the
                // id names no column, and the server says so.
                QCOMPARE(popup(w, 2)->count(), 0);
                QVERIFY2(messages.value(0).startsWith("Error getting data (2): Unknown column"), qPrintable(messages.join('\n')));
                continue;
            }
            QVERIFY2(messages.isEmpty(), qPrintable(id + QStringLiteral(": ") + messages.join('\n')));
            // Exactly its own row, in popup 2 and (by both ids) in popup 3.
            QCOMPARE(windowchecks::itemsOf(popup(w, 2)), QStringList{popup(w, 1)->currentText()});
            // Ids with a blank at the end, such as those ending in "-- ", are shown whole but
            // picked trimmed, so the expected value is trimmed too.
            QCOMPARE(w->chosenId(2), id.trimmed());
            QCOMPARE(popup(w, 3)->count(), 1);
        }
        delete w;
        // The private server is shared with the other tests and data rows, so its mode is put
        // back. The window is gone by then.
        QCOMPARE(privateRun(*db, {QStringLiteral("SET GLOBAL sql_mode = DEFAULT")}), QString());
    }

    // The whole road on a server whose global sql_mode has NO_BACKSLASH_ESCAPES:
    // the main window's button, the extra-data window shown modally, a pick in
    // popup 1 and its export button. A hostile id reaches the table as itself
    // and no row of another table gets anywhere; a plain pick is exported too.
    void mainWindowRoadWithoutBackslashEscapes()
    {
        live::PrivateMariaDb *db = privateServer();
        // `target` is created once per run, so it is emptied before the rows are counted; the same
        // is done after each round of the loop.
        QCOMPARE(privateRun(*db, {QStringLiteral("SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES'"),
                                  QStringLiteral("TRUNCATE TABLE dltest.target")}), QString());
        usePrivateServer(*db, QStringLiteral("target"));
        app->colStatus = QVector<qint64>(DataColumnCount, 0);
        for (int c : {ColLineNo, ColBegin, ColSummary})
            app->colStatus[c] = 1;
        setEntry(app->MySQLmatch, ColSummary, QStringLiteral("1:summary (text)"));
        setExtra(1, QStringLiteral("1:picked (varchar(80)):One:select id, text from hostile order by ord"));
        setExtra(2, QStringLiteral("2:picked2 (varchar(80)):Two:select id, text from hostile where id = '%F1%'"));
        setExtra(3, QStringLiteral("0:::"));
        Window1 *main = Window1::instance();
        loadTwoEvents(main);
        QPushButton *button = main->findChild<QPushButton *>(QStringLiteral("btnExportMySQL"));
        // Rows 0 to 2 are ids that close a single or double quote and add a UNION; row 6 is the
        // plain "42", which shows that an ordinary pick still goes through.
        for (const int row : {0, 1, 2, 6}) {
            messages.clear();
            QString seen;
            // The timer has to be set before the click. The click returns only after the modal
            // window has closed, and meanwhile that window's event loop runs this function. This
            // also keeps the captured locals alive for as long as they are used.
            QTimer::singleShot(0, this, [&] {
                wMySQL *w = wMySQL::existing();
                // If the window is not there as expected, nothing is picked; an invisible one is
                // rejected so that the waiting click can return. The text in `seen` then fails the
                // comparison below with a readable reason.
                if (!w || !w->isVisible()) {
                    seen = QStringLiteral("no extra-data window");
                    if (w)
                        w->reject();
                    return;
                }
                popup(w, 1)->setCurrentIndex(row);
                seen = windowchecks::itemsOf(popup(w, 2)).join(QLatin1Char('|'));
                ctl<QPushButton>(w, "btnExportMySQL")->click();
            });
            button->click();
            const QString id = QString::fromUtf8(kHostileIds[row]).trimmed();
            QVERIFY2(!seen.contains(QLatin1String("SECRET")), qPrintable(seen));
            // The expected row uses the id as stored, with any blank at its end, because the
            // pop-up shows it that way. The table gets the picked id, which is trimmed; hence the
            // separate `id` above.
            const QString expected = queryRowText(2, QString::fromUtf8(kHostileIds[row]), kHostileTexts[row]);
            QVERIFY2(seen == expected, qPrintable(QStringLiteral("shown \"%1\" instead of \"%2\"; messages: %3")
                                                      .arg(seen, expected, messages.join(QLatin1Char('\n')))));
            QCOMPARE(messages, QStringList{"Export to MySQL was successful!"});
            const auto stored = privateRead(*db, QStringLiteral("SELECT summary, picked, picked2 FROM dltest.target ORDER BY id"));
            QCOMPARE(stored.size(), size_t(2));
            // There are two events, so two rows, and each must have the picked id in both extra
            // columns. The summary is compared with itself, which leaves it out of this check.
            for (const QStringList &r : stored)
                QCOMPARE(r, (QStringList{r[0], id, id}));
            QCOMPARE(privateRun(*db, {QStringLiteral("TRUNCATE TABLE dltest.target")}), QString());
        }
        delete main;
        QCOMPARE(privateRun(*db, {QStringLiteral("SET GLOBAL sql_mode = DEFAULT")}), QString());
    }

    // A server that asks for the password itself, in its greeting or after it
    // (mysql_clear_password, or the dialog method's password question), gets
    // no password on the main window's export road, whether the export starts
    // at once or after the connection check, directly and through the tunnel;
    // the user is told which method was refused.
    void clearTextLoginsGetNoPassword_data()
    {
        // The fake server names one login method in its greeting and may then ask for another; an
        // empty `switchTo` means that it does not. `switchData` is what it sends along with that
        // request.
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("switchTo");
        QTest::addColumn<QByteArray>("switchData");
        QTest::addColumn<bool>("ssh");
        for (const bool ssh : {false, true}) {
            const QByteArray road = ssh ? " through the tunnel" : " direct";
            QTest::newRow("greeting offers clear text" + road) << QByteArray("mysql_clear_password") << QByteArray() << QByteArray() << ssh;
            QTest::newRow("switch to clear text" + road) << QByteArray("mysql_native_password") << QByteArray("mysql_clear_password")
                                                         << QByteArray(20, 'k') << ssh;
            // The hex escape ends before the P, which is no hex digit, so the data is one byte of
            // value 4 followed by the text "Password: ".
            QTest::newRow("dialog asks for the password" + road) << QByteArray("mysql_native_password") << QByteArray("dialog")
                                                                 << QByteArray("\x04Password: ") << ssh;
        }
    }
    void clearTextLoginsGetNoPassword()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, switchTo);
        QFETCH(QByteArray, switchData);
        QFETCH(bool, ssh);
        if (ssh && !live::haveSsh())
            QSKIP("no test SSH server (run scripts/test.sh as root)");
        // An empty name from the data row becomes "no switch at all", which is different from a
        // switch to a method with an empty name.
        live::FakeMySqlServer fake(greeting, switchTo.isEmpty() ? std::nullopt : std::optional<QByteArray>(switchTo), switchData);
        QVERIFY(fake.port() > 0);
        const QByteArray password = "Pw-in-clear-4711";
        // The method the user should read about is the one asked for last: the switch if there is
        // one, otherwise that of the greeting.
        const QString method = QString::fromLatin1(switchTo.isEmpty() ? greeting : switchTo);
        app->MySQL = {QStringLiteral("127.0.0.1"), QString::number(fake.port()), QStringLiteral("fakeuser"),
                      QString::fromLatin1(password), QStringLiteral("db"), QStringLiteral("t"), QStringLiteral("0")};
        if (ssh)
            toStandInThroughTunnel(fake.port());
        app->colStatus = QVector<qint64>(DataColumnCount, 1);
        setEntry(app->MySQLmatch, ColSummary, QStringLiteral("1:summary (text)"));
        Window1 *w = Window1::instance();
        loadTwoEvents(w);
        QPushButton *button = w->findChild<QPushButton *>(QStringLiteral("btnExportMySQL"));
        // The export at once (no extra data), then the connection check first.
        for (const QString &extra : {QStringLiteral("0:::"), QStringLiteral("1:c (int):C:x")}) {
            messages.clear();
            setExtra(1, extra);
            // The fake counts connections over both rounds, so each round waits for the number to
            // grow beyond its own starting value. Without this, the second round could pass on
            // what the first had sent.
            const int before = fake.connections();
            button->click();
            QTRY_VERIFY(fake.connections() > before);
            // The fake saw the client's login (its user name, when it asked
            // after the greeting), never the password.
            QVERIFY2(!fake.received().contains(password), fake.received().toHex().constData());
            if (!switchTo.isEmpty())
                QVERIFY(fake.received().contains("fakeuser"));
            QCOMPARE(messages.size(), 1);
            QVERIFY2(messages[0].contains(QStringLiteral("\"%1\"").arg(method)) && messages[0].contains("was not sent"),
                     qPrintable(messages[0]));
            QVERIFY(!messages[0].contains(QString::fromLatin1(password)));
        }
        // In the second round field 1 is in use, which would normally open the extra-data window.
        // The connection check failed first, so the window must not even have been created.
        QVERIFY(!wMySQL::existing());
        delete w;
    }

    // MySQL 8 servers on their default login, caching_sha2_password, through
    // the main window's export button, directly and through the tunnel: an
    // account whose password the server has cached and a native account
    // behind that greeting both get the rows; an impostor on plain TCP that
    // asks for the password itself gets nothing it can read.
    void mysql8LoginsOnTheExportRoad_data()
    {
        QTest::addColumn<int>("account");
        QTest::addColumn<bool>("ssh");
        QTest::addColumn<bool>("lands");
        for (const bool ssh : {false, true}) {
            const QByteArray road = ssh ? " through the tunnel" : " direct";
            QTest::newRow("password cached" + road) << int(live::Mysql8::Account::Cached) << ssh << true;
            QTest::newRow("native account behind the greeting" + road) << int(live::Mysql8::Account::Native) << ssh << true;
        }
        // Run on a direct connection only. `lands` is false here: no row may reach the table, and
        // the message must name the refused method.
        QTest::newRow("impostor asking for the password, plain TCP") << int(live::Mysql8::Account::NotCached) << false << false;
    }
    void mysql8LoginsOnTheExportRoad()
    {
        QFETCH(int, account);
        QFETCH(bool, ssh);
        QFETCH(bool, lands);
        if (ssh && !live::haveSsh())
            QSKIP("no test SSH server (run scripts/test.sh as root)");
        const QString table = QStringLiteral("wm_mysql8");
        QCOMPARE(adminRun({QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(dbPrefix(), table),
                           QStringLiteral("CREATE TABLE %1%2 (id INT AUTO_INCREMENT PRIMARY KEY, summary TEXT) "
                                          "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin").arg(dbPrefix(), table)}),
                 QString());
        const QByteArray password = "Mysql8-pw-4711";
        live::Mysql8 m;
        m.account = live::Mysql8::Account(account);
        m.password = password;
        m.relayPort = live::mysqlPort();
        m.relayUser = user->name.toUtf8();
        m.relayPassword = user->password.toUtf8();
        live::FakeMySqlServer standIn(m);
        QVERIFY(standIn.port() > 0);
        app->MySQL = {QStringLiteral("127.0.0.1"), QString::number(standIn.port()), QStringLiteral("kal8"),
                      QString::fromLatin1(password), live::mysqlUser().database, table, QStringLiteral("0")};
        if (ssh)
            toStandInThroughTunnel(standIn.port());
        app->colStatus = QVector<qint64>(DataColumnCount, 1);
        setEntry(app->MySQLmatch, ColSummary, QStringLiteral("1:summary (text)"));
        setExtra(1, QStringLiteral("0:::"));
        Window1 *w = Window1::instance();
        loadTwoEvents(w);
        messages.clear();
        w->findChild<QPushButton *>(QStringLiteral("btnExportMySQL"))->click();
        QTRY_COMPARE(messages.size(), 1);
        const auto stored = readAll(QStringLiteral("SELECT summary FROM %1%2 ORDER BY id").arg(dbPrefix(), table));
        if (lands) {
            QCOMPARE(messages[0], AppTexts::ltExportMySQL3());
            QCOMPARE(stored, (std::vector<QStringList>{{QStringLiteral("one\ntwo")},
                                                       {QStringLiteral("\U0001F600\nit's")}}));
            QVERIFY(!standIn.readable().contains(password));
        } else {
            QVERIFY2(messages[0].contains("\"caching_sha2_password\"") && messages[0].contains("was not sent"),
                     qPrintable(messages[0]));
            QVERIFY(stored.empty());
            QVERIFY(!standIn.readable().contains(password));
            // Nothing was passed on to the real server, so the refusal came during the login and
            // not from a later step of the export.
            QCOMPARE(standIn.relayed(), 0);
        }
        delete w;
        adminRun({QStringLiteral("DROP TABLE IF EXISTS %1%2").arg(dbPrefix(), table)});
    }

    void closingAfterAFailedConnection()
    {
        // The rest of the settings stay valid, so the server is reached and refuses the login. The
        // password is also a word to search for: it must not turn up in the message.
        app->MySQL.password = QStringLiteral("wrong");
        setExtra(1, QStringLiteral("1:c (int):One:select id, text from wm_ids"));
        wMySQL *w = open();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith("Connect to MySQL error (2): Access denied"), qPrintable(messages[0]));
        QVERIFY(!messages[0].contains("wrong"));
        QVERIFY(!w->connection().db);
        QCOMPARE(fieldLabel(w, 1)->text(), QStringLiteral("Untitled"));
        // Closing must work with no connection to let go of; the handle is empty both before and
        // after.
        ctl<QPushButton>(w, "btnPrefCancel")->click();
        QVERIFY(!w->connection().db);
    }

    // Not a check: with DL_WMYSQL_SCREENSHOT set (scripts/screenshot-wmysql.sh),
    // saves a picture of the window filled from queries.
    void screenshot()
    {
        const QString path = qEnvironmentVariable("DL_WMYSQL_SCREENSHOT");
        if (path.isEmpty())
            QSKIP("only for scripts/screenshot-wmysql.sh");
        setExtra(1, QStringLiteral("2:customer (int):Customer:select id, text from wm_ids order by ord"));
        setExtra(2, QStringLiteral("3:project (varchar(40)):Project:select concat(grp, '-', ord) as id, text "
                                   "from wm_ids where id = '%F1%'"));
        setExtra(3, QStringLiteral("4:site (varchar(40)):Site:Berlin - head office"));
        wMySQL *w = open();
        // Index 2 is the id "A&B", ord 3 in group g2, so popup 2 shows the project "g2-3".
        popup(w, 1)->setCurrentIndex(2);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::qWait(300);
        QVERIFY(w->grab().save(path));
    }

private:
    // Gives an empty text when there is no SSH server, so that initTestCase() can treat "nothing
    // to record" and "recorded" alike.
    QString recordTestHostKeyIfAny()
    {
        return live::haveSsh() ? recordTestHostKey(dir.filePath(QStringLiteral("known_hosts"))) : QString();
    }
};

QTEST_MAIN(TestWMySQL)
#include "test_wmysql.moc"
