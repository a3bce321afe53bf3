#pragma once
// Writing a file so that it is either whole or as it was: the bytes go into a
// temporary file in the target's folder, readable and writable by the owner
// only; every write is checked for its full count, the data reaches the disk,
// and only then does the temporary file take the target's name. A full disk
// or any other failure leaves the target untouched and no temporary file behind.
// A folder that cannot take a temporary file (a writable file in a read-only
// folder) gets the file written in place, every byte still checked.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

class AtomicFile {
public:
    /// Who may read the file written.
    enum class Access {
        OwnerOnly,  ///< the owner only, whatever the file had before
        AsBefore    ///< an existing file's permissions; a new file the user's usual ones (umask)
    };
    explicit AtomicFile(const QString &path, Access access = Access::OwnerOnly);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    /// Makes the temporary file; false when it cannot be made.
    bool open();
    /// Appends bytes; false as soon as one of them was not written.
    bool write(const QByteArray &bytes);
    /// Puts the file in place of the target; false when it could not be.
    bool commit();
    /// Drops what was written; the target stays as it was.
    void cancel();
    /// The platform's text of the last failure; a generic one when it gave none.
    QString errorString() const;

private:
    /// Takes the reason of a failure before anything else can replace it.
    void fail();

    QSaveFile m_out;
    Access m_access;
    bool m_failed = false;
    QString m_error;
};

/// Writes content whole as path: the empty text on success, else the reason.
QString writeFileAtomically(const QString &path, const QByteArray &content);
