// libFuzzer target for the photo decoding path: a picture file the operator
// loads into a person's photo (read as its extension says, fitted into its box
// and stored as JPEG), and a stored photo as the person editor shows it (the
// hexadecimal text of the database, or its bytes). The first byte of an input
// chooses: 'J' or 'B' a ".jpg" or ".bmp" file to load, 'H' a stored
// hexadecimal text, anything else stored bytes. Besides the sanitizers'
// findings a run fails when a loaded picture is stored as anything but a JPEG
// within its box, or when a stored photo that shows is not kept byte for byte.

#include "FuzzCheck.h"
#include "FuzzScratch.h"
#include "MessageRoutine.h"
#include "SheetHelpers.h"
#include "TFieldImage.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <cstdlib>

namespace {

void fail(const char *why) { failRun("photo", why); }

// The messages of the picture routine are expected (a damaged file); they go nowhere.
class QuietSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &, int, const QString &) override { return false; }
};

void showStored(const QByteArray &Bytes)
{
    TFieldImage image;
    QString error;
    if (image.ShowStored(Bytes, &error)) {
        if (image.Picture() != Bytes)
            fail("a stored photo that shows is not kept as it was");
    } else if (error.isEmpty()) {
        fail("a stored photo refused without a reason");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    static QuietSink sink;
    SetMessageSink(&sink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const char mode = char(data[0]);
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (mode == 'J' || mode == 'B') {
        const QString path = fuzzScratchFolder("photo") + (mode == 'J' ? QStringLiteral("/photo.jpg") : QStringLiteral("/photo.bmp"));
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size())
                abort();
        }
        for (const bool small : {true, false}) {
            QByteArray stored = "untouched";
            if (!LoadFittedPicture(path, stored, small)) {
                if (stored != "untouched")
                    fail("a refused picture changed the stored photo");
                continue;
            }
            QImage back;
            if (!stored.startsWith("\xFF\xD8") || !back.loadFromData(stored, "JPEG"))
                fail("a loaded picture is not stored as a JPEG");
            if (back.width() > (small ? SmallPictureWidth : LargePictureWidth)
                || back.height() > (small ? SmallPictureHeight : LargePictureHeight))
                fail("a loaded picture does not fit its box");
            showStored(stored);
        }
        return 0;
    }
    if (mode == 'H') {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QString error;
        if (HexToStream(QString::fromLatin1(input), buffer, &error) != 1) {
            if (error.isEmpty())
                fail("a hexadecimal text refused without a reason");
            return 0;
        }
        showStored(bytes);
        return 0;
    }
    showStored(input);
    return 0;
}
