// The record of known SSH host keys, without a server.

#include "core/ssh/KnownHosts.h"
#include "tests/common/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Exercises the known-hosts record against real files in temporary folders, so no server is
// involved. Keys are added or lines written by hand, then looked up by host, port, type and key,
// and the Match value tells how the stored record compares. Each test builds its own folder and
// path and shares no state with the others. Where storing is expected to fail, the tests check the
// returned false, the error text and, for the full disk, the bytes left in the file.
TEST(KnownHosts, WholeKeyPerHostAndPort)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first add has to create it as well as the file.
    const QString path = dir.filePath(QStringLiteral("sub/dlpro-known-hosts"));
    KnownHosts k(path);
    const QString ed = QStringLiteral("ssh-ed25519");
    const QByteArray key = QByteArray::fromHex("0000000b7373682d656432353531390000002001020304050607080910111213141516171819202122232425262728293031");
    EXPECT_EQ(k.check(QStringLiteral("db.example"), 22, ed, key), KnownHosts::Match::Unknown); // no file yet
    // The spaces and capitals must be gone from what is stored: the lookups below use
    // "db.example", and the first line of the file is compared exactly.
    ASSERT_TRUE(k.add(QStringLiteral(" DB.Example "), 22, ed, key)) << qPrintable(k.error());
    // Port 2222 gets a different key, so a lookup that mixed up the two ports would give a wrong
    // match in the cases below.
    ASSERT_TRUE(k.add(QStringLiteral("db.example"), 2222, ed, key + "x"));

    struct Case {
        const char *name;
        QString host;
        int port;
        QString type;
        QByteArray key;
        KnownHosts::Match expected;
    };
    QByteArray flipped = key;
    // Only the lowest bit of the last byte changes, so a comparison that stops before the end of
    // the key would still report Known.
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 1);
    const QList<Case> cases = {
        {"same key", QStringLiteral("db.example"), 22, ed, key, KnownHosts::Match::Known},
        {"names ignore case", QStringLiteral("DB.EXAMPLE"), 22, ed, key, KnownHosts::Match::Known},
        {"one bit differs", QStringLiteral("db.example"), 22, ed, flipped, KnownHosts::Match::Changed},
        {"a prefix of the key", QStringLiteral("db.example"), 22, ed, key.left(key.size() - 1), KnownHosts::Match::Changed},
        {"another type", QStringLiteral("db.example"), 22, QStringLiteral("ssh-rsa"), key, KnownHosts::Match::Changed},
        {"empty key", QStringLiteral("db.example"), 22, ed, QByteArray(), KnownHosts::Match::Changed},
        {"other port, own key", QStringLiteral("db.example"), 2222, ed, key + "x", KnownHosts::Match::Known},
        {"other port, first key", QStringLiteral("db.example"), 2222, ed, key, KnownHosts::Match::Changed},
        {"unrecorded port", QStringLiteral("db.example"), 23, ed, key, KnownHosts::Match::Unknown},
        {"unrecorded host", QStringLiteral("db.example.org"), 22, ed, key, KnownHosts::Match::Unknown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case makes the answer come from the file, not from anything k
        // holds in memory.
        EXPECT_EQ(KnownHosts(path).check(c.host, c.port, c.type, c.key), c.expected);
    }
    EXPECT_EQ(k.recordedType(QStringLiteral("db.example"), 22), ed);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The port is written even when it is 22, and value(0) gives an empty array instead of failing
    // if the file has no lines.
    EXPECT_EQ(lines.value(0), "[db.example]:22 ssh-ed25519 " + key.toBase64());
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);

    // The OpenSSH fingerprint form.
    EXPECT_EQ(KnownHosts::fingerprint(QByteArray()), QStringLiteral("SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU"));
}

TEST(KnownHosts, ARecordThatCannotBeReadIsNotTakenAsEmpty)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dlpro-known-hosts"));
    // The path exists but cannot be opened as a file, unlike a missing file, which gives Unknown.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    KnownHosts k(path);
    EXPECT_EQ(k.check(QStringLiteral("h"), 22, QStringLiteral("ssh-ed25519"), "k"), KnownHosts::Match::Unreadable);
    EXPECT_FALSE(k.add(QStringLiteral("h"), 22, QStringLiteral("ssh-ed25519"), "k"));
    EXPECT_FALSE(k.error().isEmpty());
}

// A full disk while a key is added leaves every key known before: the file is
// whole or as it was, never cut.
TEST(KnownHosts, FullDiskLeavesTheKnownKeysWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dlpro-known-hosts"));
    KnownHosts k(path);
    const QString ed = QStringLiteral("ssh-ed25519");
    // Ten records, ports 22 to 31, each with a key filled with its own port number, so losing or
    // swapping one would show in the byte comparison.
    for (int port = 22; port < 32; ++port)
        ASSERT_TRUE(k.add(QStringLiteral("db.example"), port, ed, QByteArray(51, char(port))));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    {
        // The new line needs 97 characters before its newline: 29 for host, port and type, and 68
        // for the base64 of 51 bytes. With 20 bytes to spare, the old content fits and the write
        // fails partway through the new line.
        FileSizeLimit full(before.size() + 20); // the new line does not fit
        ASSERT_TRUE(full.ok());
        EXPECT_FALSE(k.add(QStringLiteral("new.example"), 22, ed, QByteArray(51, 'n')));
    }
    EXPECT_FALSE(k.error().isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Hidden files are listed too, so a leftover temporary file with a dot name would fail the
    // test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("dlpro-known-hosts")});
}

// Lines in OpenSSH's own forms: a host list, a plain host for port 22, a
// revoked key (refused whatever host it names), a certificate authority's key
// (no server's key).
TEST(KnownHosts, OpenSshForms)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dlpro-known-hosts"));
    const QString ed = QStringLiteral("ssh-ed25519");
    const QByteArray listed = "listed-key", plain = "plain-key", revoked = "revoked-key", ca = "ca-key";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("@cert-authority [ca.example]:2200 ssh-ed25519 " + ca.toBase64() + "\n"
            "other.example,[db.example]:2222,10.0.0.5 ssh-ed25519 " + listed.toBase64() + "\n"
            "gate.example ssh-ed25519 " + plain.toBase64() + "\n"
            "@revoked * ssh-ed25519 " + revoked.toBase64() + "\n");
    // Closing flushes the buffered lines to disk before k reads them.
    f.close();
    KnownHosts k(path);
    EXPECT_EQ(k.check(QStringLiteral("db.example"), 2222, ed, listed), KnownHosts::Match::Known);
    EXPECT_EQ(k.check(QStringLiteral("10.0.0.5"), 22, ed, listed), KnownHosts::Match::Known);
    EXPECT_EQ(k.recordLine(QStringLiteral("db.example"), 2222), 2);
    EXPECT_EQ(k.check(QStringLiteral("gate.example"), 22, ed, plain), KnownHosts::Match::Known);
    // A plain host name covers port 22 alone, so another port is Unknown, not Changed.
    EXPECT_EQ(k.check(QStringLiteral("gate.example"), 2222, ed, plain), KnownHosts::Match::Unknown);
    // This host has no line of its own, yet the revoked key gives Revoked, not Unknown.
    EXPECT_EQ(k.check(QStringLiteral("new.example"), 22, ed, revoked), KnownHosts::Match::Revoked);
    // Host, port and key all equal those on the authority's line, but the line is passed over, so
    // the result is neither Known nor Changed.
    EXPECT_EQ(k.check(QStringLiteral("ca.example"), 2200, ed, ca), KnownHosts::Match::Unknown);
}
