#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QBuffer;
class QFile;
class QIODevice;
class CheckedSaveDevice;

// The one way the program writes a file. The new contents go to a temporary
// file beside the target, and only a whole, flushed and synced file replaces
// it; on any failure the save is cancelled and the old file stays as it was,
// byte for byte.
//
// QSaveFile alone is not enough: it buffers small writes, and its commit()
// renames the temporary file over the old one even when the flush inside it
// failed, so on a full disk a settings file became an empty one. Here every
// write (also one made through device() whose result the caller dropped), the
// flush and the sync are checked before the rename.
//
// errorString() is the system's reason for the first failure ("No space left
// on device", "Permission denied"), never an empty or "Unknown error" text.
class CheckedSaveFile
{
public:
    explicit CheckedSaveFile(const QString &fileName);
    // A save that was not committed is cancelled: its temporary file goes.
    ~CheckedSaveFile();

    CheckedSaveFile(const CheckedSaveFile &) = delete;
    CheckedSaveFile &operator=(const CheckedSaveFile &) = delete;

    // Where no temporary file can be made beside the target (a folder the
    // program may not write into, holding a file it may), write the target in
    // place. The new contents are held in memory until commit(), which first
    // makes the file as long as the new contents need (a full disk fails here,
    // before a byte of the old contents has changed), then writes them over
    // the old ones, and on any failure puts the old bytes back. For small
    // files only (the settings files): the whole file is held twice.
    void setDirectWriteFallback(bool enabled);

    QString fileName() const { return m_fileName; }

    bool open();
    // Instead of open(): a scratch file (see saveScratch) written as it
    // streams, straight into fileName (made anew); commit() checks the flush
    // and the close but neither syncs nor renames, and cancel() removes it.
    bool openScratch();
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &data);

    // For writers that stream, seek back and fill in (the pack writer). They
    // should still check each call; a failure they miss fails commit().
    QIODevice &device();

    // Flushes, syncs and puts the new file in place of the old one. False when
    // anything failed since open(); the old file is then untouched.
    bool commit();
    // Drops what was written; the old file stays.
    void cancel();

    QString errorString() const { return m_error; }
    // Why the first write or seek made through device() failed; empty while
    // none has.
    QString writeFailure() const;

    // One call: data becomes the whole contents of fileName.
    static bool save(const QString &fileName, const QByteArray &data, QString *error = nullptr,
                     bool directWriteFallback = false);
    // A scratch file in a private work folder that is deleted when the
    // operation ends (the photos of a package before they are packed): there
    // is no old file to keep and nothing to keep across a crash, so it is
    // written in place and not synced; every write and the close are checked.
    static bool saveScratch(const QString &fileName, const QByteArray &data, QString *error = nullptr);

private:
    bool fail(const QString &reason);
    bool openInPlace(const QString &whyNoTemporaryFile);
    bool commitInPlace();
    QIODevice &activeDevice();

    QString m_fileName;
    std::unique_ptr<CheckedSaveDevice> m_file;
    bool m_directWriteFallback = false;
    // Writing in place: the target, its old bytes and the new contents.
    std::unique_ptr<QFile> m_target;
    QByteArray m_oldBytes;
    std::unique_ptr<QBuffer> m_newBytes;
    // Written as a scratch file (openScratch).
    std::unique_ptr<QFile> m_scratch;
    QString m_error;
    bool m_finished = false;
};
