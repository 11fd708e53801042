/*
 * Lets the operator choose a local unit, a server unit and per-table report conditions, then runs
 * an online upload. The constructor builds both unit trees on their own models and wires the
 * buttons; FormShow, called before exec, builds one condition page per report table and fills the
 * local tree. m_tabs holds, for each tab index, the condition records and their edits and check
 * boxes. Choice reads the focused nodes, the two check boxes and the current control values into
 * one record; btnImportClick passes it to a new TOnlineReportUpload and, when the upload stops,
 * focusStop moves focus to the control it names.
 */
#include "TformOnlineReport.h"

#include "ClientRequests.h"
#include "DataCenterSql.h"
#include "ImageStrip.h"
#include "MessageRoutine.h"
#include "OnlineReportEntries.h"
#include "TBaseDataCenter.h"
#include "TOnlineReportTable.h"
#include "TServerUnitTreeModel.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TrimText.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace {

// The local tree model keeps the unit ID in this column; Choice reads LocalUnitID from it.
constexpr int UnitIDColumn = 3; // Unit_ID of a local unit-tree node

QLabel *caption(const QString &Text, QWidget *Parent)
{
    return new QLabel(Text, Parent);
}

} // namespace

// Both models are children of the dialog and are freed with it.
TformOnlineReport::TformOnlineReport(QWidget *parent)
    : QDialog(parent), m_localModel(new TreeListModel(this)), m_serverModel(new TServerUnitTreeModel(this))
{
    setObjectName(QStringLiteral("formOnlineReport"));
    setWindowTitle(QStringLiteral("在线上报数据"));

    auto *conditions = new QGroupBox(QStringLiteral("上报条件选择"), this);
    pcOnlineReport = new QTabWidget(conditions);
    pcOnlineReport->setObjectName(QStringLiteral("pcOnlineReport"));
    auto *cl = new QVBoxLayout(conditions);
    cl->addWidget(pcOnlineReport);

    auto *units = new QGroupBox(QStringLiteral("单位信息"), this);
    tlUnit = new QTreeView(units);
    tlUnit->setObjectName(QStringLiteral("tlUnit"));
    tlUnit->setModel(m_localModel);
    tlOnlineUnit = new QTreeView(units);
    tlOnlineUnit->setObjectName(QStringLiteral("tlOnlineUnit"));
    tlOnlineUnit->setModel(m_serverModel);
    // The server model sets up its own view columns; the local model does the same in FormShow,
    // once it has been filled.
    m_serverModel->applyTo(tlOnlineUnit);
    const QList<QIcon> images = LoadTreeImages();
    m_localModel->setImages(images);
    m_serverModel->setImages(images);
    for (QTreeView *v : {tlUnit, tlOnlineUnit}) {
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    edtUserID = new QLineEdit(units);
    edtUserID->setObjectName(QStringLiteral("edtUserID"));
    edtPW = new QLineEdit(units);
    edtPW->setObjectName(QStringLiteral("edtPW"));
    edtPW->setEchoMode(QLineEdit::Password);
    btn1 = new QPushButton(QStringLiteral("在线获取上报单位"), units);
    btn1->setObjectName(QStringLiteral("btn1"));
    cbIncludeSub = new QCheckBox(QStringLiteral("包括子单位数据"), units);
    cbIncludeSub->setObjectName(QStringLiteral("cbIncludeSub"));
    cbRebuild = new QCheckBox(QStringLiteral("重新建立服务端子单位树"), units);
    cbRebuild->setObjectName(QStringLiteral("cbRebuild"));

    auto *ul = new QGridLayout(units);
    ul->addWidget(caption(QStringLiteral("本地单位机构树"), units), 0, 0);
    ul->addWidget(caption(QStringLiteral("服务器单位机构树"), units), 0, 1);
    ul->addWidget(tlUnit, 1, 0, 5, 1);
    ul->addWidget(tlOnlineUnit, 1, 1, 5, 1);
    auto *login = new QGridLayout;
    login->addWidget(caption(QStringLiteral("用户名"), units), 0, 0);
    login->addWidget(edtUserID, 0, 1);
    login->addWidget(caption(QStringLiteral("密码"), units), 1, 0);
    login->addWidget(edtPW, 1, 1);
    ul->addLayout(login, 1, 2);
    ul->addWidget(btn1, 2, 2);
    ul->addWidget(cbIncludeSub, 3, 2);
    ul->addWidget(cbRebuild, 4, 2);
    ul->setRowStretch(5, 1);
    ul->setColumnStretch(0, 1);
    ul->setColumnStretch(1, 1);

    btnImport = new QPushButton(QStringLiteral("在线上报"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    Label1 = new QLabel(QStringLiteral("上报数据服务器配置"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setUnderline(true);
    Label1->setFont(f);
    Label1->setStyleSheet(QStringLiteral("color: blue;"));
    Label1->setCursor(Qt::PointingHandCursor);
    // The label has no click signal, so eventFilter turns a left-button release on it into
    // Label1Click.
    Label1->installEventFilter(this);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label1);
    bottom->addStretch(1);
    bottom->addWidget(btnImport);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(conditions, 1);
    layout->addWidget(units, 1);
    layout->addLayout(bottom);
    resize(760, 620);

    connect(btn1, &QPushButton::clicked, this, [this] { btn1Click(); });
    connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(cbIncludeSub, &QCheckBox::clicked, this, [this] { cbIncludeSubClick(); });
    // An expanded index is mapped to its node so tlOnlineUnitExpanded can fetch children on
    // demand.
    connect(tlOnlineUnit, &QTreeView::expanded, this,
            [this](const QModelIndex &Index) { tlOnlineUnitExpanded(m_serverModel->nodeOf(Index)); });
    FormCreate();
}

TformOnlineReport::~TformOnlineReport() = default;

bool TformOnlineReport::ShowOnlineReport()
{
    TformOnlineReport form;
    // FormShow runs before exec so the pages and the local tree are in place when the dialog
    // appears; the function returns true however the dialog ends.
    form.FormShow();
    form.exec();
    return true;
}

void TformOnlineReport::FormCreate()
{
    // Rebuilding the server sub-unit tree is offered only after 包括子单位数据 is ticked;
    // cbIncludeSubClick switches it.
    cbRebuild->setEnabled(false);
}

void TformOnlineReport::FormShow()
{
    // Without a data center the dialog opens with no pages and an empty local tree.
    if (!SysVar.DataCenter)
        return;
    try {
        BuildOnlineReportPages(pcOnlineReport);
        const QString unitID = SysVar.UnitInfo ? SysVar.UnitInfo->UnitID : QString();
        const QString parentID = SysVar.UnitInfo ? SysVar.UnitInfo->ParentID : QString();
        SysVar.DataCenter->FillUnitTree(*m_localModel, unitID, parentID);
        m_localModel->applyTo(tlUnit);
        // Only the first top-level unit is expanded.
        if (m_localModel->topLevelCount() > 0)
            tlUnit->expand(m_localModel->indexOf(m_localModel->topLevelNode(0)));
    } catch (const std::exception &e) {
        // A failure while building pages or filling the tree is shown; whatever was built before
        // it stays.
        ShowMsg(DataCenterSql::ErrorText(e), 1);
    }
}

int TformOnlineReport::BuildOnlineReportPages(QTabWidget *PageControl)
{
    // SysVar.DataCenter is not checked here; FormShow returns before this call when it is null.
    const QList<TOnlineReportTable> tables = SysVar.DataCenter->OnlineReportTables();
    if (tables.isEmpty())
        return 0;
    for (const TOnlineReportTable &t : tables) {
        TabControls tab;
        tab.Tab.TableID = t.TableID;
        tab.Tab.Caption = t.TableName;
        // Tables of type "1" get a tab that is hidden and carries no condition controls.
        tab.Tab.Hidden = t.TableType == QLatin1String("1");
        auto *page = new QWidget(PageControl);
        page->setProperty("hint", t.TableID);
        const int index = PageControl->addTab(page, t.TableName);
        // Hidden tabs are appended too, so an index into m_tabs always matches the tab index that
        // focusStop and ConditionEdit receive.
        m_tabs.append(tab);
        if (m_tabs.last().Tab.Hidden) {
            PageControl->setTabVisible(index, false);
            continue;
        }
        auto *box = new QScrollArea(page);
        box->setFrameShape(QFrame::NoFrame);
        box->setWidgetResizable(false);
        auto *pl = new QVBoxLayout(page);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->addWidget(box);
        // BuildOnlineReportConditions fills m_tabs.last(), so it must run right after this tab's
        // entry is appended.
        BuildOnlineReportConditions(box, t.TableID);
    }
    // The first visible tab becomes current; if every tab is hidden the current tab is left as the
    // widget set it.
    for (int i = 0; i < PageControl->count(); ++i)
        if (PageControl->isTabVisible(i)) {
            PageControl->setCurrentIndex(i);
            break;
        }
    return 1;
}

bool TformOnlineReport::BuildOnlineReportConditions(QScrollArea *Box, const QString &TableID)
{
    // The target is always the tab appended last by BuildOnlineReportPages.
    TabControls &tab = m_tabs.last();
    const QList<TOnlineReportField> fields = SysVar.DataCenter->OnlineReportConditionFields(TableID);
    // A table without condition fields keeps an empty scroll area and an entry with no conditions.
    if (fields.isEmpty())
        return false;
    QList<QList<TOnlineReportItem>> items;
    for (const TOnlineReportField &f : fields) {
        QList<TOnlineReportItem> list;
        if (f.Multi) {
            QStringList codes;
            QStringList texts;
            SysVar.DataCenter->GetDicItems(f.DicID, codes, texts);
            // A dictionary with fewer texts than codes gives the extra codes an empty caption;
            // every item starts unchecked.
            for (int i = 0; i < codes.size(); ++i)
                list.append({codes.at(i), i < texts.size() ? texts.at(i) : QString(), false});
        }
        items << list;
        TOnlineReportCondition cond;
        cond.FieldID = f.FieldID;
        cond.Name = f.Name;
        cond.Multi = f.Multi;
        cond.Items = list;
        tab.Tab.Conditions << cond;
        // One slot per field in both lists, so the condition index from LayoutConditions addresses
        // them directly; the edit slot stays null for a multiple choice.
        tab.Edits << nullptr;
        tab.Boxes << QList<QCheckBox *>();
    }
    auto *content = new QWidget;
    // Captions are measured as a label shows them.
    QLabel measure(content);
    measure.hide();
    const auto width = [&measure](const QString &Text) {
        measure.setText(Text);
        return measure.sizeHint().width();
    };
    // The row height is the height a label needs for one CJK character, passed to the layout as
    // the line height.
    measure.setText(QStringLiteral("国"));
    const int height = measure.sizeHint().height();
    QRect bounds;
    for (const OnlineReportEntries::TConditionControl &c :
         OnlineReportEntries::LayoutConditions(fields, items, width, height)) {
        QWidget *w = nullptr;
        switch (c.Type) {
        case OnlineReportEntries::TConditionControl::Label: w = new QLabel(c.Caption, content); break;
        case OnlineReportEntries::TConditionControl::Edit: {
            auto *edit = new QLineEdit(content);
            tab.Edits[c.Condition] = edit;
            w = edit;
            break;
        }
        case OnlineReportEntries::TConditionControl::CheckBox: {
            auto *check = new QCheckBox(c.Caption, content);
            tab.Boxes[c.Condition] << check;
            w = check;
            break;
        }
        }
        // Check boxes are widened to their own size hint when the layout gave them less, so their
        // captions are not cut; other controls keep the layout geometry.
        w->setGeometry(c.Type == OnlineReportEntries::TConditionControl::CheckBox
                           ? QRect(c.Geometry.topLeft(), QSize(qMax(c.Geometry.width(), w->sizeHint().width()),
                                                               c.Geometry.height()))
                           : c.Geometry);
        if (!c.Hint.isEmpty())
            w->setProperty("hint", c.Hint);
        bounds |= w->geometry();
    }
    // The content is 20 pixels wider and taller than the union of all controls; the scroll area
    // does not resize it, so larger content scrolls.
    content->resize(bounds.right() + 20, bounds.bottom() + 20);
    Box->setWidget(content);
    return true;
}

void TformOnlineReport::btn1Click()
{
    // Both fields are trimmed, so input of spaces alone counts as empty.
    const QString user = TrimText(edtUserID->text());
    const QString password = TrimText(edtPW->text());
    if (user.isEmpty()) {
        ShowMsg(QStringLiteral("用户名不能为空"), 2);
        edtUserID->setFocus();
        return;
    }
    if (password.isEmpty()) {
        ShowMsg(QStringLiteral("用户密码不能为空"), 2);
        edtPW->setFocus();
        return;
    }
    // Without a parent node and with parent ID "-1", the fetch loads the top level of the server
    // tree using the typed credentials.
    TOnlineReportUpload::FetchServerUnits(*m_serverModel, nullptr, QStringLiteral("-1"), user, password);
}

void TformOnlineReport::tlOnlineUnitExpanded(TreeListNode *Node)
{
    // Children are fetched only for a node still marked as pending and not yet holding any, so
    // expanding a node again does not repeat the request.
    if (!Node || Node->hasChildren() || !TServerUnitTreeModel::ChildrenPending(Node))
        return;
    // Deeper levels pass no credentials, only the node's unit ID as the parent.
    TOnlineReportUpload::FetchServerUnits(*m_serverModel, Node, Node->text(TServerUnitTreeModel::ColUnitID), QString(),
                                          QString());
}

void TformOnlineReport::cbIncludeSubClick()
{
    cbRebuild->setEnabled(cbIncludeSub->isChecked());
    // Every click also clears 重新建立服务端子单位树, so it is never left ticked while 包括子单位数据 is off.
    cbRebuild->setChecked(false);
}

void TformOnlineReport::Label1Click()
{
    OpenServerConfig(0);
}

bool TformOnlineReport::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == Label1 && Event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
        Label1Click();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

TreeListNode *TformOnlineReport::focusedNode(const QTreeView *View, const TreeListModel *Model) const
{
    const QModelIndex current = View->currentIndex();
    // Without a current row the focused node is null, and Choice then leaves that unit's fields
    // unset.
    return current.isValid() ? Model->nodeOf(current) : nullptr;
}

QLineEdit *TformOnlineReport::ConditionEdit(int Tab, int Condition) const
{
    // Out-of-range tab or condition indices give null rather than failing.
    if (Tab < 0 || Tab >= m_tabs.size() || Condition < 0 || Condition >= m_tabs.at(Tab).Edits.size())
        return nullptr;
    return m_tabs.at(Tab).Edits.at(Condition);
}

QList<QCheckBox *> TformOnlineReport::ConditionBoxes(int Tab, int Condition) const
{
    if (Tab < 0 || Tab >= m_tabs.size() || Condition < 0 || Condition >= m_tabs.at(Tab).Boxes.size())
        return {};
    return m_tabs.at(Tab).Boxes.at(Condition);
}

TOnlineReportChoice TformOnlineReport::Choice() const
{
    TOnlineReportChoice c;
    if (const TreeListNode *local = focusedNode(tlUnit, m_localModel)) {
        c.HasLocalUnit = true;
        c.LocalUnitID = local->text(UnitIDColumn);
        c.LocalHasChildren = local->hasChildren();
    }
    if (const TreeListNode *server = focusedNode(tlOnlineUnit, m_serverModel)) {
        c.HasServerUnit = true;
        c.ServerUnitID = server->text(TServerUnitTreeModel::ColUnitID);
        c.ServerParentID = server->text(TServerUnitTreeModel::ColParentID);
        c.ServerUserID = server->text(TServerUnitTreeModel::ColUserID);
        c.ServerPassword = server->text(TServerUnitTreeModel::ColPassword);
    }
    c.IncludeSub = cbIncludeSub->isChecked();
    c.Rebuild = cbRebuild->isChecked();
    for (const TabControls &tab : m_tabs) {
        // Each tab's condition records are copied, and the copies take the current values, so the
        // stored records keep their initial state.
        TOnlineReportTab t = tab.Tab;
        for (int i = 0; i < t.Conditions.size(); ++i) {
            TOnlineReportCondition &cond = t.Conditions[i];
            // value returns null for an index beyond the list, so a condition without an edit
            // keeps an empty value.
            if (QLineEdit *edit = tab.Edits.value(i))
                cond.Value = edit->text();
            const QList<QCheckBox *> boxes = tab.Boxes.value(i);
            // Bounded by both lists: items without a check box keep their unchecked state.
            for (int k = 0; k < cond.Items.size() && k < boxes.size(); ++k)
                cond.Items[k].Checked = boxes.at(k)->isChecked();
        }
        c.Tabs << t;
    }
    return c;
}

void TformOnlineReport::focusStop(const TOnlineReportStop &Stop)
{
    // The tab index is checked against the pages; ConditionEdit and ConditionBoxes check the rest
    // and yield null, so an unknown stop only switches the tab.
    if (Stop.Tab < 0 || Stop.Tab >= pcOnlineReport->count())
        return;
    pcOnlineReport->setCurrentIndex(Stop.Tab);
    // A negative item names the condition's edit; otherwise the item-th check box, or null when
    // there is none.
    QWidget *target = Stop.Item < 0 ? static_cast<QWidget *>(ConditionEdit(Stop.Tab, Stop.Condition))
                                    : ConditionBoxes(Stop.Tab, Stop.Condition).value(Stop.Item);
    if (target)
        target->setFocus();
}

void TformOnlineReport::btnImportClick()
{
    if (!SysVar.DataCenter)
        return;
    // Each click builds a new upload and frees the previous one, so LastUpload always shows the
    // latest run.
    m_upload = std::make_unique<TOnlineReportUpload>(*SysVar.DataCenter);
    m_lastOutcome = m_upload->Run(Choice());
    if (m_lastOutcome == TOnlineReportUpload::Outcome::Stopped)
        focusStop(m_upload->Stop);
}
