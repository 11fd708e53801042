/*
 * Shows a centred, enlarged grey label saying the named function is not provided yet. Each time
 * the frame is entered it runs the base entry step, then the optional tree-filling callback.
 */
#include "TPlaceholderFrame.h"

#include <QLabel>
#include <QVBoxLayout>

TPlaceholderFrame::TPlaceholderFrame(const QString &FrameClass, const QString &Caption, std::function<void()> FillTree,
                                     QWidget *parent)
    : TFrameBase(parent), m_frameClass(FrameClass), m_fillTree(std::move(FillTree)), m_label(new QLabel(this))
{
    setObjectName(FrameClass);
    auto *layout = new QVBoxLayout(this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setText(QStringLiteral("“%1”尚未提供。").arg(Caption));
    QFont f = m_label->font();
    f.setPointSize(f.pointSize() + 3);
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: #5a6b7d;"));
    layout->addStretch(1);
    layout->addWidget(m_label);
    layout->addStretch(2);
}

QString TPlaceholderFrame::Text() const
{
    return m_label->text();
}

void TPlaceholderFrame::EnterFrame()
{
    // The base step runs first, so the tree is filled only after the frame has entered; an empty
    // callback is skipped.
    TFrameBase::EnterFrame();
    if (m_fillTree)
        m_fillTree();
}
