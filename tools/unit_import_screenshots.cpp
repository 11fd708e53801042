// Pictures of the batch unit import ("批量导入单位信息") for the documentation:
// its first page with a workbook of five units chosen, and its second page
// after the import, the log showing one code that is taken and one empty
// dictionary cell. Run under xvfb-run with a program folder whose config.dat
// reaches a database:
//   unit_import_screenshots <program folder> <files.png> <log.png> [password]
// It logs in as "admin" (the initial password unless one is given); the
// imported units go below the logged-in unit in a transaction that is rolled
// back at the end: it saves nothing.
#include "ToolSession.h"
#include "TBuildSettings.h"
#include "TExcelApplication.h"
#include "TMessageBoxSink.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TformMutImportUnit.h"
#include "UnitImportFields.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QString writeWorkbook(const QString &File, const QString &TakenCode)
{
    QStringList captions;
    for (const TUnitImportField &f : UnitImportFields)
        captions << QString::fromUtf8(f.Caption);
    const auto row = [](const char *Code, const char *Name, const char *Kind, const char *Tel) {
        return QStringList{QString::fromUtf8(Code), QString::fromUtf8(Name), QString::fromUtf8(Kind),
                           QString::fromUtf8(Tel), QString(), QStringLiteral("11*北京"),
                           QStringLiteral("北京市海淀区学院路 12 号"), QStringLiteral("100080"),
                           QStringLiteral("1*企业"), QStringLiteral("A*农业")};
    };
    QList<QStringList> rows{row("S101", "第一分公司", "110*国有企业", "010-62345678"),
                            row("S102", "第二分公司", "120*集体企业", "010-62345679"),
                            row("S103", "第三分公司", "", "010-62345680"),
                            row("S104", "第四分公司", "110*国有企业", "010-62345681")};
    rows << row("S105", "重复代码单位", "110*国有企业", "010-62345682");
    rows.last()[0] = TakenCode;
    TExcelApplication excel;
    TExcelWorkbook &book = excel.WorkBooks().Add();
    TExcelWorksheet sheet = book.Sheets(1);
    sheet.SetName(QStringLiteral("单位信息"));
    sheet.Cells(1, 1).SetValues({captions});
    sheet.Cells(2, 1).SetValues(rows);
    book.SaveAs(File);
    excel.Quit();
    return File;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <files.png> <log.png> [password]\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    if (!LoginAsAdmin(argc > 4 ? QString::fromLocal8Bit(argv[4]) : TBuildSettings::InitialOperatorPassword()))
        return 1;
    TBaseDataCenter &dc = *SysVar.DataCenter;
    QString takenCode = QStringLiteral("S101");
    {
        TQueryCloser closer(dc.FQuery);
        dc.OpenSql(QStringLiteral("select unit_code from org_unit where Unit_ID=?"), {SysVar.UnitInfo->UnitID});
        if (dc.FQuery.next() && !dc.FQuery.value(0).toString().isEmpty())
            takenCode = dc.FQuery.value(0).toString();
    }
    QTemporaryDir dir;
    const QString file = writeWorkbook(dir.filePath(QStringLiteral("单位导入.xlsx")), takenCode);
    TTransactionScope rolledBack = dc.Transaction(); // never committed

    TformMutImportUnit form(SysVar.UnitInfo->UnitID, 1);
    form.Prepare();
    form.ChooseOpenFile = [&file](const QString &, const QString &, const QString &) { return file; };
    form.show();
    form.btnSelectClick();
    wait(800);
    bool ok = form.grab().save(QString::fromLocal8Bit(argv[2]));
    form.StartImport();
    wait(800);
    ok = form.grab().save(QString::fromLocal8Bit(argv[3])) && ok;
    return ok ? 0 : 1;
}
