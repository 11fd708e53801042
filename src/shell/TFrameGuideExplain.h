#pragma once

#include "TFrameBase.h"

#include <functional>

class QLabel;
class TBmpButton;

// The start page ("系统操作流程"): the system's working sequence as one
// picture, with four picture buttons leading to its main steps. The unit
// tree is hidden while it is shown.
class TFrameGuideExplain : public TFrameBase
{
    Q_OBJECT

public:
    // Runs a main-window action by its name.
    using ActionRunner = std::function<void(const QString &ActionName)>;

    explicit TFrameGuideExplain(ActionRunner RunAction, QWidget *parent = nullptr);
    ~TFrameGuideExplain() override;

    void EnterFrame() override;
    void LeaveFrame() override;

    // The pictures of image/ beside the program: the sequence and each
    // button's "up" and pointed pictures.
    static QString PictureFile() { return QStringLiteral("image/guide.jpg"); }
    static QString ButtonFile(int Button, bool Pointed);

    // The unit data export and receive (the exchange dialogs unless replaced).
    // A receive from here does not reload the unit tree.
    std::function<void()> ExportUnitData;
    std::function<void()> ReceiveUnitData;
    // Whether the operator may run a main-window action (none: every one).
    // A button whose action he may not run is disabled on entry and does
    // nothing: the unit frame "actUnit", the person editor "actPersonEdit",
    // the export "actPersonExport" and the receive "actPersonImport".
    std::function<bool(const QString &ActionName)> MayRun;

    QLabel *Image1 = nullptr;
    TBmpButton *RzBmpButton2 = nullptr; // 单位信息维护
    TBmpButton *RzBmpButton1 = nullptr; // 人员信息维护
    TBmpButton *RzBmpButton3 = nullptr; // 导出单位人员信息
    TBmpButton *RzBmpButton4 = nullptr; // 接收单位人员信息

private:
    bool mayRun(const QString &ActionName) const { return !MayRun || MayRun(ActionName); }

    ActionRunner m_runAction;
};
