#pragma once

#include "TFieldControl.h"

#include <QByteArray>
#include <QLabel>

// The image of a photo or picture field, shown at its own size (not
// stretched). It keeps the bytes it shows and knows whether the operator
// loaded or cleared its picture: an untouched picture is never written back.
class TFieldImage : public QLabel, public TFieldControl
{
    Q_OBJECT

public:
    explicit TFieldImage(QWidget *parent = nullptr);

    Kind EditorKind() const override { return Image; }
    QByteArray Picture() const override { return m_picture; }
    bool PictureChanged() const override { return m_changed; }
    QString ValueText() const override { return QString(); }
    void SetValueText(const QString &) override {}
    // No picture, and no change to write.
    void ClearValue() override;
    void SetReadOnly(bool) override {}

    // Shows stored bytes as they are (no change to write). Bytes that are no
    // picture show nothing and return false with the reader's reason.
    bool ShowStored(const QByteArray &Bytes, QString *Error = nullptr);
    // A picture the operator loaded; false (nothing changes) when the bytes
    // are no picture.
    bool SetLoaded(const QByteArray &Bytes);
    // The operator removed the picture: the save clears the column.
    void ClearPicture();
    bool HasPicture() const { return !m_picture.isEmpty(); }

private:
    bool show(const QByteArray &Bytes, QString *Error);

    QByteArray m_picture;
    bool m_changed = false;
};
