// TLS and the logins of the MySQL servers people run today, on the export road
// and the connection check, directly and through the SSH tunnel: a real
// MariaDB that accepts TLS connections only, with certificates made for the
// test, and a stand-in MySQL 8 server (caching_sha2_password) that relays the
// session to the real test MariaDB, so that rows land.
#include "ExportLive.h"
#include "tests/common/FakeMySqlServer.h"
#include "tests/common/LiveServers.h"
#include "tests/common/PrivateMariaDb.h"
#include "tests/common/RecordingRelay.h"
#include "tests/common/TestCertificates.h"

#include "core/export/ServerCertificates.h"
#include "core/texts/AppTexts.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exportlive;

// GoogleTest finds PrintTo by looking in the namespace of the argument's type. QString is a global
// class, so this stands outside the unnamed namespace; inside it, a failed comparison would not
// print the text in readable form.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

// The umlaut makes the UTF-8 form differ from Latin-1, and the quote breaks any SQL text that does
// not double it. Both therefore go through the logins and the account setup.
const QString kPassword = q("T1s-p\u00e4ss'word");
// Texts no one could guess, to look for on the wire.
const QString kRowText = q("Geheimes Treffen \u00fcber Q3 \U0001F512 zzq-row-marker");
// Quotes and a backslash test the escaping on the way into the table. The plain ASCII marker at
// the end is the same as in the first text, so one byte search finds either row.
const QString kRowText2 = q("zweite Zeile 'quoted' \\ back zzq-row-marker");

// The computer's certificate authorities, for this program: the test's own
// authority, named as OpenSSL lets anyone name them, or none at all.
struct TrustedAuthority {
    // The environment belongs to the whole process, so the setting is tied to a scope: the
    // destructor takes it away again, and the next case starts without the test's authority.
    explicit TrustedAuthority(const QString &file) { qputenv("SSL_CERT_FILE", file.toLocal8Bit()); }
    ~TrustedAuthority() { qunsetenv("SSL_CERT_FILE"); }
};

ListRows twoRows()
{
    ListRows rows;
    rows.add()[ColSummary] = kRowText;
    rows.add()[ColSummary] = kRowText2;
    return rows;
}

// A direct connection by default: the last MySQL field, useSsh, is "0" and the SSH settings are
// empty. viaTunnel() turns such a state into a tunnelled one afterwards.
AppState stateOn(const QString &server, int port, const QString &user, const QString &password, const QString &database,
                 const QString &table)
{
    AppState s;
    s.MySQL = {server, QString::number(port), user, password, database, table, q("0")};
    s.SSH = {};
    s.colStatus = QVector<qint64>(DataColumnCount, 1);
    s.MySQLmatch = SettingsFile::columnMapping({});
    // The number before the colon is the column's place in the list the connection check returns,
    // counted from 1. The id column is not in that list, so summary is 1.
    setEntry(s.MySQLmatch, ColSummary, q("1:summary (text)"));
    setEntry(s.MySQLmatch, 11, q("0:s:Hrs"));
    // Entries 15 to 17 are the extra-data ones. With 0 and empty parts they map to no column,
    // which leaves summary as the one column the export fills.
    for (int e = 15; e <= 17; ++e)
        setEntry(s.MySQLmatch, e, q("0:::"));
    return s;
}

// Through the test SSH server that forwards to any port of its loopback.
void viaTunnel(AppState &s, int mysqlPort)
{
    s.SSH = live::sshSettings();
    s.SSH.port = live::env("DL_TEST_SSH_ANY_PORT_PORT");
    s.MySQL.server = q("127.0.0.1");
    s.MySQL.port = QString::number(mysqlPort);
    s.MySQL.useSsh = q("1");
}

QString run(const AppState &state, ServerChecks &checks, const ListRows &rows)
{
    // Takes the column picks from the same mapping the state carries, so a test that changes the
    // mapping needs no second change here. The returned text is the message that the tests
    // compare.
    return exportToMySql(state, checks, rows.view(), savedPicks(state.MySQLmatch), {}, {}, nullptr);
}

// ---------------------------------------------------------------------------
// A real MariaDB that requires TLS.

class TlsOnlyMariaDb : public ::testing::TestWithParam<std::tuple<const char *, bool>> {
protected:
    // Stops at the first step that fails and keeps what exists so far; SetUp() then reports it.
    // When the certificates fail, server stays null, so nothing may use it before certs->ok() has
    // been checked.
    static void SetUpTestSuite()
    {
        if (!live::haveMySql())
            return;
        certs = new live::TestCertificates;
        if (!certs->ok())
            return;
        server = new live::PrivateMariaDb({q("--ssl-cert=") + certs->certificate("signed"),
                                          q("--ssl-key=") + certs->key("signed"), q("--require-secure-transport=ON")});
        if (!server->error().isEmpty())
            return;
        // Both %1 places take the one argument. Doubling the quote keeps the password inside its
        // SQL string: päss'word is sent as päss''word. The two accounts share the password and
        // differ in the login method.
        setupError = server->runAsRoot(
            q("INSTALL SONAME 'auth_ed25519';\n"
              "CREATE USER 'kal'@'127.0.0.1' IDENTIFIED BY '%1';\n"
              "CREATE USER 'edna'@'127.0.0.1' IDENTIFIED VIA ed25519 USING PASSWORD('%1');\n"
              "GRANT ALL ON dltest.* TO 'kal'@'127.0.0.1';\n"
              "GRANT ALL ON dltest.* TO 'edna'@'127.0.0.1';\n"
              "CREATE TABLE dltest.tls_rows (id INT AUTO_INCREMENT PRIMARY KEY, summary TEXT) "
              "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;\n")
                .arg(QString(kPassword).replace(q("'"), q("''"))));
    }
    // The server goes first because it was started with files from certs. Setting the pointers to
    // null leaves no dangling address in the static members.
    static void TearDownTestSuite()
    {
        delete server;
        delete certs;
        server = nullptr;
        certs = nullptr;
    }
    void SetUp() override
    {
        if (std::get<1>(GetParam())) {
            DL_REQUIRE_SSH();
        } else {
            DL_REQUIRE_MYSQL();
        }
        // The order matters: certs->ok() is asserted before server is touched, and the server's
        // start before setupError, which stays empty when the setup SQL was not reached.
        ASSERT_TRUE(certs->ok()) << qPrintable(certs->error());
        ASSERT_EQ(server->error(), QString());
        ASSERT_EQ(setupError, QString());
        // The table is shared by the four parameter sets of the suite. Without this, the rows of
        // an earlier login would still be there and the exact comparison in the test would fail.
        ASSERT_EQ(server->runAsRoot(q("DELETE FROM dltest.tls_rows;\n")), QString());
        ASSERT_TRUE(dir.isValid());
        known = dir.filePath(q("known_hosts"));
        checks = checksWithKnownHosts(known);
    }
    // Reads through the server's admin connection, not through the account or relay under test, so
    // a fault on that road cannot hide in the result. Sorting by id gives the order of insertion.
    std::vector<QStringList> landed()
    {
        MySqlClient db;
        MySqlConnectOptions o = server->admin();
        EXPECT_TRUE(db.connect(o)) << qPrintable(db.errorMessage());
        return readAll(db, q("SELECT summary FROM dltest.tls_rows ORDER BY id"));
    }

    static inline live::TestCertificates *certs = nullptr;
    static inline live::PrivateMariaDb *server = nullptr;
    static inline QString setupError;
    QTemporaryDir dir;
    QString known;
    std::unique_ptr<ServerChecks> checks;
};

// The server takes nothing but TLS: the check, the query test, the extra-data
// window's connection and the export all get through, the rows arrive byte
// for byte, and on a direct connection nothing of them crosses the network
// readable. The native and the ed25519 logins send no password, so no
// certificate needs vouching for (no authority is trusted here).
TEST_P(TlsOnlyMariaDb, EveryRoadGetsThroughAndNoRowCrossesInClear)
{
    const QString user = q(std::get<0>(GetParam()));
    const bool ssh = std::get<1>(GetParam());
    // The relay sits between the program and the server and keeps the bytes that pass. With the
    // tunnel the state is pointed at the server's own port instead, so the relay is left out and
    // its record is not examined.
    live::RecordingRelay wire(server->port());
    ASSERT_GT(wire.port(), 0);
    AppState state = stateOn(q("127.0.0.1"), wire.port(), user, kPassword, q("dltest"), q("tls_rows"));
    if (ssh) {
        viaTunnel(state, server->port());
        // Puts the SSH server's key on file before the first connection, as checks was built on
        // this known_hosts file and nobody is there to answer a question about the key.
        ASSERT_EQ(recordTestHostKey(known, state.SSH.port.toInt()), QString());
    }

    const CheckResult check = checks->chkMySQL(state, true);
    ASSERT_TRUE(check.ok()) << qPrintable(check.text());
    EXPECT_EQ(check.columns, QStringList{q("summary (text)")});
    EXPECT_EQ(checks->testQuery(state, q("select summary from tls_rows")), AppTexts::ltPanelTab4Msg2());
    HeldConnection held;
    ASSERT_EQ(openExtraDataConnection(state, *checks, held), QString());
    // Getting a connection does not by itself show how it was made, so the client is asked as
    // well. The connection is closed before the export opens its own.
    EXPECT_TRUE(held.db->usesTls());
    closeExtraDataConnection(held);

    EXPECT_EQ(run(state, *checks, twoRows()), AppTexts::ltExportMySQL3());
    const std::vector<QStringList> expected = {{kRowText}, {kRowText2}};
    EXPECT_EQ(landed(), expected);
    if (!ssh) {
        const QByteArray seen = wire.wire();
        // Guards the three searches below: an empty record would pass them all. More than 1000
        // bytes shows that the sessions did run through the relay.
        EXPECT_GT(seen.size(), 1000);
        EXPECT_FALSE(seen.contains("zzq-row-marker"));
        EXPECT_FALSE(seen.contains("INSERT"));
        EXPECT_FALSE(seen.contains(kPassword.toUtf8()));
    }
}

// Two accounts times two roads give four tests: native_direct, native_tunnel, ed25519_direct and
// ed25519_tunnel.
INSTANTIATE_TEST_SUITE_P(Logins, TlsOnlyMariaDb,
                         ::testing::Combine(::testing::Values("kal", "edna"), ::testing::Values(false, true)),
                         [](const auto &param) {
                             // Compares as std::string, since == on two char pointers would
                             // compare addresses and not the letters.
                             return std::string(std::get<0>(param.param) == std::string("kal") ? "native" : "ed25519")
                                 + (std::get<1>(param.param) ? "_tunnel" : "_direct");
                         });

// ---------------------------------------------------------------------------
// A MySQL 8 server: caching_sha2_password in its greeting, and the methods it
// may switch to.

struct Mysql8Case {
    // Becomes the test's name and part of its table's name, so it must be unique and keep to
    // letters, digits and underscores.
    const char *name;
    live::Mysql8::Account account;
    /// The certificate it shows ("" for no TLS).
    const char *certificate;
    bool ssh;
    /// The test's authority is trusted as the computer's own.
    bool authorityTrusted;
    /// The certificate accepted for the server before ("" for none).
    const char *accepted;
    /// The password may be read by the server (over TLS, or RSA through the tunnel).
    bool lands;
    /// What the refusal says.
    const char *says;
};

// A row where lands is true has an empty says, and a refused one has the words to look for. Take
// full_auth_changed_certificate_direct: the server shows "other" while "self" was accepted
// earlier, so the login is refused with CHANGED. The trusted authority in the two plain_direct
// refusals shows that trust does not help where there is no TLS to check.
const Mysql8Case kMysql8Cases[] = {
    {"fast_path_plain_direct", live::Mysql8::Account::Cached, "", false, false, "", true, ""},
    {"fast_path_plain_tunnel", live::Mysql8::Account::Cached, "", true, false, "", true, ""},
    {"fast_path_self_signed_direct", live::Mysql8::Account::Cached, "self", false, false, "", true, ""},
    {"native_behind_greeting_direct", live::Mysql8::Account::Native, "", false, false, "", true, ""},
    {"native_behind_greeting_tunnel", live::Mysql8::Account::Native, "self", true, false, "", true, ""},
    {"full_auth_vouched_tls_direct", live::Mysql8::Account::NotCached, "signed", false, true, "", true, ""},
    {"full_auth_accepted_tls_direct", live::Mysql8::Account::NotCached, "self", false, false, "self", true, ""},
    {"full_auth_rsa_tunnel", live::Mysql8::Account::NotCached, "", true, false, "", true, ""},
    {"full_auth_tls_tunnel", live::Mysql8::Account::NotCached, "self", true, false, "", true, ""},
    {"full_auth_plain_direct", live::Mysql8::Account::NotCached, "", false, true, "", false, "offers no TLS"},
    {"full_auth_unvouched_tls_direct", live::Mysql8::Account::NotCached, "self", false, false, "", false,
     "not vouched for"},
    {"full_auth_untrusted_authority_direct", live::Mysql8::Account::NotCached, "signed", false, false, "", false,
     "not vouched for"},
    {"full_auth_changed_certificate_direct", live::Mysql8::Account::NotCached, "other", false, false, "self", false,
     "CHANGED"},
    {"fast_path_changed_certificate_direct", live::Mysql8::Account::Cached, "other", false, false, "self", false,
     "CHANGED"},
    {"sha256_vouched_tls_direct", live::Mysql8::Account::Sha256, "signed", false, true, "", true, ""},
    {"sha256_rsa_tunnel", live::Mysql8::Account::Sha256, "", true, false, "", true, ""},
    {"sha256_plain_direct", live::Mysql8::Account::Sha256, "", false, true, "", false, "offers no TLS"},
    {"sha256_unvouched_tls_direct", live::Mysql8::Account::Sha256, "self", false, false, "", false, "not vouched for"},
    {"clear_text_accepted_tls_direct", live::Mysql8::Account::ClearText, "self", false, false, "self", true, ""},
    {"clear_text_tls_tunnel", live::Mysql8::Account::ClearText, "self", true, false, "", true, ""},
    {"clear_text_plain_tunnel", live::Mysql8::Account::ClearText, "", true, false, "", false, "Have the server offer TLS"},
    {"clear_text_unvouched_tls_direct", live::Mysql8::Account::ClearText, "self", false, false, "", false,
     "not vouched for"},
};

class Mysql8StandIn : public ::testing::TestWithParam<Mysql8Case> {
protected:
    static void SetUpTestSuite() { certs = new live::TestCertificates; }
    static void TearDownTestSuite()
    {
        delete certs;
        certs = nullptr;
    }
    void SetUp() override
    {
        if (GetParam().ssh) {
            DL_REQUIRE_SSH();
        } else {
            DL_REQUIRE_MYSQL();
        }
        ASSERT_TRUE(certs->ok()) << qPrintable(certs->error());
        ASSERT_TRUE(dir.isValid());
        known = dir.filePath(q("known_hosts"));
        checks = checksWithKnownHosts(known);
        // The prefix of 7 characters and at most 40 from the case name make 47, below MySQL's
        // limit of 64 for a table name. A table for each case keeps their rows apart.
        table = q("mysql8_") + q(GetParam().name).left(40);
        // Drops first, because a run that was broken off may have left the table behind, with rows
        // that would be counted as this run's.
        ASSERT_EQ(adminRun({q("DROP TABLE IF EXISTS %1%2").arg(dbPrefix(), table),
                            q("CREATE TABLE %1%2 (id INT AUTO_INCREMENT PRIMARY KEY, summary TEXT) "
                              "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin")
                                .arg(dbPrefix(), table)}),
                  QString());
    }
    // GoogleTest calls this after a failed test body too, so a failing case does not leave its
    // table on the shared server.
    void TearDown() override { adminRun({q("DROP TABLE IF EXISTS %1%2").arg(dbPrefix(), table)}); }

    static inline live::TestCertificates *certs = nullptr;
    QTemporaryDir dir;
    QString known;
    QString table;
    std::unique_ptr<ServerChecks> checks;
};

// Each case on the connection check and then the export: the rows land when
// the login may go ahead; otherwise nothing the stand-in can read holds the
// password, the message says why and what would work, and no row arrives.
TEST_P(Mysql8StandIn, LoginsOfTheDefaultMethod)
{
    const Mysql8Case &c = GetParam();
    live::Mysql8 m;
    m.account = c.account;
    m.password = kPassword.toUtf8();
    if (*c.certificate) {
        m.certificate = certs->certificate(c.certificate);
        m.key = certs->key(c.certificate);
    }
    const MySqlConnectOptions real = live::mysqlUser();
    m.relayPort = real.port;
    m.relayUser = real.user.toUtf8();
    m.relayPassword = real.password.toUtf8();
    live::FakeMySqlServer standIn(m);
    ASSERT_GT(standIn.port(), 0);

    AppState state = stateOn(q("127.0.0.1"), standIn.port(), q("kal8"), kPassword, real.database, table);
    if (c.ssh) {
        viaTunnel(state, standIn.port());
        ASSERT_EQ(recordTestHostKey(known, state.SSH.port.toInt()), QString());
    }
    const QString certificates = ServerCertificates::fileBeside(known);
    if (*c.accepted) {
        QFile pem(certs->certificate(c.accepted));
        ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
        const QByteArray body = pem.readAll();
        // Takes the Base64 text between the PEM header and footer. The first "-----\n" ends the
        // header line and is 6 characters long, so the body starts 6 after it, and the same 6 come
        // off the length. Line breaks inside are skipped by the decoder, which leaves the DER form
        // that accept() is given.
        const QByteArray der = QByteArray::fromBase64(
            body.mid(body.indexOf("-----\n") + 6, body.indexOf("-----END") - body.indexOf("-----\n") - 6));
        ASSERT_TRUE(ServerCertificates(certificates).accept(q("127.0.0.1"), standIn.port(), der));
    }
    // Lives to the end of the test, so the authority is trusted for the check and for the export
    // alike. An empty optional leaves the environment untouched.
    std::optional<TrustedAuthority> trusted;
    if (c.authorityTrusted)
        trusted.emplace(certs->authority());

    const CheckResult check = checks->chkMySQL(state, true);
    const QString exported = run(state, *checks, twoRows());
    const std::vector<QStringList> rows =
        readAll(q("SELECT summary FROM %1%2 ORDER BY id").arg(dbPrefix(), table));
    if (c.lands) {
        EXPECT_TRUE(check.ok()) << qPrintable(check.text()) << " / " << standIn.lastRefusal().constData();
        EXPECT_EQ(exported, AppTexts::ltExportMySQL3()) << standIn.lastRefusal().constData();
        const std::vector<QStringList> expected = {{kRowText}, {kRowText2}};
        EXPECT_EQ(rows, expected);
        // One session for the check and one for the export.
        EXPECT_EQ(standIn.relayed(), 2);
        // These two methods prove the password with a scramble, so it must not be readable even to
        // the server. With the other methods a successful login hands the server the password, and
        // this test would be wrong.
        if (c.account == live::Mysql8::Account::Cached || c.account == live::Mysql8::Account::Native) {
            EXPECT_FALSE(standIn.readable().contains(kPassword.toUtf8()));
        }
        // received() is compared here, not readable(): under TLS the row text must not appear in
        // what arrived on the connection.
        if (*c.certificate) {
            EXPECT_FALSE(standIn.received().contains("zzq-row-marker"));
        }
        return;
    }
    EXPECT_FALSE(check.ok());
    EXPECT_TRUE(rows.empty());
    // A scramble may have logged in; the password itself went nowhere.
    if (c.account != live::Mysql8::Account::Cached && c.account != live::Mysql8::Account::Native) {
        EXPECT_EQ(standIn.relayed(), 0);
    }
    EXPECT_FALSE(standIn.readable().contains(kPassword.toUtf8()));
    // The check and the export must each explain the refusal by themselves, name the server and
    // keep the password out of the text.
    for (const QString &message : {check.text(), exported}) {
        EXPECT_TRUE(message.contains(q(c.says))) << qPrintable(message);
        EXPECT_TRUE(message.contains(q("127.0.0.1"))) << qPrintable(message);
        EXPECT_FALSE(message.contains(kPassword)) << qPrintable(message);
    }
    if (q(c.says) == q("CHANGED")) {
        EXPECT_TRUE(check.text().contains(QDir::toNativeSeparators(certificates))) << qPrintable(check.text());
        EXPECT_TRUE(check.text().contains(q("delete line 1"))) << qPrintable(check.text());
        EXPECT_TRUE(check.text().contains(certs->fingerprint(c.certificate))) << qPrintable(check.text());
    } else {
        // What would work.
        EXPECT_TRUE(check.text().contains(q(c.ssh ? "offer TLS" : "SSH tunnel"))) << qPrintable(check.text());
        // The message must name the method the server asked for. Accounts other than the two named
        // here fall to the default method from the greeting.
        const char *method = c.account == live::Mysql8::Account::Sha256      ? "\"sha256_password\""
                             : c.account == live::Mysql8::Account::ClearText ? "\"mysql_clear_password\""
                                                                             : "\"caching_sha2_password\"";
        EXPECT_TRUE(check.text().contains(q(method))) << qPrintable(check.text());
    }
}

// Takes the test names from the table, so a single case can be picked with a filter instead of by
// its index.
INSTANTIATE_TEST_SUITE_P(Cases, Mysql8StandIn, ::testing::ValuesIn(kMysql8Cases),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
