#include "CheckedSaveFile.h"

#include <QFile>
#include <QSaveFile>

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
    m_file->setDirectWriteFallback(enabled);
}

bool CheckedSaveFile::open()
{
    errno = 0;
    if (m_file->open(QIODevice::WriteOnly))
        return true;
    return fail(reasonOf(*m_file, errno));
}

bool CheckedSaveFile::write(const char *data, qint64 size)
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file->isOpen())
        return fail(QStringLiteral("the file is not open"));
    errno = 0;
    if (m_file->write(data, size) == size)
        return true;
    return fail(m_file->failed ? m_file->firstFailure : reasonOf(*m_file, errno));
}

bool CheckedSaveFile::write(const QByteArray &data)
{
    return write(data.constData(), data.size());
}

QIODevice &CheckedSaveFile::device()
{
    return *m_file;
}

bool CheckedSaveFile::commit()
{
    if (!m_error.isEmpty())
        return false;
    if (m_finished || !m_file->isOpen())
        return fail(QStringLiteral("the file is not open"));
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

void CheckedSaveFile::cancel()
{
    m_finished = true;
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
    QFile f(fileName);
    errno = 0;
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size() && f.flush();
    QString reason = ok ? QString() : (errno != 0 ? qt_error_string(errno) : f.errorString());
    f.close();
    if (ok && f.error() != QFileDevice::NoError) {
        ok = false;
        reason = f.errorString();
    }
    if (!ok) {
        QFile::remove(fileName);
        if (error)
            *error = reason.isEmpty() ? QStringLiteral("cannot write %1").arg(fileName) : reason;
    }
    return ok;
}
