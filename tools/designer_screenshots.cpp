// Pictures of the metadata designer for the documentation: the frame beside
// its tree on the basic table's field "性别", and on the basic person page
// with its items. Run under xvfb-run with a program folder whose config.dat
// reaches a database with the seed:
//   designer_screenshots <program folder> <field.png> <page.png>
// Nothing is saved.
#include "ToolSession.h"
#include "TFrameBackConfig.h"
#include "TFrameHost.h"
#include "TMainTreeView.h"
#include "TMessageBoxSink.h"
#include "TreeListModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>

#include <cstdio>

namespace {

class Host : public TFrameHost
{
public:
    void FitLastColumn() override {}
    void SetStatusPanelText(const QString &, int, const QColor &) override {}
    int StatusPanelCount() const override { return 0; }
    void SetSearchColumn(int) override {}
    int QueryPanelHeight() const override { return 88; }
};

TreeListNode *findNode(TMainTreeView *Tree, int Column, const QString &Value, TFrameBackConfig::NodeKind Kind)
{
    for (TreeListNode *n : Tree->Tree()->findNodes(Column, Value))
        if (TFrameBackConfig::KindOf(n) == Kind)
            return n;
    return nullptr;
}

bool shoot(QWidget &Window, TMainTreeView *Tree, TreeListNode *Node, const char *File)
{
    if (!Node) {
        std::fprintf(stderr, "node for %s not found\n", File);
        return false;
    }
    for (TreeListNode *p = Node->parent(); p; p = p->parent())
        Tree->expand(Tree->Tree()->indexOf(p));
    Tree->SetFocusedNode(Node);
    wait(800);
    return Window.grab().save(QString::fromLocal8Bit(File));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <field.png> <page.png>\n", argv[0]);
        return 2;
    }
    TMessageBoxSink boxes;
    SetMessageSink(&boxes);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;

    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *tree = new TMainTreeView(&window);
    tree->Tree()->addColumn(QStringLiteral("名称"), 220);
    tree->header()->hide();
    tree->setFixedWidth(240);
    auto *frame = new TFrameBackConfig(&window);
    row->addWidget(tree);
    row->addWidget(frame, 1);
    Host host;
    TFrameControls c;
    c.Host = &host;
    c.MainTree = tree;
    frame->AttachControls(c);
    frame->EnterFrame();
    window.resize(1200, 720);
    window.show();
    wait(300);

    const bool ok =
        shoot(window, tree, findNode(tree, 2, QStringLiteral("A0102"), TFrameBackConfig::NodeKind::Field), argv[2])
        && shoot(window, tree, findNode(tree, 1, QStringLiteral("0000000001"), TFrameBackConfig::NodeKind::Page),
                 argv[3]);
    // The frame unhooks itself from the tree: it goes first.
    delete frame;
    return ok ? 0 : 1;
}
