#pragma once

#include "TFrameBase.h"

#include <functional>

class QLabel;

// Stands in for a content frame that this program does not have yet: it
// takes part in the frame protocol like any frame and says that the function
// is not there yet. A frame that works on the unit tree fills it (through
// FillTree) so that the window stays usable.
class TPlaceholderFrame : public TFrameBase
{
    Q_OBJECT

public:
    TPlaceholderFrame(const QString &FrameClass, const QString &Caption, std::function<void()> FillTree,
                      QWidget *parent = nullptr);

    void EnterFrame() override;

    QString FrameClass() const { return m_frameClass; }
    QString Text() const;

private:
    QString m_frameClass;
    std::function<void()> m_fillTree;
    QLabel *m_label;
};
