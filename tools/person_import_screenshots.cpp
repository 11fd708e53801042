// Pictures of the person template dialog and of the three pages of the person
// import wizard for the documentation: the template written for the
// database's importable pages, then two workbooks imported into the first top
// unit (one made from the template and filled with two persons, one with a
// sheet missing), so that the log shows a success and a failure. Run under
// xvfb-run with a program folder whose config.dat reaches a database; the
// imported rows stay in it:
//   person_import_screenshots <program folder> <template.png> <files.png> <pages.png> <import.png>
#include "ToolSession.h"
#include "MessageRoutine.h"
#include "TExcelApplication.h"
#include "TImportPerson.h"
#include "TformImportUnitFromExcel.h"
#include "TformPersonExcelModel.h"

#include <QApplication>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Questions answered Yes, everything else only noted.
class QuietSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int Kind, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", Text.toUtf8().constData());
        return Kind == 3;
    }
};

bool save(QWidget &W, const char *File)
{
    wait(600);
    return W.grab().save(QString::fromLocal8Bit(File));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s <program folder> <template.png> <files.png> <pages.png> <import.png>\n", argv[0]);
        return 2;
    }
    QuietSink sink;
    SetMessageSink(&sink);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    QString unitID;
    {
        QSqlQuery q(SysVar.DataCenter->FConnection);
        q.exec(QStringLiteral("SELECT Unit_ID FROM org_unit WHERE sysType='0' ORDER BY FLevel, Flag_Order LIMIT 1"));
        if (q.next())
            unitID = q.value(0).toString();
    }
    if (unitID.isEmpty()) {
        std::fprintf(stderr, "no unit in the database\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!SysVar.DataCenter->LoadImportPages(PersonImport::PersonImportConfig) || PersonImport::PersonImportConfig.isEmpty()) {
        std::fprintf(stderr, "no importable pages\n");
        return 1;
    }

    // The template dialog, done.
    const QString good = dir.filePath(QStringLiteral("人员信息(第一批).xlsx"));
    TformPersonExcelModel model(good);
    if (!model.GenerateTemplate())
        return 1;
    model.show();
    if (!save(model, argv[2]))
        return 1;
    model.hide();

    const QString bad = dir.filePath(QStringLiteral("人员信息(缺少工作簿).xlsx"));
    try {
        TExcelApplication x;
        TExcelWorkbook &b = x.WorkBooks().Open(good);
        const PersonImport::TImportPerson &first = PersonImport::PersonImportConfig.first();
        QList<QStringList> rows;
        for (int i = 1; i <= 2; ++i) {
            QStringList row;
            if (first.pageCode == QLatin1String("0000000002"))
                row << QStringLiteral("U1");
            row << QStringLiteral("示例%1").arg(i) << (i == 1 ? QStringLiteral("张三") : QStringLiteral("李四"));
            rows << row;
        }
        b.Sheets(1).Cells(2, 1).SetValues(rows);
        b.SaveAs(good);
        b.Sheets(b.SheetsCount()).Delete();
        b.SaveAs(bad);
        x.Quit();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    TformImportUnitFromExcel wizard(unitID, QString());
    wizard.ChooseFiles = [&](const QString &, const QString &, const QString &) { return QStringList{good, bad}; };
    wizard.InitWizard();
    wizard.show();
    wizard.btnSelectClick();
    if (!save(wizard, argv[3]))
        return 1;
    wizard.btnNextClick();
    if (!save(wizard, argv[4]))
        return 1;
    wizard.btnNextClick();
    return save(wizard, argv[5]) && wizard.Notebook->currentWidget() == wizard.nbStart ? 0 : 1;
}
