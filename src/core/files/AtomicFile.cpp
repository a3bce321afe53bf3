#include "core/files/AtomicFile.h"

#include "core/texts/AppTexts.h"

AtomicFile::AtomicFile(const QString &path) : out_(path) {}

// A save file that is not committed removes its temporary file as it goes.
AtomicFile::~AtomicFile() = default;

void AtomicFile::fail()
{
    if (!failed_ && out_.error() != QFileDevice::NoError)
        error_ = out_.errorString();
    failed_ = true;
}

bool AtomicFile::open()
{
    // Unbuffered, so that a short write shows in the count written: a buffered
    // file can be committed cut after the file system refused the rest.
    if (!out_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail();
        return false;
    }
    // The temporary file is made owner-only; an existing target's wider
    // permissions, which the save file copies, are not carried over.
    out_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool AtomicFile::write(const QByteArray &bytes)
{
    for (qsizetype done = 0; !failed_ && done < bytes.size();) {
        const qint64 n = out_.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            fail();
        else
            done += n;
    }
    return !failed_;
}

bool AtomicFile::commit()
{
    if (failed_) {
        cancel();
        return false;
    }
    // The save file flushes and syncs the data to the disk before the rename.
    if (out_.commit())
        return true;
    fail();
    return false;
}

void AtomicFile::cancel()
{
    failed_ = true;
    if (out_.isOpen())
        out_.cancelWriting();
}

QString AtomicFile::errorString() const { return error_.isEmpty() ? AppTexts::ltPrefsWriteCut() : error_; }

QString writeFileAtomically(const QString &path, const QByteArray &content)
{
    AtomicFile out(path);
    if (!out.open() || !out.write(content) || !out.commit())
        return out.errorString();
    return {};
}
