// Pictures of the exchange dialogs for the documentation: the unit data
// export after a real export of the logged-in unit, the receive with that
// package listed and received, the person file export and receive, and the
// structure dialog in both modes. Run under xvfb-run with a program folder
// whose config.dat reaches a database:
//   exchange_dialogs_screenshots <program folder> <output folder> [password]
// It logs in as "admin" (the initial password unless one is given). Files go
// to a temporary folder, and every receive runs inside a transaction that is
// rolled back, so the database is left as it was.
#include "ToolSession.h"
#include "MessageRoutine.h"
#include "TBuildSettings.h"
#include "TExchangeFileChooser.h"
#include "TFormIEPersonReport.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TformAllExportPerson.h"
#include "TformAllImportPerson.h"
#include "TformExportPerson.h"
#include "TformImportPerson.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>

namespace {

// Messages are written to standard error; questions answer No.
class QuietSink : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int, const QString &) override
    {
        std::fprintf(stderr, "message: %s\n", Text.toUtf8().constData());
        return false;
    }
};

class GivenPaths : public TExchangeFileChooser
{
public:
    QString SaveFile(QWidget *, const Request &What) override { return Dir + u'/' + What.ProposedName + u'.' + What.DefaultSuffix; }
    QString OpenFile(QWidget *, const Request &) override { return Open; }
    QStringList OpenFiles(QWidget *, const Request &) override { return OpenMany; }
    QString Folder(QWidget *) override { return Dir; }

    QString Dir;
    QString Open;
    QStringList OpenMany;
};

bool save(QWidget &Form, const QString &Folder, const char *Name)
{
    Form.show();
    wait(700);
    const QString path = QDir(Folder).filePath(QString::fromLatin1(Name));
    if (!Form.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.toUtf8().constData());
        return false;
    }
    return true;
}

// The logged-in unit as the picker hands it back (its name as the unit tree shows it).
QString g_unitName;

TNodeData topUnit()
{
    TNodeData d;
    d.UnitID = SysVar.UnitInfo->UnitID;
    d.UnitName = g_unitName;
    return d;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program folder> <output folder> [password]\n", argv[0]);
        return 2;
    }
    QuietSink quiet;
    SetMessageSink(&quiet);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    if (!LoginAsAdmin(argc > 3 ? QString::fromLocal8Bit(argv[3]) : TBuildSettings::InitialOperatorPassword()))
        return 1;
    SysVar.DataCenter->GetParentUnitID(SysVar.UnitInfo->ParentID);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QTemporaryDir tmp;
    GivenPaths paths;
    paths.Dir = tmp.path();
    SetExchangeFileChooser(&paths);
    bool ok = true;

    // 导出单位数据: the top unit written as ".dps" and as ".dpsn".
    QString dps, dpsn;
    QString unitName;
    {
        TformAllExportPerson form;
        form.InitDialog();
        TreeListNode *top = form.Tree()->firstNode();
        form.tvSelectUnitClick(top);
        unitName = form.editUnitName->text();
        g_unitName = unitName;
        dpsn = tmp.path() + u'/' + unitName + QStringLiteral(".dpsn");
        form.NodeData.FileName = dpsn;
        form.editFileName->setText(QFileInfo(dpsn).fileName());
        form.buttonCancelClick();
        form.buttonSelectFileClick();
        dps = form.NodeData.FileName;
        if (form.Periods->rowCount() > 0)
            form.Periods->item(0, 0)->setCheckState(Qt::Checked);
        form.buttonCancelClick();
        form.tvSelectUnit->setCurrentIndex(form.Tree()->indexOf(top));
        ok &= save(form, out, "exchange-unit-export.png");
    }
    // 接收单位数据: both listed; the ".dps" received and rolled back, No to the ".dpsn".
    {
        TformAllImportPerson form;
        form.InitDialog();
        TreeListNode *top = form.Tree()->firstNode();
        form.tvSelectUnitClick(top);
        form.tvSelectUnit->setCurrentIndex(form.Tree()->indexOf(top));
        form.rbSelectFile->setChecked(true);
        paths.OpenMany = {dps, dpsn};
        form.buttonSelectFileClick();
        {
            TTransactionScope scope = SysVar.DataCenter->Transaction();
            form.buttonCancelClick();
        }
        ok &= save(form, out, "exchange-unit-receive.png");
    }
    // 导出信息: the top unit's persons, the first two ticked, written.
    QString psn;
    {
        TformExportPerson form;
        form.SelectUnit = [](const QString &, TNodeData &Data, QWidget *) {
            const TNodeData top = topUnit();
            Data.UnitID = top.UnitID;
            Data.UnitName = top.UnitName;
            return true;
        };
        form.buttonUnitClick();
        for (int i = 0; i < 2 && i < form.List()->topLevelCount(); ++i)
            form.List()->setCheckState(form.List()->topLevelNode(i), Qt::Checked);
        form.buttonSelectFileClick();
        psn = form.NodeData.FileName;
        form.buttonCancelClick();
        ok &= save(form, out, "exchange-person-export.png");
    }
    // 导入信息: that file received into the top unit and rolled back.
    {
        TformImportPerson form;
        form.SelectUnit = [](const QString &, TNodeData &Data, QWidget *) {
            const TNodeData top = topUnit();
            Data.UnitID = top.UnitID;
            Data.UnitName = top.UnitName;
            return true;
        };
        paths.Open = psn;
        form.buttonSelectFileClick();
        form.buttonUnitClick();
        {
            TTransactionScope scope = SysVar.DataCenter->Transaction();
            form.buttonCancelClick();
        }
        ok &= save(form, out, "exchange-person-receive.png");
    }
    // 导出报表结构 after an export; 导入报表结构 with a file chosen.
    {
        TFormIEPersonReport form(0);
        form.show();
        form.editSaveFileButtonClick();
        form.btnBKClick();
        ok &= save(form, out, "exchange-structure-export.png");
        TFormIEPersonReport in(1);
        paths.Open = form.FileName;
        in.show();
        in.editSelectNameButtonClick();
        ok &= save(in, out, "exchange-structure-import.png");
    }
    SetExchangeFileChooser(nullptr);
    return ok ? 0 : 1;
}
