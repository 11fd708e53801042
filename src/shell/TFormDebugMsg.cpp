/*
 * Builds and drives the debug message window and console. A message panel is pinned across the
 * top; below it a body holds the variables bar and a vertical splitter with the variables tree,
 * the statement editor and the result grid. resizeEvent places the panels by hand rather than
 * through a dialog layout, so a compact window shows only the message. Each showing rebuilds the
 * tree from SysVar, and selecting a tree row can copy its value into the editor. RunStatement
 * feeds the editor's text to the data centre and then the grid, and SaveResult writes the grid's
 * rows to a file; the window's own boxes go through one replaceable static routine.
 */
#include "TFormDebugMsg.h"
#include "MessageBoxes.h"

#include "AdoXmlRecordset.h"
#include "DataCenterSql.h"
#include "EDatabaseError.h"
#include "TBaseDataCenter.h"
#include "TConnectionText.h"
#include "TMessageBoxSink.h"
#include "TSecretMaskingModel.h"
#include "TSysVar.h"
#include "TUserCenter.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Turns the UTF-8 literals of this source into QString; every Chinese caption here goes through
// it.
QString u8(const char *Text)
{
    return QString::fromUtf8(Text);
}

// A function-local static: one box routine shared by every window, created on first use and empty
// until SetBoxRoutine installs one.
TFormDebugMsg::BoxRoutine &boxRoutine()
{
    static TFormDebugMsg::BoxRoutine routine;
    return routine;
}

// The column count of the variables tree: the constructor adds exactly this many columns and
// FitLastColumn scans the same range, so the two change together.
constexpr int TreeColumns = 8;

// A bar of the console's panels: fixed height 26, its widgets left to right.
QWidget *bar(QWidget *Parent, const QList<QWidget *> &Widgets)
{
    auto *w = new QWidget(Parent);
    w->setFixedHeight(26);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(4, 0, 4, 0);
    for (QWidget *x : Widgets)
        l->addWidget(x);
    // The trailing stretch keeps the widgets packed at the left however wide the bar gets.
    l->addStretch(1);
    return w;
}

} // namespace

TFormDebugMsg::TFormDebugMsg(QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(u8("提示信息"));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1));
    setPalette(p);
    setAutoFillBackground(true);

    // The panels live on a body that is never smaller than they need: the
    // compact window shows the message panel and cuts the rest off.
    m_body = new QWidget(this);
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // 1. The message panel.
    auto *message = new QWidget(this);
    // The message panel is a child of the dialog, not of the body, so resizeEvent can pin it to
    // the top at full width.
    m_message = message;
    auto *messageLayout = new QHBoxLayout(message);
    auto *icon = new QLabel(message);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    MemoMsg = new QPlainTextEdit(message);
    MemoMsg->setReadOnly(true);
    MemoMsg->setFrameShape(QFrame::NoFrame);
    QPalette memo = MemoMsg->palette();
    // Using the window colour as the memo's base makes the read-only text look like part of the
    // panel.
    memo.setColor(QPalette::Base, memo.color(QPalette::Window));
    MemoMsg->setPalette(memo);
    auto *buttons = new QVBoxLayout;
    btnOK = new QPushButton(u8("确定"), message);
    btnCopy = new QPushButton(u8("复制"), message);
    btnDetail = new QPushButton(u8("查看详细 "), message);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnDetail);
    buttons->addStretch(1);
    messageLayout->addWidget(icon);
    messageLayout->addWidget(MemoMsg, 1);
    messageLayout->addLayout(buttons);

    // 2. The variables bar.
    btnClear = new QPushButton(u8("清空SQL语句记录器"), this);
    btnRefresh = new QPushButton(u8("刷新"), this);
    chkDispSql = new QCheckBox(u8("在sql编辑中显示选择的语句"), this);
    chkDispSql->setChecked(true);
    layout->addWidget(bar(this, {new QLabel(u8("内存变量："), this), btnClear, btnRefresh, chkDispSql}));

    // 3-6. Tree, statement editor and result grid, with splitters between.
    auto *split = new QSplitter(Qt::Vertical, this);
    m_tree = new TreeListModel(this);
    // The first two columns, 120 and 390 pixels wide, hold the name and value cells that
    // FillVariables writes; the remaining columns are added at 100 pixels with different flags.
    m_tree->addColumn(QString(), 120, true, false);
    m_tree->addColumn(QString(), 390, true, false);
    for (int i = 2; i < TreeColumns; ++i)
        m_tree->addColumn(QString(), 100, false, false);
    MainTreeView = new QTreeView(split);
    MainTreeView->setModel(m_tree);
    m_tree->applyTo(MainTreeView);
    MainTreeView->header()->setSectionsMovable(true);
    MainTreeView->header()->setStretchLastSection(false); // FitLastColumn sizes it
    // All edit triggers are on; whether a cell can actually change depends on the flags the model
    // reports.
    MainTreeView->setEditTriggers(QAbstractItemView::AllEditTriggers);
    MainTreeView->setTabKeyNavigation(true);
    // A zero minimum height lets the splitter collapse the tree entirely.
    MainTreeView->setMinimumHeight(0);
    auto *sqlPanel = new QWidget(split);
    auto *sqlLayout = new QVBoxLayout(sqlPanel);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    sqlLayout->setSpacing(0);
    sqlLayout->addWidget(bar(sqlPanel, {new QLabel(u8("sql编辑："), sqlPanel)}));
    MemoSql = new QPlainTextEdit(sqlPanel);
    MemoSql->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette white = MemoSql->palette();
    white.setColor(QPalette::Base, Qt::white);
    MemoSql->setPalette(white);
    sqlLayout->addWidget(MemoSql, 1);
    auto *resultPanel = new QWidget(split);
    auto *resultLayout = new QVBoxLayout(resultPanel);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(0);
    btnRun = new QPushButton(u8("执行语句"), resultPanel);
    labResult = new QLabel(resultPanel);
    btnSave = new QPushButton(u8("执行语句"), resultPanel);
    resultLayout->addWidget(bar(resultPanel, {btnRun, labResult, btnSave}));
    qryGetData = new TSecretMaskingModel(this);
    DBGrid1 = new QTableView(resultPanel);
    DBGrid1->setModel(qryGetData);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultLayout->addWidget(DBGrid1, 1);
    split->addWidget(MainTreeView);
    split->addWidget(sqlPanel);
    split->addWidget(resultPanel);
    // Starting heights: the tree gets 262, the editor panel one 26-pixel bar plus 64 for text, and
    // the result panel 200. Stretch factor 1 on the result panel (index 2) gives it whatever room
    // the splitter gains when the window grows.
    split->setSizes({262, 26 + 64, 200});
    split->setStretchFactor(2, 1);
    layout->addWidget(split, 1);

    // Starts compact; ShowDebugConsole resizes the window after construction.
    resize(CompactWidth, CompactHeight);
    labResult->clear();
    // The console runs statements only for the logged-in operator "admin",
    // the account that passes every check; any other sees the variables and
    // the recorded statements only (a statement runs with the program
    // account's full rights on the database).
    btnRun->setEnabled(SysVar.DataCenter && SysVar.UserCenter && SysVar.UserCenter->LoginState == 0
                       && SysVar.UserCenter->IsAdmin());

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCopy, &QPushButton::clicked, this, &TFormDebugMsg::CopyMessage);
    connect(btnDetail, &QPushButton::clicked, this, &TFormDebugMsg::SwitchSize);
    connect(btnClear, &QPushButton::clicked, this, &TFormDebugMsg::ClearRecorder);
    connect(btnRefresh, &QPushButton::clicked, this, &TFormDebugMsg::FillVariables);
    connect(btnRun, &QPushButton::clicked, this, &TFormDebugMsg::RunStatement);
    connect(btnSave, &QPushButton::clicked, this, &TFormDebugMsg::SaveResult);
    // The tree's current row, not its selection, drives the editor, so moving by keyboard or by
    // mouse both update it.
    connect(MainTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { rowSelected(); });
}

TFormDebugMsg::~TFormDebugMsg() = default;

// Returns the previous routine so that a test can put it back when it finishes.
TFormDebugMsg::BoxRoutine TFormDebugMsg::SetBoxRoutine(BoxRoutine Routine)
{
    BoxRoutine old = std::move(boxRoutine());
    boxRoutine() = std::move(Routine);
    return old;
}

void TFormDebugMsg::showBox(const QString &Text)
{
    // The caption is a text of ours in the hidden form, deciphered for each box.
    const QString caption = TMessageBoxSink::MessageCaption();
    // With no routine installed, a real information box opens over the active window.
    if (boxRoutine()) {
        boxRoutine()(caption, Text);
        return;
    }
    ShowMessageBox(QApplication::activeWindow(), QMessageBox::Information, caption, Text);
}

void TFormDebugMsg::ShowDebugMessage(const QString &MemoText)
{
    // A stack form: exec blocks until the window closes and the form is destroyed on return, so
    // each message gets a fresh window.
    TFormDebugMsg form;
    form.MemoMsg->setPlainText(MemoText);
    form.exec();
}

bool TFormDebugMsg::ShowDebugConsole()
{
    TFormDebugMsg form;
    form.MemoMsg->setPlainText(u8("调试信息："));
    form.setWindowTitle(u8("调试窗口"));
    // Set after construction, this size overrides the compact size the constructor chose.
    form.resize(843, 603);
    form.exec();
    // Always true, whatever the dialog's result.
    return true;
}

void TFormDebugMsg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Each showing fits the last column to the tree's current width and rebuilds the tree, so
    // reopening the window picks up new SysVar values.
    FitLastColumn();
    FillVariables();
}

void TFormDebugMsg::resizeEvent(QResizeEvent *Event)
{
    QDialog::resizeEvent(Event);
    // The message panel always fits the window; the panels below keep the
    // room they need and are cut off by a smaller window.
    constexpr int MessageHeight = 121;
    // Example: a 353×152 window gives the message panel 353×121. The body starts at y 121 with
    // height max(31, its minimum), so a body that needs more than 31 pixels runs past the bottom
    // edge and is clipped.
    m_message->setGeometry(0, 0, width(), MessageHeight);
    const QSize least = m_body->minimumSizeHint();
    m_body->setGeometry(0, MessageHeight, qMax(width(), least.width()),
                        qMax(height() - MessageHeight, least.height()));
    FitLastColumn();
}

void TFormDebugMsg::done(int Result)
{
    // Drops the grid's result however the dialog finishes, before the base class closes it.
    qryGetData->clear();
    QDialog::done(Result);
}

void TFormDebugMsg::FitLastColumn()
{
    // last trails one step behind c, so others sums the widths of every visible column except the
    // last visible one.
    int last = -1, others = 0;
    for (int c = 0; c < TreeColumns; ++c) {
        if (MainTreeView->isColumnHidden(c))
            continue;
        if (last >= 0)
            others += MainTreeView->columnWidth(last);
        last = c;
    }
    if (last < 0)
        return;
    // Example: visible widths of 120 and 390 in a 600-pixel tree give the last column 600 - 20 -
    // 120 = 460. A result of zero or less leaves the width unchanged.
    const int width = MainTreeView->width() - 20 - others;
    if (width > 0)
        MainTreeView->setColumnWidth(last, width);
}

void TFormDebugMsg::FillVariables()
{
    // beginFill and endFill bracket the whole rebuild. The four root nodes are added in this
    // order, and only the first and the last get children here.
    m_tree->beginFill();
    m_tree->clear();
    TreeListNode *common = m_tree->addNode(nullptr, {u8("公共变量")});
    m_tree->addNode(nullptr, {u8("报表类相关")});
    m_tree->addNode(nullptr, {u8("具体窗体变量")});
    TreeListNode *recorder = m_tree->addNode(nullptr, {u8("Sql语句记录器")});

    // An empty value gives a one-cell row with the bare name. Otherwise the name gets " = " and
    // the value goes into the second column, which rowSelected copies into the editor.
    const auto row = [this](TreeListNode *Parent, const QString &Name, const QString &Value) {
        if (Value.isEmpty())
            m_tree->addNode(Parent, {Name});
        else
            m_tree->addNode(Parent, {Name + QStringLiteral(" = "), Value});
    };
    // Without a user centre, the operator rows show their names with no value.
    const TUserCenter *user = SysVar.UserCenter;
    const TSysVar &v = SysVar;
    row(common, QStringLiteral("VersionType"), v.VersionType + u8(" (版本类型 0：调试模式  其他：正常运行)"));
    row(common, QStringLiteral("ExeName"), v.ExeName);
    row(common, QStringLiteral("IsRootUnit"), v.IsRootUnit + u8(" (是否是本系统根单位(初始化时候注册的根单位) 0: 否  1：是"));
    row(common, QStringLiteral("SysPath"), v.SysPath);
    row(common, QStringLiteral("SysDir"), v.SysDir);
    row(common, QStringLiteral("LastErrorMsg"), v.LastErrorMsg);
    row(common, QStringLiteral("DispEditButton"), v.DispEditButton);
    // The connection string appears only in the form TConnectionText::Masked returns.
    row(common, QStringLiteral("ConnectionString"), TConnectionText::Masked(v.ConnectionString));
    row(common, QStringLiteral("MustProofIntelli"), v.MustProofIntelli + u8(" (必须执行智能审核（汇总时条件检查）)"));
    row(common, QStringLiteral("DataBaseServiceName"), v.DataBaseServiceName);
    row(common, QStringLiteral("MainMenuType"),
        v.MainMenuType + u8(" (主菜单模式 0：菜单样式无logo  1：按钮样式无logo 2: 菜单样式有logo  3：按钮样式有logo)"));
    row(common, QStringLiteral("CollectUnitModifyData"), v.CollectUnitModifyData);
    row(common, QStringLiteral("LastEditData"), v.LastEditData);
    row(common, QStringLiteral("HaveSysYear"),
        v.HaveSysYear + u8(" (登陆选择报表年度 0: 不显示 1:显示(默认) 如果为0则SysYear可为空)"));
    row(common, QStringLiteral("SysYear"), v.SysYear + u8(" (报表年度)"));
    row(common, QStringLiteral("LastReportYear"), v.LastReportYear);
    row(common, QStringLiteral("UserLoginName"), user ? user->UserLoginName : QString());
    // Never the password itself, nor its length.
    row(common, QStringLiteral("UserPassWord"), QStringLiteral("******"));
    row(common, QStringLiteral("UserName"), user ? user->UserName : QString());
    row(common, QStringLiteral("RoleID"), user ? user->RoleID : QString());
    row(common, QStringLiteral("FunACL"), user ? user->FunACL : QString());
    row(common, QStringLiteral("Data_ACL"), user ? user->DataACL : QString());
    row(common, QStringLiteral("DebugPWPassed"), v.DebugPWPassed ? QStringLiteral("True") : QStringLiteral("False"));
    row(common, QStringLiteral("AppTitle"), v.AppTitle + u8(" (工程标题)"));
    row(common, QStringLiteral("DataBaseServiceName"), v.DataBaseServiceName + u8(" (数据库服务名)"));
    row(common, QStringLiteral("DBFolder"), v.DBFolder + u8(" (数据库文件夹名)"));
    row(common, QStringLiteral("ServerIP"), v.ServerIP + u8(" (服务器IP)"));
    row(common, QStringLiteral("ServerPort"), v.ServerPort + u8(" (服务器Port)"));
    row(common, QStringLiteral("BeforePostChangeSql"),
        v.BeforePostChangeSql + u8(" (提交之前修改sql 兼容不合理的程序 0: 否 1：是（默认）)"));

    // Newest first, numbered by position (the newest has the highest number).
    const QStringList &sql = SysVar.SqlRecorder;
    // Example: three recorded statements give rows Sql 3, Sql 2, Sql 1, each trimmed of
    // surrounding whitespace.
    for (qsizetype i = sql.size() - 1; i >= 0; --i)
        m_tree->addNode(recorder, {QStringLiteral("Sql %1").arg(i + 1), sql.at(i).trimmed()});
    m_tree->endFill();
}

void TFormDebugMsg::rowSelected()
{
    // With the box unchecked, moving through the tree leaves the editor as typed.
    if (!chkDispSql->isChecked())
        return;
    // A null node leaves the editor unchanged.
    const TreeListNode *node = m_tree->nodeOf(MainTreeView->currentIndex());
    if (node)
        MemoSql->setPlainText(node->text(1));
}

void TFormDebugMsg::RunStatement()
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    // The enabled test repeats the constructor's operator check, so a direct call obeys the same
    // rule as a click.
    if (!dc || !btnRun->isEnabled())
        return;
    // A selected part of the editor runs on its own; with no selection the whole text runs.
    const QString selected = MemoSql->textCursor().selectedText();
    // A selection holds paragraph separators in place of line breaks.
    QString sql = selected.isEmpty() ? MemoSql->toPlainText() : selected;
    // Example: a selection "select 1", paragraph separator, "from t" becomes "select 1\nfrom t"
    // before trimming.
    sql = sql.replace(QChar(0x2029), u'\n').trimmed();
    if (sql.isEmpty()) {
        showBox(u8("语句为空"));
        return;
    }
    try {
        QSqlQuery query(dc->FConnection);
        // The console's own statements stay out of the recorder.
        dc->Runner().RunUnrecorded(query, {sql, {}});
        int count = 0;
        // Only text starting with the six letters "select", in any case, goes to the grid. "SELECT
        // * FROM t" is counted and shown; anything else, a "with" query included, reports
        // numRowsAffected and empties the grid.
        if (sql.left(6).toLower() == QLatin1String("select")) {
            count = TBaseDataCenter::RecordCount(query);
            qryGetData->SetStatement(sql);
            // The executed query moves into the grid's model after SetStatement has given the
            // model the statement text.
            qryGetData->setQuery(std::move(query));
        } else {
            count = query.numRowsAffected();
            qryGetData->clear();
        }
        labResult->setText(u8("结果：") + QString::number(count) + u8("条记录"));
    } catch (const std::exception &e) {
        labResult->clear();
        showBox(u8("语句执行错误!\r\n详细：") + DataCenterSql::ErrorText(e) + QStringLiteral("\r\n\r\n") + u8("原语句：")
                + QStringLiteral("\r\n") + sql);
    }
}

void TFormDebugMsg::SaveResult()
{
    // Every row of the result (the grid reads them as it scrolls); a model
    // without a query says it can fetch more but never does.
    while (qryGetData->query().isActive() && qryGetData->canFetchMore()) {
        // The loop stops when a fetch adds no rows, so a model that keeps claiming more rows
        // cannot loop forever.
        const int rows = qryGetData->rowCount();
        qryGetData->fetchMore();
        if (qryGetData->rowCount() == rows)
            break;
    }
    // Also reached after a statement that was not a select, because RunStatement cleared the
    // model.
    if (qryGetData->rowCount() == 0) {
        showBox(u8("没有要保存的记录"));
        return;
    }
    // Tests set ChooseSaveFile; otherwise the dialog opens at the desktop. Cancelling returns an
    // empty name, which ends the save.
    const QString file =
        ChooseSaveFile ? ChooseSaveFile()
                       : QFileDialog::getSaveFileName(this, QString(),
                                                      QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    if (file.isEmpty())
        return;
    const QSqlRecord record = qryGetData->record();
    AdoXml::Writer writer(file);
    // ok carries through Begin, each WriteRow and Commit: the first failure skips the remaining
    // rows and the box reports writer.errorString().
    bool ok = writer.Begin(AdoXml::FieldsFromSql(record));
    QVariantList values;
    for (int r = 0; ok && r < qryGetData->rowCount(); ++r) {
        const QSqlRecord row = qryGetData->record(r);
        values.resize(row.count());
        for (int c = 0; c < row.count(); ++c)
            values[c] = row.isNull(c) ? QVariant() : qryGetData->Cell(r, c);
        ok = writer.WriteRow(values);
    }
    if (ok && writer.Commit())
        showBox(u8("已经保存到：") + file);
    else
        showBox(u8("保存失败：") + writer.errorString());
}

void TFormDebugMsg::ClearRecorder()
{
    // Empties the shared recorder itself, not just the tree, then rebuilds the tree so its
    // recorder branch is empty too.
    SysVar.SqlRecorder.clear();
    FillVariables();
    showBox(u8("已经清空"));
}

void TFormDebugMsg::CopyMessage()
{
    // Copies the whole message, whatever part the user had selected, and leaves all of it
    // selected.
    MemoMsg->selectAll();
    MemoMsg->copy();
}

void TFormDebugMsg::SwitchSize()
{
    // A three-way toggle: a maximized window goes back to normal, a window exactly CompactWidth
    // wide maximizes, and any other width (843, say) shrinks to compact. The two branches that do
    // not maximize then centre the window.
    if (isMaximized()) {
        showNormal();
    } else if (width() == CompactWidth) {
        showMaximized();
        return;
    } else {
        resize(CompactWidth, CompactHeight);
    }
    centre();
}

void TFormDebugMsg::centre()
{
    // Falls back to the primary screen when the window has no screen yet; with no screen at all
    // the window stays where it is.
    const QScreen *screen = this->screen() ? this->screen() : QApplication::primaryScreen();
    if (!screen)
        return;
    QRect r = frameGeometry();
    // Centres the frame, title bar included, in the screen's available area, which leaves out
    // taskbars.
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
}
