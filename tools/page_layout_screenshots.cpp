// Pictures of the basic person page for the documentation: the read-only form
// page of the person editor and the editable contents of the record dialog,
// built by the page controls from the database's page configuration. Run
// under xvfb-run with a program folder whose config.dat reaches a database:
//   page_layout_screenshots <program folder> <read-only.png> <editable.png>
// The first person of the basic table is shown; when there is none, a sample
// person is put into the loaded data only (nothing is written).
#include "ToolSession.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TMainControl.h"
#include "TMessageBoxSink.h"
#include "TPersionInfoManager.h"
#include "TPersonPageControls.h"
#include "TProgramStart.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"
#include "TSysVar.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QSqlQuery>

#include <cstdio>

namespace {

void sampleRow(TQvPersonPage &Page)
{
    TQvPersonTable *t = Page.FindTable(QStringLiteral("a01"));
    if (!t)
        return;
    t->Columns = {QStringLiteral("A0101"), QStringLiteral("A0102"), QStringLiteral("A0102_DIC"),
                  QStringLiteral("A0103"), QStringLiteral("A0104"), QStringLiteral("A0104_DIC"),
                  QStringLiteral("A0105"), QStringLiteral("A0106"), QStringLiteral("A0107"),
                  QStringLiteral("A0107_DIC"), QStringLiteral("A0108"), QStringLiteral("A0108_DIC"),
                  QStringLiteral("A0109"), QStringLiteral("A0110")};
    t->Rows = {{QStringLiteral("张明"), QStringLiteral("1"), QStringLiteral("男"), QStringLiteral("1985-03-12"),
                QStringLiteral("01"), QStringLiteral("汉族"), QStringLiteral("110101198503120015"),
                QStringLiteral("2007-07-01"), QStringLiteral("01"), QStringLiteral("中共党员"), QStringLiteral("21"),
                QStringLiteral("大学本科"), QStringLiteral("010-66881234"),
                QStringLiteral("2007年参加工作。\n2015年起任科长。")}};
}

bool shoot(QWidget &Window, const QString &File)
{
    Window.show();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    return Window.grab().save(File);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <read-only.png> <editable.png>\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    if (SysVar.PersionInfoManager->LoadPages() < 1)
        return 1;
    TQvPersonPage *page = SysVar.PersionInfoManager->Pages.first();
    {
        QSqlQuery q(SysVar.DataCenter->FConnection);
        if (q.exec(QStringLiteral("select parentID, personID from a01 order by sort limit 1")) && q.next())
            SysVar.DataCenter->LoadPersonData(q.value(0).toString(), q.value(1).toString());
        else
            sampleRow(*page);
    }

    TPersonPageControls controls;
    QWidget tab;
    tab.setWindowTitle(page->pageName);
    tab.resize(820, 300);
    auto *tabBox = new QScrollArea(&tab);
    tabBox->setFrameShape(QFrame::NoFrame);
    tabBox->setGeometry(0, 0, 820, 300);
    controls.LayoutPage(tabBox, 0, false, false, QString());
    controls.SetPageValues(tabBox, 0, 0, false);
    if (!shoot(tab, QString::fromLocal8Bit(argv[2])))
        return 1;

    QWidget dialog;
    dialog.setWindowTitle(QStringLiteral("修改信息"));
    dialog.resize(827, 414);
    auto *box = new QScrollArea(&dialog);
    box->setGeometry(8, 9, 811, 374);
    controls.LayoutPage(box, 0, true, false, QString());
    controls.SetPageValues(box, 0, 0, true);
    if (!shoot(dialog, QString::fromLocal8Bit(argv[3])))
        return 1;
    return 0;
}
