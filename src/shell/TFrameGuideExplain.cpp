#include "TFrameGuideExplain.h"

#include "TBmpButton.h"
#include "TSysVar.h"
#include "TformAllExportPerson.h"
#include "TformAllImportPerson.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>

namespace {

constexpr int PictureWidth = 820;
constexpr int PictureHeight = 517;
constexpr int ButtonWidth = 150;
constexpr int ButtonHeight = 44;

} // namespace

TFrameGuideExplain::TFrameGuideExplain(ActionRunner RunAction, QWidget *parent)
    : TFrameBase(parent),
      ExportUnitData([] { TformAllExportPerson::ShowAllExportPerson(); }),
      ReceiveUnitData([] { TformAllImportPerson::ShowAllImportPerson(); }),
      m_runAction(std::move(RunAction))
{
    setObjectName(QStringLiteral("TFrameGuideExplain"));
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, PictureWidth, PictureHeight);
    Image1->setScaledContents(true);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    const QPixmap picture(SysVar.SysPath + PictureFile());
    if (picture.isNull())
        Image1->hide();
    else
        Image1->setPixmap(picture);

    const auto button = [this](int Number, const char *Caption, int X, int Y) {
        auto *b = new TBmpButton(QString::fromUtf8(Caption), this);
        b->setObjectName(QStringLiteral("RzBmpButton%1").arg(Number));
        b->setGeometry(X, Y, ButtonWidth, ButtonHeight);
        b->SetPictureFiles(SysVar.SysPath + ButtonFile(Number, false), SysVar.SysPath + ButtonFile(Number, true));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    // Three in a row near the top, left to right, one near the bottom right.
    RzBmpButton2 = button(2, "单位信息维护", 95, 40);
    RzBmpButton1 = button(1, "人员信息维护", 335, 40);
    RzBmpButton3 = button(3, "导出单位人员信息", 575, 40);
    RzBmpButton4 = button(4, "接收单位人员信息", 575, 430);

    connect(RzBmpButton2, &QPushButton::clicked, this, [this] {
        if (m_runAction)
            m_runAction(QStringLiteral("actUnit"));
    });
    connect(RzBmpButton1, &QPushButton::clicked, this, [this] {
        if (m_runAction)
            m_runAction(QStringLiteral("actPersonEdit"));
    });
    connect(RzBmpButton3, &QPushButton::clicked, this, [this] {
        if (ExportUnitData)
            ExportUnitData();
    });
    connect(RzBmpButton4, &QPushButton::clicked, this, [this] {
        if (ReceiveUnitData)
            ReceiveUnitData();
    });
}

TFrameGuideExplain::~TFrameGuideExplain() = default;

QString TFrameGuideExplain::ButtonFile(int Button, bool Pointed)
{
    return QStringLiteral("image/guide-button%1%2.bmp").arg(Button).arg(Pointed ? QStringLiteral("b") : QStringLiteral("a"));
}

void TFrameGuideExplain::EnterFrame()
{
    TFrameBase::EnterFrame();
    if (LeftPanel)
        LeftPanel->hide();
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

void TFrameGuideExplain::LeaveFrame()
{
    if (LeftPanel)
        LeftPanel->show();
    TFrameBase::LeaveFrame();
}
