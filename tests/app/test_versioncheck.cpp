// The start-up version check against a local HTTPS server on 127.0.0.1 whose
// throwaway certificate only this test trusts.
#include "gui/App.h"
#include "core/texts/AppTexts.h"
#include "tests/common/MessageReader.h"

#include <QDialog>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QDesktopServices>
#include <QtTest>

namespace {

// A server needs both halves to prove who it is, while the App under test is handed only the
// certificate to trust.
struct Cert {
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate made by openssl for this run.
Cert makeCertificate(const QTemporaryDir &dir, const QString &name, const QString &altName)
{
    // The name serves as file name and as subject, so each certificate in one folder needs a name
    // of its own or it overwrites an earlier pair.
    const QString key = dir.filePath(name + QStringLiteral(".key"));
    const QString crt = dir.filePath(name + QStringLiteral(".crt"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + altName,
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), crt});
    // waitForFinished also returns false when openssl could not be started, so a machine without
    // it aborts the whole run here.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        qFatal("openssl failed: %s", openssl.readAllStandardError().constData());
    QFile k(key), c(crt);
    k.open(QIODevice::ReadOnly);
    c.open(QIODevice::ReadOnly);
    // The algorithm given must match the "ec" key requested above; QSslKey comes out null when
    // told the wrong one.
    return {QSslCertificate(c.readAll(), QSsl::Pem), QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem)};
}

// Answers every request with one fixed reply, or never answers at all.
class HttpsServer : public QObject {
public:
    // With answer false the server still completes the handshake and records the request line,
    // then leaves the client waiting.
    HttpsServer(const Cert &cert, QByteArray body, bool answer = true) : body_(std::move(body)), answer_(answer)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(cert.certificate);
        conf.setPrivateKey(cert.key);
        // The server asks the client for no certificate; only the client's check of the server is
        // under test.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(conf);
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // One signal can stand for several queued connections, so the queue is drained until
            // it gives null. QSslServer queues a connection only after its TLS handshake, so a
            // client that rejects the certificate never gets as far as onData.
            while (QTcpSocket *s = server_.nextPendingConnection())
                connect(s, &QIODevice::readyRead, this, [this, s] { onData(s); });
        });
        // No port is named, so the system picks a free one, which port() then reports.
        QVERIFY(server_.listen(QHostAddress::LocalHost));
    }
    quint16 port() const { return server_.serverPort(); }
    // Stays empty until a complete header block has arrived over TLS, which lets a test tell a
    // refused connection from an unanswered request.
    QByteArray requestLine;

private:
    void onData(QTcpSocket *s)
    {
        // The request can arrive in pieces, so they are collected until the blank line that ends
        // the headers. The buffer is not cleared, so requestLine keeps the first request's line.
        buffer_ += s->readAll();
        if (!buffer_.contains("\r\n\r\n"))
            return;
        requestLine = buffer_.left(buffer_.indexOf("\r\n"));
        if (!answer_)
            return;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/javascript\r\nContent-Length: "
                 + QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
        // Closes only after the bytes just written have gone out.
        s->disconnectFromHost();
    }

    QSslServer server_;
    QByteArray body_;
    QByteArray buffer_;
    bool answer_;
};

QUrl versionUrl(quint16 port, const QString &host = QStringLiteral("127.0.0.1"), const QString &scheme = QStringLiteral("https"))
{
    // The two-argument arg() fills %1 and %2 in one pass, leaving %3 for the port.
    return QUrl(QStringLiteral("%1://%2:%3/products/datelenspro/files/dlvp-version.js").arg(scheme, host).arg(port));
}

// The question as its window shows it: a note on a line of its own.
QString asked(const QString &version, const QString &note = QString())
{
    QString q = AppTexts::ltNewVersion();
    q.replace(QStringLiteral("%v"), version);
    if (!note.isEmpty())
        q += u'\n' + note;
    return q;
}

} // namespace

// The usual path through a test is to start a local server, pass its address to runCheck and
// compare the Outcome. Tests that need to act while the check is still running build their own App
// instead.
class TestVersionCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The App is told to trust the first and the third. The third therefore fails on its host name
    // alone, and the second on trust alone.
    Cert trusted, untrusted, otherHost;

    // Filled by browserOpens and emptied at the start of each runCheck, so one check's pages don't
    // count for the next.
    QList<QUrl> opened;

    struct Outcome {
        QStringList questions;
        QList<QUrl> opened;
        bool finished = false;
        qint64 elapsedMs = 0;
    };

    // The answer is what the reader gives to a message: 0 cancels, 1 accepts.
    Outcome runCheck(const QUrl &url, int answer = 0)
    {
        App app({.versionCheckUrl = url, .versionCheckCaCertificates = {trusted.certificate, otherHost.certificate}});
        // Set by hand because Event_Open isn't called here. The number is the version times ten,
        // so 56 stands for 5.6.
        app.appVersion = 56;
        Outcome out;
        QStringList messages, modes;
        MessageReader reader(messages, &modes);
        reader.answer = answer;
        opened.clear();
        QSignalSpy done(&app, &App::versionCheckFinished);
        QElapsedTimer timer;
        timer.start();
        app.startVersionCheck();
        // wait() counts only signals that arrive after it is called, so the check has to finish
        // from the event loop, not inside startVersionCheck. On a missing signal it gives up after
        // 15 s and finished stays false.
        out.finished = done.wait(15000);
        out.elapsedMs = timer.elapsed();
        // The two lists run in parallel, and only messages of mode "C" count as questions.
        for (qsizetype i = 0; i < messages.size(); ++i)
            if (modes[i] == u"C")
                out.questions << messages[i];
        out.opened = opened;
        return out;
    }

public slots:
    // Where the desktop hands a web address for the browser while a test runs.
    void browserOpens(const QUrl &url) { opened << url; }

private slots:
    void initTestCase()
    {
        // The handler is called by its name as text, so browserOpens must stay a slot with this
        // spelling. Without it an accepted question would open a real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "browserOpens");
        // A proxy set on the machine would otherwise stand between the check and the loopback
        // server.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QVERIFY(QSslSocket::supportsSsl());
        trusted = makeCertificate(dir, QStringLiteral("trusted"), QStringLiteral("IP:127.0.0.1"));
        untrusted = makeCertificate(dir, QStringLiteral("untrusted"), QStringLiteral("IP:127.0.0.1"));
        // Issued for a name that differs from the address versionUrl uses.
        otherHost = makeCertificate(dir, QStringLiteral("other"), QStringLiteral("DNS:other.example"));
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void replies_data()
    {
        // An empty question means that nothing may be asked. Against 56, "5.61" counts as 56.1 and
        // asks, while "5.6" counts as 56 and doesn't. "Fixes" has five characters and is left out;
        // "Faster" has six and is shown.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("question");
        QTest::newRow("5.7 asks") << QByteArray("document.write('v5.7');") << asked("5.7");
        QTest::newRow("5.6 silent") << QByteArray("document.write('v5.6');") << QString();
        QTest::newRow("5.61 asks") << QByteArray("document.write('v5.61');") << asked("5.61");
        QTest::newRow("note of 5") << QByteArray("document.write('v5.7');\ndocument.write(\"Fixes\");") << asked("5.7");
        QTest::newRow("note of 6") << QByteArray("document.write('v5.7');\ndocument.write(\"Faster\");")
                                   << asked("5.7", QStringLiteral("Faster"));
        // Binary with NUL bytes: the length comes from the literal itself.
        static const char png[] = "\x89PNG\r\n\x1a\n\0\0 nothing here";
        // The minus one drops the literal's closing NUL but keeps the two inside it.
        QTest::newRow("garbage") << QByteArray(png, sizeof(png) - 1) << QString();
    }

    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, question);
        HttpsServer server(trusted, body);
        const Outcome out = runCheck(versionUrl(server.port()));
        QVERIFY(out.finished);
        QCOMPARE(server.requestLine, QByteArray("POST /products/datelenspro/files/dlvp-version.js HTTP/1.1"));
        // Comparing whole lists also catches a question asked twice.
        QCOMPARE(out.questions, question.isEmpty() ? QStringList() : QStringList{question});
        QVERIFY(out.opened.isEmpty()); // the question was answered with Cancel
    }

    void okOpensTheWebPage()
    {
        HttpsServer server(trusted, "document.write('v6.0');");
        const Outcome out = runCheck(versionUrl(server.port()), 1);
        QCOMPARE(out.questions.size(), 1);
        QCOMPARE(out.opened, QList<QUrl>{QUrl(QStringLiteral(DATELENS_WEB_URL))});
    }

    // Every way the check can fail ends it silently, within the time-out.
    void failures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("closed port") << "closed";
        QTest::newRow("never answers") << "silent";
        QTest::newRow("no TLS from the server") << "plain";
        QTest::newRow("certificate not trusted") << "untrusted";
        QTest::newRow("certificate for another host") << "otherhost";
        QTest::newRow("plain http") << "http";
    }

    void failures()
    {
        QFETCH(QString, kind);
        // A version this new would raise a question if the reply got through, and the answer 1
        // below would then open the page, so either list would show it.
        const QByteArray newer = "document.write('v9.9');";
        std::unique_ptr<HttpsServer> https;
        QTcpServer plain;
        QUrl url;
        if (kind == u"closed") {
            // Listening and closing again yields a port number on which nobody listens any more.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            url = versionUrl(probe.serverPort());
            probe.close();
        } else if (kind == u"silent") {
            https = std::make_unique<HttpsServer>(trusted, newer, false);
            url = versionUrl(https->port());
        } else if (kind == u"plain" || kind == u"http") {
            // Nothing here ever reads or writes, so an https client waits in vain for its
            // handshake.
            QVERIFY(plain.listen(QHostAddress::LocalHost));
            url = versionUrl(plain.serverPort(), QStringLiteral("127.0.0.1"),
                             kind == u"http" ? QStringLiteral("http") : QStringLiteral("https"));
        } else {
            https = std::make_unique<HttpsServer>(kind == u"untrusted" ? untrusted : otherHost, newer);
            url = versionUrl(https->port());
        }
        const Outcome out = runCheck(url, 1);
        QVERIFY2(out.finished, "the check must end within its time-out");
        // The bound is 7.5 s, half of what runCheck waits, so a late end fails here and a missing
        // one fails on the line before.
        QVERIFY2(out.elapsedMs < 5000 + 2500, qPrintable(QString::number(out.elapsedMs)));
        QVERIFY(out.questions.isEmpty());
        QVERIFY(out.opened.isEmpty());
        // The request must not leave before the certificate is accepted; only the silent server,
        // whose certificate is good, may have seen it.
        if (https)
            QVERIFY(https->requestLine.isEmpty() || kind == u"silent");
        if (kind == u"http")
            QVERIFY(!plain.hasPendingConnections()); // never even connected
    }

    // A reply that arrives while another modal window is up waits for it to close.
    void questionWaitsForAnOpenModalWindow()
    {
        HttpsServer server(trusted, "document.write('v5.7');");
        App app({.versionCheckUrl = versionUrl(server.port()), .versionCheckCaCertificates = {trusted.certificate}});
        app.appVersion = 56;
        QStringList questions;
        MessageReader reader(questions);
        reader.answer = 0;
        QDialog other;
        other.setWindowModality(Qt::ApplicationModal);
        other.show();
        QSignalSpy done(&app, &App::versionCheckFinished);
        app.startVersionCheck();
        QTest::qWait(1500);
        // Shows that the request went out, so it is the question that is held back and not the
        // check itself.
        QVERIFY(!server.requestLine.isEmpty());
        QVERIFY(questions.isEmpty());
        QCOMPARE(done.count(), 0);
        other.close();
        // The finish signal is held back along with the question, so it can arrive only after the
        // other window closes.
        QVERIFY(done.wait(3000));
        QCOMPARE(questions, QStringList{asked("5.7")});
    }

    void appGoneBeforeTheReplyReportsNothing()
    {
        // The silent server keeps the request open, so the App is destroyed in the middle of its
        // check.
        HttpsServer server(trusted, "document.write('v9.9');", false);
        QStringList messages;
        MessageReader reader(messages);
        {
            App app({.versionCheckUrl = versionUrl(server.port()), .versionCheckCaCertificates = {trusted.certificate}});
            app.appVersion = 56;
            app.startVersionCheck();
            QTest::qWait(200);
        }
        // Gives anything left over from the destroyed App a chance to run and be noticed.
        QTest::qWait(100);
        QCOMPARE(messages, QStringList());
    }

    void checkDoesNotBlockTheEventLoop()
    {
        HttpsServer server(trusted, "document.write('v5.6');", false);
        App app({.versionCheckUrl = versionUrl(server.port()), .versionCheckCaCertificates = {trusted.certificate}});
        app.appVersion = 56;
        QSignalSpy done(&app, &App::versionCheckFinished);
        app.startVersionCheck();
        QCOMPARE(done.count(), 0);
        bool timerRan = false;
        // This timer can fire only if the event loop turns while the check is still waiting for
        // its reply.
        QTimer::singleShot(100, this, [&] { timerRan = true; });
        QTRY_VERIFY_WITH_TIMEOUT(timerRan, 2000);
        // The server never answers, so the signal comes from the check giving up.
        QVERIFY(done.wait(10000));
    }
};

QTEST_MAIN(TestVersionCheck)
#include "test_versioncheck.moc"
