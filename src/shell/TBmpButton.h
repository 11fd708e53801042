#pragma once

#include <QPixmap>
#include <QPushButton>

// A button of the login window: its own pictures when it has them (the "up"
// picture, the "hot" one while pointed at), otherwise a plain button. Pointing
// at it moves it one pixel right and down; leaving moves it back. Disabled, its
// picture is greyed, pointing at it does nothing and the cursor is the arrow.
class TBmpButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TBmpButton(const QString &Text, QWidget *Parent = nullptr);

    // Loads the pictures whose files exist; a missing file keeps what was there.
    void SetPictureFiles(const QString &UpFile, const QString &HotFile);
    bool HasPicture() const { return !m_up.isNull(); }
    bool Pointed() const { return m_pointed; }

protected:
    void changeEvent(QEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    QPixmap m_up;
    QPixmap m_hot;
    bool m_pointed = false;
};
