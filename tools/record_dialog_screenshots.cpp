// Pictures of the record dialog for the documentation: a record being added
// on the basic person page, and a person being changed. Run under xvfb-run
// with a program folder whose config.dat reaches a database with a unit:
//   record_dialog_screenshots <program folder> <add.png> <modify.png>
// The sample person it shows is written in a transaction that is never
// committed, so the database is left as it was.
#include "ToolSession.h"
#include "DataCenterSql.h"
#include "MessageRoutine.h"
#include "TFieldControl.h"
#include "TFieldDateEdit.h"
#include "TFormPersonModify.h"
#include "TFrameControls.h"
#include "TFramePersonEdit.h"
#include "TMainTreeView.h"
#include "TPersionInfoManager.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TPersonPageControls.h"
#include "TUnitInfo.h"
#include "TreeListModel.h"
#include "TreeListNode.h"
#include "TUserCenter.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeView>
#include <QSqlQuery>

#include <cstdio>

namespace {

// Messages on standard error; questions answer No.
class StderrSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int Kind, const QString &) override
    {
        std::fprintf(stderr, "message %d: %s\n", Kind, Text.toUtf8().constData());
        return false;
    }
};

// The edit whose caption is Caption (the field's page item is found by tag).
QLineEdit *editOf(TFormPersonModify &Dialog, const QString &Caption)
{
    const TQvPersonPage *p = SysVar.PersionInfoManager->Pages.value(Dialog.PageIndex);
    if (!p)
        return nullptr;
    for (const TQvPersonField *f : p->Fields)
        if (f->textName == Caption)
            return qobject_cast<QLineEdit *>(TPersonPageControls::ControlByTag(Dialog.sbPerson, f->ID.toInt()));
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <add.png> <modify.png>\n", argv[0]);
        return 2;
    }
    StderrSink sink;
    SetMessageSink(&sink);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    TBaseDataCenter &dc = *SysVar.DataCenter;
    SysVar.RegUnitType = 1;
    if (SysVar.UserCenter->UserName.isEmpty())
        SysVar.UserCenter->UserName = QStringLiteral("admin");

    bool ok = true;
    try {
        TTransactionScope scope(dc);
        QSqlQuery top = dc.OpenForwardOnly(
            QStringLiteral("select Unit_ID from org_unit where sysType='0' order by FLevel, Flag_Order"));
        if (!top.next()) {
            std::fprintf(stderr, "no unit in the database\n");
            return 1;
        }
        const QString unitID = top.value(0).toString();
        SysVar.UnitInfo->UnitID = unitID;
        SysVar.UnitInfo->ParentID = QStringLiteral("-1");
        dc.ExecSql(QStringLiteral("insert into a01 (ID, parentID, personID, sort, flag, flag1, cDate, A0101, A0102, "
                                  "A0103, A0104, A0105, A0106, A0107, A0108, A0109, A0110) values (?,?,?,9999,0,0,now(),"
                                  "?,'1','1985-03-12','01','110105198503120034','2007-07-01',?,?,'13912345678',?)"),
                   {QStringLiteral("SHOT-A01"), unitID, QStringLiteral("SHOT-PERSON"), QStringLiteral("张晓明"),
                    QStringLiteral("01"), QStringLiteral("21"), QStringLiteral("2007年起在本单位从事社保经办工作。")});

        QWidget left;
        left.resize(220, 700);
        TMainTreeView tree(&left);
        TFramePersonEdit frame;
        frame.resize(1000, 700);
        TFrameControls controls;
        controls.MainTree = &tree;
        controls.LeftPanel = &left;
        frame.AttachControls(controls);
        frame.show();
        frame.EnterFrame();
        frame.pcPerson->setCurrentIndex(0);

        QString picture;
        frame.RunRecordDialog = [&](TFormPersonModify &Dialog) {
            Dialog.show();
            if (Dialog.Mode == 0) {
                if (QLineEdit *name = editOf(Dialog, QStringLiteral("姓名")))
                    name->setText(QStringLiteral("李明"));
                if (QLineEdit *number = editOf(Dialog, QStringLiteral("公民身份号码")))
                    number->setText(QStringLiteral("11010519900101"));
            }
            if (QLineEdit *name = editOf(Dialog, QStringLiteral("姓名")))
                name->setFocus();
            wait(800);
            ok = Dialog.grab().save(picture) && ok;
        };
        picture = QString::fromLocal8Bit(argv[2]);
        frame.EditRecord(0);
        // The sample person, last in the list.
        const int rows = frame.PersonList()->topLevelCount();
        if (rows > 0)
            frame.PersonListTreeView->setCurrentIndex(
                frame.PersonList()->indexOf(frame.PersonList()->topLevelNode(rows - 1)));
        picture = QString::fromLocal8Bit(argv[3]);
        frame.EditRecord(1);
        frame.LeaveFrame();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", DataCenterSql::ErrorText(e).toUtf8().constData());
        return 1;
    }
    return ok ? 0 : 1;
}
