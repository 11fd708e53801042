/*
 * A label that shows picture bytes unscaled and keeps them with a changed flag. ShowStored loads
 * stored bytes without marking a change, SetLoaded and ClearPicture mark one for the save, and
 * ClearValue resets both.
 */
#include "TFieldImage.h"

#include <QImage>
#include <QPixmap>

TFieldImage::TFieldImage(QWidget *parent) : QLabel(parent), TFieldControl(this)
{
    setScaledContents(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TFieldImage::ClearValue()
{
    m_picture.clear();
    m_changed = false;
    clear();
}

bool TFieldImage::show(const QByteArray &Bytes, QString *Error)
{
    QImage image;
    // The image readers report damaged data as a failed load; nothing of it
    // is shown.
    if (!image.loadFromData(Bytes) || image.isNull()) {
        if (Error)
            *Error = QStringLiteral("无法读取图片数据");
        return false;
    }
    setPixmap(QPixmap::fromImage(image));
    return true;
}

bool TFieldImage::ShowStored(const QByteArray &Bytes, QString *Error)
{
    // Clearing first means an empty or unreadable stored value leaves no picture and no change
    // flag.
    ClearValue();
    if (Bytes.isEmpty())
        return true;
    if (!show(Bytes, Error))
        return false;
    m_picture = Bytes;
    return true;
}

bool TFieldImage::SetLoaded(const QByteArray &Bytes)
{
    // Empty or unreadable bytes return before anything is touched, so the previous picture and its
    // flag stay.
    if (Bytes.isEmpty() || !show(Bytes, nullptr))
        return false;
    m_picture = Bytes;
    m_changed = true;
    return true;
}

void TFieldImage::ClearPicture()
{
    m_picture.clear();
    // A change with empty bytes is what distinguishes a removed picture from an untouched empty
    // one.
    m_changed = true;
    clear();
}
