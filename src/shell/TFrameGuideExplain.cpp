/*
 * Builds the start page: a picture of the working sequence at a fixed size, with four picture
 * buttons placed at absolute positions on it. Every click first asks mayRun, which is true when no
 * MayRun hook is set. Two buttons then hand an action name to the runner given by the main window.
 * The other two call the replaceable ExportUnitData and ReceiveUnitData hooks. EnterFrame greys
 * out the buttons the operator may not use, hides the shared left panel and paints a white
 * background; LeaveFrame shows the panel again.
 */
#include "TFrameGuideExplain.h"

#include "TBmpButton.h"
#include "TSysVar.h"
#include "TformAllExportPerson.h"
#include "TformAllImportPerson.h"

#include <QLabel>
#include <QPalette>
#include <QPixmap>

namespace {

// The picture label is stretched to exactly this size, and the button coordinates below assume it.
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
    // The picture is read from the program's folder. If it is missing, the label is hidden but the
    // buttons are still created and work.
    const QPixmap picture(SysVar.SysPath + PictureFile());
    if (picture.isNull())
        Image1->hide();
    else
        Image1->setPixmap(picture);

    const auto button = [this](int Number, const char *Caption, int X, int Y) {
        auto *b = new TBmpButton(QString::fromUtf8(Caption), this);
        b->setObjectName(QStringLiteral("RzBmpButton%1").arg(Number));
        b->setGeometry(X, Y, ButtonWidth, ButtonHeight);
        // Each button gets an up picture and a pointed picture; for button 2 these are
        // image/guide-button2a.bmp and image/guide-button2b.bmp.
        b->SetPictureFiles(SysVar.SysPath + ButtonFile(Number, false), SysVar.SysPath + ButtonFile(Number, true));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    // Three in a row near the top, left to right, one near the bottom right.
    RzBmpButton2 = button(2, "单位信息维护", 95, 40);
    RzBmpButton1 = button(1, "人员信息维护", 335, 40);
    RzBmpButton3 = button(3, "导出单位人员信息", 575, 40);
    RzBmpButton4 = button(4, "接收单位人员信息", 575, 430);

    // The permission test runs again on every click, so a button still does nothing even if it was
    // re-enabled by something other than EnterFrame.
    const auto runs = [this](TBmpButton *Button, const char *Action, const std::function<void()> &Run) {
        connect(Button, &QPushButton::clicked, this, [this, Action, Run] {
            if (mayRun(QString::fromLatin1(Action)))
                Run();
        });
    };
    const auto action = [this](const char *Name) {
        // Without a runner the click is silently ignored.
        return [this, Name] {
            if (m_runAction)
                m_runAction(QString::fromLatin1(Name));
        };
    };
    runs(RzBmpButton2, "actUnit", action("actUnit"));
    runs(RzBmpButton1, "actPersonEdit", action("actPersonEdit"));
    // The hook is read when the click happens, not captured here, so a replacement assigned after
    // construction takes effect. An empty hook does nothing.
    runs(RzBmpButton3, "actPersonExport", [this] {
        if (ExportUnitData)
            ExportUnitData();
    });
    runs(RzBmpButton4, "actPersonImport", [this] {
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
    // The permissions are read on each entry, so a change to MayRun or to the operator's rights
    // shows the next time the page is entered.
    RzBmpButton2->setEnabled(mayRun(QStringLiteral("actUnit")));
    RzBmpButton1->setEnabled(mayRun(QStringLiteral("actPersonEdit")));
    RzBmpButton3->setEnabled(mayRun(QStringLiteral("actPersonExport")));
    RzBmpButton4->setEnabled(mayRun(QStringLiteral("actPersonImport")));
    // LeftPanel comes from TFrameBase and may be null; the page only hides the panel when there is
    // one.
    if (LeftPanel)
        LeftPanel->hide();
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

void TFrameGuideExplain::LeaveFrame()
{
    // The panel is shown before the base leave runs, the reverse of the order in EnterFrame.
    if (LeftPanel)
        LeftPanel->show();
    TFrameBase::LeaveFrame();
}
