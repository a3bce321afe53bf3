#include "core/files/AtomicFile.h"

#include "core/texts/AppTexts.h"

AtomicFile::AtomicFile(const QString &path, Access access) : m_out(path), m_access(access)
{
    m_out.setDirectWriteFallback(true);
}

// A save file that is not committed removes its temporary file as it goes.
AtomicFile::~AtomicFile() = default;

void AtomicFile::fail()
{
    if (!m_failed && m_out.error() != QFileDevice::NoError)
        m_error = m_out.errorString();
    m_failed = true;
}

bool AtomicFile::open()
{
    // Unbuffered, so that a short write shows in the count written: a buffered
    // file can be committed cut after the file system refused the rest.
    if (!m_out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        fail();
        return false;
    }
    // The temporary file is made owner-only; an existing target's wider
    // permissions, which the save file copies, are not carried over.
    if (m_access == Access::OwnerOnly)
        m_out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

bool AtomicFile::write(const QByteArray &bytes)
{
    for (qsizetype done = 0; !m_failed && done < bytes.size();) {
        const qint64 n = m_out.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            fail();
        else
            done += n;
    }
    return !m_failed;
}

bool AtomicFile::commit()
{
    if (m_failed) {
        cancel();
        return false;
    }
    // The save file flushes and syncs the data to the disk before the rename.
    if (m_out.commit())
        return true;
    fail();
    return false;
}

void AtomicFile::cancel()
{
    m_failed = true;
    if (m_out.isOpen())
        m_out.cancelWriting();
}

QString AtomicFile::errorString() const { return m_error.isEmpty() ? AppTexts::ltPrefsWriteCut() : m_error; }

QString writeFileAtomically(const QString &path, const QByteArray &content)
{
    AtomicFile out(path);
    if (!out.open() || !out.write(content) || !out.commit())
        return out.errorString();
    return {};
}
