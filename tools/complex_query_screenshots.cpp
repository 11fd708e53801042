// Pictures of the complex query frame for the documentation: its condition
// page with two conditions and six display columns, and its result page after
// the run. Run under xvfb-run with a program folder whose config.dat reaches a
// database with the seed's person pages (the large benchmark database shows
// the most):
//   complex_query_screenshots <program folder> <conditions.png> <result.png>
// Nothing is saved.
#include "ToolSession.h"
#include "QueryToolKit.h"
#include "MessageRoutine.h"
#include "TConditionDicEdit.h"
#include "TFrameComplexQuery.h"
#include "TMainTreeView.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <conditions.png> <result.png>\n", argv[0]);
        return 2;
    }
    ToolErrorOutput messages;
    SetMessageSink(&messages);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;

    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QHBoxLayout(&window);
    // The frame unhooks itself from the tree when it is freed, so it is made
    // first: children are freed in the order they were made.
    auto *frame = new TFrameComplexQuery(&window);
    auto *tree = new TMainTreeView(&window);
    tree->setFixedWidth(180);
    layout->addWidget(tree);
    layout->addWidget(frame, 1);
    TFrameControls controls;
    controls.MainTree = tree;
    frame->AttachControls(controls);
    window.show();
    frame->EnterFrame();
    if (frame->cbPageInfo->count() == 0)
        return 1;

    // 性别 is 女 and the name holds 张.
    ChooseToolField(*frame, 0, QStringLiteral("性别"));
    if (auto *dic = qobject_cast<TConditionDicEdit *>(frame->ValueEditor())) {
        dic->setToolTip(QStringLiteral("2"));
        dic->setText(QStringLiteral("女"));
    }
    frame->RzBitBtn3Click();
    ChooseToolField(*frame, 0, QStringLiteral("姓名"));
    frame->cbSign->setCurrentText(QStringLiteral("匹配"));
    if (auto *edit = qobject_cast<QLineEdit *>(frame->ValueEditor()))
        edit->setText(QStringLiteral("张"));
    frame->RzBitBtn3Click();
    ShowToolFields(*frame, 0, 4);
    if (frame->cbSourcePageInfo->count() > 1)
        ShowToolFields(*frame, 1, 2);
    frame->edtName->setText(QStringLiteral("张姓女职工"));
    frame->memDescr->setPlainText(QStringLiteral("姓名含“张”的女职工"));
    wait(500);
    if (!window.grab().save(QString::fromLocal8Bit(argv[2])))
        return 1;

    frame->btnOKClick();
    wait(800);
    if (!window.grab().save(QString::fromLocal8Bit(argv[3])))
        return 1;
    return 0;
}
