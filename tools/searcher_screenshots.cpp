// Pictures of the searcher frames for the documentation: the configuration
// frame with a searcher loaded, the runner with that searcher chosen, and the
// runner after "查询". Run under xvfb-run with a program folder whose
// config.dat reaches a database with the seed's person pages (the large
// benchmark database shows the most):
//   searcher_screenshots <program folder> <config.png> <runner.png> <result.png>
// The searcher is saved inside a transaction that is rolled back at the end:
// nothing stays in the database.
#include "ToolSession.h"
#include "QueryToolKit.h"
#include "DataCenterSql.h"
#include "TBaseDataCenter.h"
#include "TConditionDicEdit.h"
#include "TConditionEditors.h"
#include "TMainTreeView.h"
#include "TSysVar.h"
#include "TformQueryConfig.h"
#include "TframeQuery.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>

#include <cstdio>

namespace {

void addCondition(TformQueryConfig &f, int Page, const QString &Caption)
{
    if (ChooseToolField(f, Page, Caption))
        f.RzBitBtn3Click();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <program folder> <config.png> <runner.png> <result.png>\n", argv[0]);
        return 2;
    }
    ToolErrorOutput messages;
    SetMessageSink(&messages);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control || !SysVar.DataCenter)
        return 1;
    TTransactionScope scope(*SysVar.DataCenter); // never committed

    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QHBoxLayout(&window);
    // The frames are made before the tree, so that they go first when the
    // window is freed (a frame unhooks itself from the tree).
    auto *config = new TformQueryConfig(&window);
    auto *runner = new TframeQuery(&window);
    runner->hide();
    auto *tree = new TMainTreeView(&window);
    tree->setFixedWidth(180);
    layout->addWidget(tree);
    layout->addWidget(config, 1);
    layout->addWidget(runner, 1);
    TFrameControls controls;
    controls.MainTree = tree;
    config->AttachControls(controls);
    window.show();
    config->EnterFrame();
    if (config->cbPageInfo->count() == 0)
        return 1;

    // A searcher by name, sex and birth date, bound to the first page.
    config->RzBitBtn4Click();
    config->edtName->setText(QStringLiteral("按姓名性别查询"));
    config->editMemo->setText(QStringLiteral("姓名、性别和出生日期，在运行时填写"));
    addCondition(*config, 0, QStringLiteral("姓名"));
    addCondition(*config, 0, QStringLiteral("性别"));
    addCondition(*config, 0, QStringLiteral("出生日期"));
    ShowToolFields(*config, 0, 5);
    config->cbSet->setChecked(true);
    config->cbSetClick();
    config->cbPageSheet->setCurrentIndex(0);
    config->btnSaveConClick();
    const QString key = config->CurQryInfo.QueryID;
    if (key.isEmpty())
        return 1;
    wait(500);
    if (!window.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;

    config->hide();
    config->LeaveFrame();
    runner->show();
    runner->AttachControls(controls);
    runner->EnterFrame();
    const QList<TreeListNode *> rows = tree->Tree()->findNodes(1, key);
    if (!rows.isEmpty())
        tree->SetFocusedNode(rows.first());
    // 性别 is 女.
    for (int i = 0; i < runner->Config.Wheres.size(); ++i)
        if (auto *dic = qobject_cast<TConditionDicEdit *>(TConditionEditors::ConditionEditor(runner->sbQuery, i))) {
            dic->setToolTip(QStringLiteral("2"));
            dic->setText(QStringLiteral("女"));
        }
    wait(500);
    if (!window.grab().save(QString::fromLocal8Bit(argv[3])))
        return 1;
    runner->buttonQueryClick();
    wait(800);
    if (!window.grab().save(QString::fromLocal8Bit(argv[4])))
        return 1;
    return 0;
}
