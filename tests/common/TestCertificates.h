#pragma once
// TLS certificates for the test servers, made with the openssl tool in a
// throwaway folder: a certificate authority of the tests' own and a server
// certificate it signed for 127.0.0.1 and localhost, and two self-signed
// certificates for the same names (one as a server would make for itself, the
// other as an impostor or a replaced certificate would show). Free of any test
// framework.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace live {

class TestCertificates {
public:
    TestCertificates()
    {
        const QString names = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
        ok_ = dir_.isValid()
            && run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=Datelens test CA",
                    "-keyout", file("ca.key"), "-out", file("ca.pem")})
            && run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", file("signed.key"),
                    "-out", file("signed.csr")})
            && writeText("signed.ext", names + QLatin1Char('\n'))
            && run({"x509", "-req", "-in", file("signed.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
                    "-CAcreateserial", "-days", "30", "-extfile", file("signed.ext"), "-out", file("signed.pem")})
            && selfSigned("self") && selfSigned("other");
    }
    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;

    /// Whether every file was made.
    bool ok() const { return ok_; }
    QString error() const { return error_; }
    /// The authority's certificate (PEM), to be trusted as the computer's own.
    QString authority() const { return file("ca.pem"); }
    /// Certificate and key files (PEM) of "signed", "self" or "other".
    QString certificate(const char *name) const { return file(QString::fromLatin1(name) + QStringLiteral(".pem")); }
    QString key(const char *name) const { return file(QString::fromLatin1(name) + QStringLiteral(".key")); }
    /// The certificate's SHA-256 fingerprint as openssl shows it ("AB:CD:...").
    QString fingerprint(const char *name) const
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable(QStringLiteral("openssl")),
                {QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-fingerprint"), QStringLiteral("-sha256"),
                 QStringLiteral("-in"), certificate(name)});
        p.waitForFinished(30000);
        const QString out = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        return out.mid(out.indexOf(QLatin1Char('=')) + 1);
    }

private:
    QString file(const QString &name) const { return dir_.filePath(name); }
    QString file(const char *name) const { return file(QString::fromLatin1(name)); }
    bool selfSigned(const char *name)
    {
        const QString n = QString::fromLatin1(name);
        return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", file(n + ".key"), "-out",
                    file(n + ".pem")});
    }
    bool writeText(const char *name, const QString &text)
    {
        QFile f(file(name));
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }
    bool run(std::initializer_list<QString> args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStandardPaths::findExecutable(QStringLiteral("openssl")), QStringList(args));
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            error_ = QStringLiteral("openssl: ") + QString::fromLocal8Bit(p.readAll().right(1000));
            return false;
        }
        return true;
    }

    QTemporaryDir dir_{QDir::tempPath() + QStringLiteral("/dlcerts.XXXXXX")};
    bool ok_ = false;
    QString error_;
};

} // namespace live
