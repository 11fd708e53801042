#include "CheckedSaveFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Qt gives an empty text, or "Unknown error", where its file engine had no
// reason at hand (and after close() has cleared it); errno, read right after
// the failing call, still holds one.
QString reasonOf(const QFileDevice &file, int savedErrno)
{
    QString text = file.error() == QFileDevice::NoError ? QString() : file.errorString();
    if (text.isEmpty() || text == QLatin1String("Unknown error"))
        text = savedErrno != 0 ? qt_error_string(savedErrno) : QString();
    return text;
}

} // namespace

// A QSaveFile that remembers the first write or seek that failed, with its
// reason: QFileDevice forgets an error at its next successful call and when it
// closes, and QSaveFile::commit() does not look at a failed flush at all.
class CheckedSaveDevice : public QSaveFile
{
public:
    using QSaveFile::QSaveFile;

    bool seek(qint64 pos) override
    {
        errno = 0;
        if (QSaveFile::seek(pos))
            return true;
        remember(errno);
        return false;
    }

    bool failed = false;
    QString firstFailure;

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        errno = 0;
        const qint64 written = QSaveFile::writeData(data, len);
        if (written != len)
            remember(errno);
        return written;
    }

private:
    void remember(int savedErrno)
    {
        if (failed)
            return;
        failed = true;
        firstFailure = reasonOf(*this, savedErrno);
        if (firstFailure.isEmpty())
            firstFailure = QStringLiteral("the write was refused");
    }
};

CheckedSaveFile::CheckedSaveFile(const QString &fileName)
    : m_fileName(fileName), m_file(std::make_unique<CheckedSaveDevice>(fileName))
{
}

CheckedSaveFile::~CheckedSaveFile()
{
    if (!m_finished)
        cancel();
}

void CheckedSaveFile::setDirectWriteFallback(bool enabled)
{
    // QSaveFile's own fallback truncates the file before it writes: on a full
    // disk that cuts it. The fallback here never does (commitInPlace).
    m_directWriteFallback = enabled;
}

bool CheckedSaveFile::open()
{
    errno = 0;
    if (m_file->open(QIODevice::WriteOnly))
        return true;
    const QString reason = reasonOf(*m_file, errno);
    if (m_directWriteFallback && QFileInfo(m_fileName).isFile())
        return openInPlace(reason);
    return fail(reason);
}

bool CheckedSaveFile::openScratch()
{
    m_scratch = std::make_unique<QFile>(m_fileName);
    errno = 0;
    if (m_scratch->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    const QString reason = reasonOf(*m_scratch, errno);
    // No earlier file of the name is left to be taken for this one.
    m_scratch->remove();
    m_scratch.reset();
    return fail(reason);
}

bool CheckedSaveFile::openInPlace(const QString &whyNoTemporaryFile)
{
    m_target = std::make_unique<QFile>(m_fileName);
    errno = 0;
    if (!m_target->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) {
        const QString reason = reasonOf(*m_target, errno);
        m_target.reset();
        return fail(whyNoTemporaryFile.isEmpty() ? reason : whyNoTemporaryFile);
    }
    errno = 0;
    m_oldBytes = m_target->readAll();
    if (m_target->error() != QFileDevice::NoError || m_oldBytes.size() != m_target->size()) {
        const QString reason = reasonOf(*m_target, errno);
        m_target.reset();
        return fail(reason.isEmpty() ? QStringLiteral("cannot read %1").arg(m_fileName) : reason);
    }
    m_newBytes = std::make_unique<QBuffer>();
    m_newBytes->open(QIODevice::WriteOnly);
    return true;
}

QIODevice &CheckedSaveFile::activeDevice()
{
    if (m_scratch)
        return *m_scratch;
    if (m_newBytes)
        return *m_newBytes;
    return *m_file;
}

bool CheckedSaveFile::write(const char *data, qint64 size)
{
    if (!m_error.isEmpty())
        return false;
    QIODevice &dev = activeDevice();
    if (!dev.isOpen())
        return fail(QStringLiteral("the file is not open"));
    errno = 0;
    if (dev.write(data, size) == size)
        return true;
    if (m_scratch)
        return fail(reasonOf(*m_scratch, errno));
    return fail(m_file->failed ? m_file->firstFailure : reasonOf(*m_file, errno));
}

bool CheckedSaveFile::write(const QByteArray &data)
{
    return write(data.constData(), data.size());
}

QIODevice &CheckedSaveFile::device()
{
    return activeDevice();
}

bool CheckedSaveFile::commit()
{
    if (!m_error.isEmpty())
        return false;
    if (m_finished || !activeDevice().isOpen())
        return fail(QStringLiteral("the file is not open"));
    if (m_newBytes)
        return commitInPlace();
    if (m_scratch) {
        // What is still buffered goes out here, and the close is checked
        // (a file system may report a lost write only then).
        errno = 0;
        bool ok = m_scratch->flush();
        QString reason = ok ? QString() : reasonOf(*m_scratch, errno);
        m_scratch->close();
        if (ok && m_scratch->error() != QFileDevice::NoError) {
            ok = false;
            reason = reasonOf(*m_scratch, errno);
        }
        if (!ok)
            return fail(reason);
        m_finished = true;
        m_scratch.reset();
        return true;
    }
    if (m_file->failed)
        return fail(m_file->firstFailure);
    // What is still buffered goes out here; on a full disk this is the write
    // that fails, and QSaveFile::commit() would not see it.
    errno = 0;
    if (!m_file->flush())
        return fail(reasonOf(*m_file, errno));
#ifdef Q_OS_UNIX
    // QSaveFile syncs as well but drops the result; a file system that
    // reports a lost write only here (a network file system, a failing disk)
    // must fail the save. A file that cannot be synced at all is no failure.
    if (::fsync(m_file->handle()) != 0 && errno != EINVAL && errno != ENOTSUP)
        return fail(qt_error_string(errno));
#endif
    m_finished = true;
    errno = 0;
    if (m_file->commit())
        return true;
    m_error = reasonOf(*m_file, errno);
    if (m_error.isEmpty())
        m_error = QStringLiteral("cannot put the new file in place of %1").arg(m_fileName);
    return false;
}

QString CheckedSaveFile::writeFailure() const
{
    return m_file->failed ? m_file->firstFailure : QString();
}

bool CheckedSaveFile::commitInPlace()
{
    m_finished = true;
    const QByteArray &next = m_newBytes->data();
    const QByteArray &old = m_oldBytes;
    QFile &file = *m_target;
    const auto reason = [&file](const QString &fallback) {
        const QString text = reasonOf(file, errno);
        return text.isEmpty() ? fallback : text;
    };
    const auto writeAt = [&file](qint64 at, const char *data, qint64 size) {
        errno = 0;
        if (!file.seek(at))
            return false;
        while (size > 0) {
            const qint64 n = file.write(data, size);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
            at += n;
        }
        return true;
    };
    const auto sync = [&file] {
#ifdef Q_OS_UNIX
        errno = 0;
        return ::fsync(file.handle()) == 0 || errno == EINVAL || errno == ENOTSUP;
#else
        return true;
#endif
    };
    const auto done = [this, &file](bool ok) {
        file.close();
        m_target.reset();
        m_newBytes.reset();
        m_oldBytes.clear();
        return ok;
    };

    // 1. Room first: the part that grows the file is written past the old
    //    end. A full disk fails here, and cutting the file back to its old
    //    length leaves it exactly as it was.
    if (next.size() > old.size()) {
        if (!writeAt(old.size(), next.constData() + old.size(), next.size() - old.size()) || !sync()) {
            m_error = reason(QStringLiteral("cannot write %1").arg(m_fileName));
            file.resize(old.size());
            return done(false);
        }
    }
    // 2. The new contents over the old ones, in the room the file holds now;
    //    then the file cut to their length. Any failure puts the old bytes back.
    const qint64 overlap = std::min(next.size(), old.size());
    bool ok = writeAt(0, next.constData(), overlap);
    if (ok && next.size() < old.size()) {
        errno = 0;
        ok = file.resize(next.size());
    }
    ok = ok && sync();
    if (ok)
        return done(true);
    m_error = reason(QStringLiteral("cannot write %1").arg(m_fileName));
    const bool restored = writeAt(0, old.constData(), old.size()) && file.resize(old.size()) && sync();
    if (!restored)
        m_error += QStringLiteral("; the old contents could not be put back: ")
                   + reason(QStringLiteral("cannot write %1").arg(m_fileName));
    return done(false);
}

void CheckedSaveFile::cancel()
{
    m_finished = true;
    if (m_scratch) {
        m_scratch->close();
        m_scratch->remove();
        m_scratch.reset();
        return;
    }
    if (m_newBytes) {
        m_target.reset();
        m_newBytes.reset();
        m_oldBytes.clear();
        return;
    }
    if (!m_file->isOpen())
        return;
    // commit() after cancelWriting() removes the temporary file and returns false.
    m_file->cancelWriting();
    m_file->commit();
}

bool CheckedSaveFile::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason.isEmpty() ? QStringLiteral("cannot write %1").arg(m_fileName) : reason;
    cancel();
    return false;
}

bool CheckedSaveFile::save(const QString &fileName, const QByteArray &data, QString *error,
                           bool directWriteFallback)
{
    CheckedSaveFile file(fileName);
    file.setDirectWriteFallback(directWriteFallback);
    const bool ok = file.open() && file.write(data) && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

bool CheckedSaveFile::saveScratch(const QString &fileName, const QByteArray &data, QString *error)
{
    CheckedSaveFile file(fileName);
    if (file.openScratch() && file.write(data) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
