// A picture of the dictionary maintenance dialog for the documentation: a
// dictionary opened and an item being added below one of its items. Run under
// xvfb-run with a program folder whose config.dat reaches a database:
//   dic_set_screenshot <program folder> <picture.png>
#include "ToolSession.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TDicListModel.h"
#include "TMainControl.h"
#include "TMessageBoxSink.h"
#include "TProgramStart.h"
#include "TSysVar.h"
#include "TformDicSet.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <cstdio>

namespace {

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <program folder> <picture.png>\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;

    TformDicSet form;
    form.show();
    form.Prepare();
    // The first dictionary with items, opened; its first item focused.
    TDicListModel *model = form.Model();
    for (int i = 0; i < model->topLevelCount(); ++i) {
        TreeListNode *dic = model->topLevelNode(i);
        form.ExpandNode(dic);
        if (dic->childCount() == 0)
            continue;
        form.tvDicSet->expand(model->indexOf(dic));
        form.FocusNode(dic->child(0));
        form.buttonAddNextLevel->click();
        form.edit2->setText(QStringLiteral("中国"));
        form.edit22->setText(QStringLiteral("ZG"));
        break;
    }
    wait(800);
    return form.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
