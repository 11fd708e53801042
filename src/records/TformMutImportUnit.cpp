/*
 * Inserts units in bulk under one parent unit, taken from the first sheet of a chosen workbook, in
 * a dialog with two pages. Prepare resets the state and lists the target captions. btnSelectClick
 * reads the workbook through ReadExcelSheet into m_rows, one value per target in target order, and
 * enables "开始导入" only when rows were found. StartImport checks each row against the known unit
 * codes and the fields' dictionaries, inserts it under the code-save turn and logs the outcome,
 * then marks the parent as having children. While m_importing is set, choosing a file, saving the
 * template and closing are all refused.
 */
#include "TformMutImportUnit.h"
#include "UnitCodedWrite.h"
#include "TTableEngines.h"

#include "CheckedSaveFile.h"
#include "CommonHelpers.h"
#include "EExcelError.h"
#include "LogListFile.h"
#include "TemplateLink.h"
#include "MessageBoxes.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TCreateControl.h"
#include "TExcelApplication.h"
#include "TSysVar.h"
#include "UnitImportFields.h"
#include "WorkbookSheet.h"
#include "Workbook.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// The progress label starts with this text and then adds "row/total...".
const QString ProgressTitle = QStringLiteral("导入单位信息");

// The items of one dictionary field of the import: its codes, and for each
// item name the code of the one item of that name (empty when several have it).
struct DicCells
{
    QSet<QString> Codes;
    QHash<QString, QString> CodeOfName;
};

// The dictionaries of the import's dictionary fields, by column (lower case),
// as the unit-information page names them; a field without a dictionary that
// has items is missing.
QHash<QString, DicCells> importDictionaries(TBaseDataCenter &Dc)
{
    // Loaded first because the loop below reads UnitFieldDefs.
    Dc.LoadUnitFieldDefs();
    QHash<QString, QString> dicOf; // lower-case column -> dicID
    // Only fields flagged Dictionary are looked up. A definition counts when its table is
    // org_unit, its field matches the column ignoring case, and its dicID is not empty; a later
    // match overwrites an earlier one.
    for (const TUnitImportField &field : UnitImportFields) {
        if (!field.Dictionary)
            continue;
        for (const TCreateControl &def : std::as_const(UnitFieldDefs))
            if (def.tableID.compare(QLatin1String("org_unit"), Qt::CaseInsensitive) == 0
                && def.fieldID.compare(QLatin1String(field.Column), Qt::CaseInsensitive) == 0 && !def.dicID.isEmpty())
                dicOf.insert(QString::fromLatin1(field.Column).toLower(), def.dicID);
    }
    QStringList ids;
    // The ids are kept once each, ignoring case, so a dictionary shared by several columns is
    // fetched once.
    for (const QString &id : std::as_const(dicOf))
        if (!ids.contains(id, Qt::CaseInsensitive))
            ids << id;
    const QHash<QString, TBaseDataCenter::TDicItems> lists = Dc.GetDicItemLists(ids);
    QHash<QString, DicCells> out;
    for (auto it = dicOf.cbegin(); it != dicOf.cend(); ++it) {
        // The result is looked up by the lower-cased dicID. A column whose dictionary has no entry
        // is left out of the result, and StartImport then takes that column's values without a
        // dictionary check.
        const auto list = lists.constFind(it.value().toLower());
        if (list == lists.cend())
            continue;
        DicCells &cells = out[it.key()];
        for (const QString &item : list->Items) {
            // An item reads "code|name" and only the first bar splits it: "01|北京" gives code "01"
            // and name "北京". An item without a bar is a code with no name.
            const qsizetype bar = item.indexOf(u'|');
            const QString code = bar < 0 ? item : item.left(bar);
            const QString name = bar < 0 ? QString() : item.mid(bar + 1);
            cells.Codes.insert(code);
            if (name.isEmpty())
                continue;
            // Two codes under one name, such as "01|A" and "02|A", leave CodeOfName["A"] empty, so
            // the name "A" alone is refused. The same code repeated keeps its entry.
            const auto named = cells.CodeOfName.constFind(name);
            if (named == cells.CodeOfName.cend())
                cells.CodeOfName.insert(name, code);
            else if (*named != code)
                cells.CodeOfName[name] = QString();
        }
    }
    return out;
}

QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QLabel *boldLabel(const QString &Text, QWidget *Parent)
{
    auto *l = new QLabel(Text, Parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The form in which the database compares unit codes: its collation ignores
// case and trailing blanks.
QString codeKey(const QString &Code)
{
    // Only trailing spaces are dropped, then the case is folded: "AB01  " becomes "ab01". Leading
    // blanks stay.
    qsizetype end = Code.size();
    while (end > 0 && Code.at(end - 1) == u' ')
        --end;
    return Code.left(end).toCaseFolded();
}

// The hourglass while a workbook is read, restored on every way out.
class WaitCursor
{
public:
    // Set in the constructor and restored in the destructor, so every return and every exception
    // restores the cursor.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

TformMutImportUnit::TformMutImportUnit(const QString &ParentUnitID, int Level, QWidget *parent)
    : QDialog(parent), m_parentUnitID(ParentUnitID), m_level(Level)
{
    setObjectName(QStringLiteral("TformMutImportUnit"));
    // Made once here and shared by every log row that addLog creates.
    m_okIcon = style()->standardIcon(QStyle::SP_DialogApplyButton);
    m_failIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    setWindowTitle(QStringLiteral("批量导入单位信息"));

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);

    // The white title panel: the tip, the template link and the icon.
    auto *head = new QWidget(this);
    QPalette white = head->palette();
    white.setColor(QPalette::Window, Qt::white);
    head->setPalette(white);
    head->setAutoFillBackground(true);
    auto *hh = new QHBoxLayout(head);
    auto *texts = new QVBoxLayout;
    lblTip = new QLabel(head);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setWordWrap(true);
    lblTemplate = boldLabel(QStringLiteral("Excel单位导入模板"), head);
    lblTemplate->setObjectName(QStringLiteral("lblTemplate"));
    // A click on the label calls lblTemplateClick.
    new TTemplateLink(lblTemplate, [this] { lblTemplateClick(); });
    texts->addWidget(lblTip);
    texts->addWidget(lblTemplate, 0, Qt::AlignLeft);
    hh->addLayout(texts, 1);
    auto *icon = new QLabel(head);
    icon->setPixmap(QApplication::windowIcon().pixmap(40, 40));
    hh->addWidget(icon);
    v->addWidget(head);

    Notebook = new QStackedWidget(this);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(10, 0, 10, 0);
    inner->addWidget(Notebook, 1);
    v->addLayout(inner, 1);

    // nbFirst: the file, the sheet and the captions.
    nbFirst = new QWidget(Notebook);
    nbFirst->setObjectName(QStringLiteral("nbFirst"));
    {
        auto *l = new QVBoxLayout(nbFirst);
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("选择Excel文件"), nbFirst));
        edtFile = new QLineEdit(nbFirst);
        edtFile->setObjectName(QStringLiteral("edtFile"));
        edtFile->setReadOnly(true);
        row->addWidget(edtFile, 1);
        btnSelect = new QToolButton(nbFirst);
        btnSelect->setObjectName(QStringLiteral("btnSelect"));
        btnSelect->setText(QStringLiteral("..."));
        btnSelect->setToolTip(QStringLiteral("选择Excel文件"));
        row->addWidget(btnSelect);
        l->addLayout(row);
        auto *sheet = new QHBoxLayout;
        sheet->addWidget(new QLabel(QStringLiteral("当前工作表:"), nbFirst));
        lblSheet = new QLabel(nbFirst);
        lblSheet->setObjectName(QStringLiteral("lblSheet"));
        sheet->addWidget(lblSheet);
        sheet->addStretch(1);
        lblCount = new QLabel(nbFirst);
        lblCount->setObjectName(QStringLiteral("lblCount"));
        sheet->addWidget(lblCount);
        l->addLayout(sheet);
        auto *lists = new QGridLayout;
        lists->addWidget(new QLabel(QStringLiteral("待导入的数据字段"), nbFirst), 0, 0);
        lists->addWidget(new QLabel(QStringLiteral("工作表中的数据字段"), nbFirst), 0, 1);
        lbTargets = new QListWidget(nbFirst);
        lbTargets->setObjectName(QStringLiteral("lbTargets"));
        clbHeaders = new QListWidget(nbFirst);
        clbHeaders->setObjectName(QStringLiteral("clbHeaders"));
        lists->addWidget(lbTargets, 1, 0);
        lists->addWidget(clbHeaders, 1, 1);
        l->addLayout(lists, 1);
        auto *hint = new QLabel(
            QStringLiteral("请检查待导入的字段选中在工作表中的数据字段列表中,然后单击\"开始导入\""), nbFirst);
        hint->setWordWrap(true);
        l->addWidget(hint);
    }
    // nbStart: the progress and the log.
    nbStart = new QWidget(Notebook);
    nbStart->setObjectName(QStringLiteral("nbStart"));
    {
        auto *l = new QVBoxLayout(nbStart);
        lblProgress = new QLabel(nbStart);
        lblProgress->setObjectName(QStringLiteral("lblProgress"));
        l->addWidget(lblProgress);
        pbImport = new QProgressBar(nbStart);
        pbImport->setObjectName(QStringLiteral("pbImport"));
        pbImport->setValue(0);
        l->addWidget(pbImport);
        lvLog = new QTreeWidget(nbStart);
        lvLog->setObjectName(QStringLiteral("lvLog"));
        lvLog->setRootIsDecorated(false);
        lvLog->setHeaderLabels({QStringLiteral("项目"), QStringLiteral("信息"), QStringLiteral("标识")});
        lvLog->setColumnWidth(0, 90);
        lvLog->setColumnWidth(1, 200);
        lvLog->setColumnWidth(2, 140);
        lvLog->setToolTip(QStringLiteral("右键保存导出日志"));
        lvLog->setContextMenuPolicy(Qt::CustomContextMenu);
        l->addWidget(lvLog, 1);
        auto *note = new QLabel(
            QStringLiteral("对于导入出错的数据，根据出错原因检查Excel文件，修改完成后移到新的Excel文件中重新导入。"), nbStart);
        note->setWordWrap(true);
        l->addWidget(note);
    }
    // Page order: nbFirst is the first page and nbStart the second. Prepare and StartImport switch
    // between them by widget.
    Notebook->addWidget(nbFirst);
    Notebook->addWidget(nbStart);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(10, 0, 10, 0);
    bottom->addStretch(1);
    btnStart = new QPushButton(QStringLiteral("开始导入"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    // Stays disabled until a workbook has given at least one row.
    btnStart->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // With auto-default off, the Enter key presses neither button.
    btnStart->setAutoDefault(false);
    btnClose->setAutoDefault(false);
    bottom->addWidget(btnStart);
    bottom->addWidget(btnClose);
    v->addLayout(bottom);
    resize(560, 460);

    // The default prompt accepts one existing file. An empty result means the prompt was cancelled
    // or no file was picked, and btnSelectClick then does nothing.
    ChooseOpenFile = [this](const QString &Caption, const QString &Filter, const QString &Folder) {
        QFileDialog d(this, Caption, Folder, Filter);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFile);
        d.setDefaultSuffix(QStringLiteral("xls"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    // An empty result means cancelled; both SaveLog and lblTemplateClick stop on it.
    ChooseSaveFile = [this](const QString &Caption, const QString &Filter, const QString &Proposed) {
        return QFileDialog::getSaveFileName(this, Caption, Proposed, Filter);
    };

    connect(btnSelect, &QToolButton::clicked, this, [this] { btnSelectClick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { StartImport(); });
    connect(btnClose, &QPushButton::clicked, this, &TformMutImportUnit::reject);
    connect(lvLog, &QTreeWidget::itemDoubleClicked, this, [this] { LogDblClick(); });
    // The log's right-click menu offers only saving the log.
    connect(lvLog, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        QMenu menu(this);
        QAction *save = menu.addAction(QStringLiteral("保存信息到(&S)..."));
        if (menu.exec(lvLog->viewport()->mapToGlobal(At)) == save)
            SaveLog();
    });
}

// Must run before exec, as ShowMutImportUnit does. m_targets is rebuilt in UnitImportFields order,
// so target f, column f of every read row and UnitImportFields[f] all refer to the same field,
// which StartImport relies on.
void TformMutImportUnit::Prepare()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1)); // 15856113
    setPalette(pal);
    setAutoFillBackground(true);
    Notebook->setCurrentWidget(nbFirst);
    lblTip->setText(QStringLiteral("将包含\"待导入的数据字段\"列表中的数据信息的Excel文件导入到系统中."));
    m_rows.clear();
    m_headers.clear();
    m_targets.clear();
    lbTargets->clear();
    for (const TUnitImportField &f : UnitImportFields) {
        m_targets << QString::fromUtf8(f.Caption);
        lbTargets->addItem(QString::fromUtf8(f.Caption));
    }
}

// Only the first sheet is read. Headers run from FirstColumn along HeaderRow up to the first empty
// caption. When any target or KeyCaption is missing from them, the function returns with Rows
// empty and Error empty. Otherwise each data row holds its values in Targets order, starting at
// FirstDataRow.
void TformMutImportUnit::ReadExcelSheet(const QString &FileName, const QString &KeyCaption, int HeaderRow,
                                        int FirstColumn, int FirstDataRow, QString &SheetName,
                                        QList<QStringList> &Rows, QStringList &Headers, const QStringList &Targets,
                                        QString *Error)
{
    WaitCursor wait;
    Headers.clear();
    Rows.clear();
    if (Error)
        Error->clear();
    // Excel is kept hidden. Every way out, including the early returns, calls Quit on it.
    TExcelApplication excel;
    excel.SetVisible(false);
    try {
        TExcelWorkbook &book = excel.WorkBooks().Open(FileName);
        TExcelWorksheet sheet = book.Sheets(1);
        SheetName = sheet.Name();
        // A text cell is read from the workbook as it is; any other cell by
        // its value (a number as General, a date cell as its date).
        const WorkbookSheet *cells = book.book().sheet(sheet.Index() - 1);
        const auto value = [&](int Row, int Column) {
            const WorkbookCell *c = cells ? cells->cell(Column, Row) : nullptr;
            if (!c || c->kind == WorkbookCell::Empty)
                return QString();
            return c->kind == WorkbookCell::Text ? c->text : sheet.Cells(Row, Column).Value();
        };
        // With captions in columns 1 to 4 and column 5 empty, there are four headers. A blank
        // caption in the middle ends the header row there.
        for (int c = FirstColumn;; ++c) {
            const QString caption = value(HeaderRow, c);
            if (caption.isEmpty())
                break;
            Headers << caption;
        }
        // The column of each target, counted from FirstColumn.
        QList<int> columns;
        for (const QString &t : Targets) {
            // The match is exact and case-sensitive. Of two equal captions, the first one is used.
            const qsizetype i = Headers.indexOf(t);
            if (i < 0) {
                // No rows and no error: the caller then reports 0 records and shows no message.
                excel.Quit();
                return;
            }
            columns << FirstColumn + int(i);
        }
        const qsizetype k = Headers.indexOf(KeyCaption);
        if (k < 0) {
            excel.Quit();
            return;
        }
        const int keyColumn = FirstColumn + int(k);
        // The first blank key cell ends the data. With keys in rows 2 to 5 and row 6 blank, four
        // rows are read, and any rows after the gap are never reached.
        for (int r = FirstDataRow; !value(r, keyColumn).isEmpty(); ++r) {
            QStringList row;
            row.reserve(columns.size());
            for (int c : std::as_const(columns))
                row << value(r, c);
            Rows << row;
        }
    } catch (const EExcelError &e) {
        // A workbook that cannot be read gives nothing to import, and says why.
        Rows.clear();
        if (Error)
            *Error = e.Message();
    } catch (const std::exception &e) {
        Rows.clear();
        if (Error)
            *Error = QString::fromLocal8Bit(e.what());
    }
    excel.Quit();
}

void TformMutImportUnit::btnSelectClick()
{
    // Ignored while an import runs.
    if (m_importing)
        return;
    const QString file = ChooseOpenFile(QStringLiteral("选择Excel文件"),
                                        QStringLiteral("Microsoft Office Excel 97-2003 工作表(*.xls);;"
                                                       "Microsoft Office Excel  2007 工作表(*.xlsx)"),
                                        desktop());
    if (file.isEmpty())
        return;
    edtFile->setText(QDir::toNativeSeparators(file));
    QString sheetName, error;
    // Captions are in row 1, data starts in row 2, and both start in column 1. The key column is
    // the one captioned UnitImportKeyCaption.
    ReadExcelSheet(file, QString::fromUtf8(UnitImportKeyCaption), 1, 1, 2, sheetName, m_rows, m_headers, m_targets,
                   &error);
    lblSheet->setText(sheetName);
    if (error.isEmpty()) {
        // Reads "0 records" when a caption is missing, because ReadExcelSheet reports no error in
        // that case.
        lblCount->setText(QStringLiteral("检测到 %1 条记录。").arg(m_rows.size()));
    } else {
        lblCount->setText(QStringLiteral("读取Excel文件失败: ") + error);
        ShowMsg(QStringLiteral("读取Excel文件失败: ") + error, 1);
    }
    // Any earlier rows were already cleared by the read, so a failed read also disables the start
    // button.
    btnStart->setEnabled(!m_rows.isEmpty());
    clbHeaders->clear();
    for (const QString &h : std::as_const(m_headers)) {
        auto *item = new QListWidgetItem(h, clbHeaders);
        // The marks show which captions match; the operator cannot change them.
        item->setFlags(Qt::ItemIsUserCheckable);
        // A header is marked only when it equals a target caption exactly.
        item->setCheckState(m_targets.contains(h) ? Qt::Checked : Qt::Unchecked);
    }
}

void TformMutImportUnit::StartImport()
{
    TBaseDataCenter *dc = SysVar.DataCenter;
    // Returns without any message when there are no rows, no data center, an import already
    // running, or ReadyForRollback refuses.
    if (m_rows.isEmpty() || !dc || m_importing || !TTableEngines::ReadyForRollback(*dc))
        return;
    m_importing = true;
    Notebook->setCurrentWidget(nbStart);
    lblTip->setText(QStringLiteral("正在导入,如果导入出错,点击\"显示细节\"可查看导入的错误信息."));
    btnStart->setEnabled(false);
    // The close button is off as well; closeEvent and reject also refuse while m_importing is set.
    btnClose->setEnabled(false);
    const int total = int(m_rows.size());
    pbImport->setRange(0, total);
    pbImport->setValue(0);
    lblProgress->setText(ProgressTitle);

    // Every code of org_unit, units and organisations alike, read once; each
    // inserted code joins them.
    QSet<QString> codes;
    QHash<QString, DicCells> dictionaries;
    try {
        // The codes are stored through codeKey, so later lookups compare the way the database
        // does.
        for (const QString &c : dc->AllUnitCodes())
            codes.insert(codeKey(c));
        dictionaries = importDictionaries(*dc);
    } catch (const std::exception &e) {
        ShowMsg(DataCenterSql::ErrorText(e), 1);
        m_importing = false;
        btnClose->setEnabled(true);
        return;
    }

    // The row's value at index 1 goes into the log's third column.
    const int nameIndex = 1;
    QElapsedTimer repaint;
    repaint.start();
    // A row's log line and progress are shown while the server looks for the
    // next row's turn (or before that row when it writes nothing), so that
    // the dialog's work overlaps the server's. The window's messages are
    // served and the dialog repaints some 30 times a second, after the row
    // that has shown the one before it, never while a statement runs.
    struct Shown
    {
        int Row = 0;
        QString Message, Name;
        bool Ok = false;
        bool Repaint = false;
    } pending;
    bool due = false;
    // A pending Row of 0 means nothing is waiting, since rows are counted from 1.
    const auto show = [&] {
        if (pending.Row == 0)
            return;
        addLog(pending.Row, pending.Message, pending.Name, pending.Ok);
        pbImport->setValue(pending.Row);
        lblProgress->setText(QStringLiteral("%1 %2/%3...").arg(ProgressTitle).arg(pending.Row).arg(total));
        if (pending.Repaint) {
            // Only rows marked for repaint scroll the log to its last line and set due.
            lvLog->scrollToItem(lvLog->topLevelItem(lvLog->topLevelItemCount() - 1));
            due = true;
        }
        pending.Row = 0;
    };
    // Each call first shows the previous row and then holds this one. It is marked for repaint
    // when it is the last row or at least 30 ms have passed since the last mark: with rows about
    // 10 ms apart, every third row is marked.
    const auto log = [&](int Row, const QString &Message, const QString &Name, bool Ok) {
        show();
        pending = {Row, Message, Name, Ok, Row == total || repaint.elapsed() >= 30};
        if (pending.Repaint)
            repaint.restart();
    };
    bool parentGone = false;
    for (int i = 0; i < total; ++i) {
        const QStringList &row = m_rows.at(i);
        const QString name = row.value(nameIndex);
        try {
            // columns and values must stay in step, because the insert binds each value to its
            // column by position.
            QStringList columns{QStringLiteral("Unit_ID"), QStringLiteral("Parent_ID"), QStringLiteral("Flag_Use"),
                                QStringLiteral("Flag_Order"), QStringLiteral("systype"), QStringLiteral("Flag"),
                                QStringLiteral("Flag1"), QStringLiteral("FLevel"), QStringLiteral("cDate"),
                                QStringLiteral("hasChild")};
            QVariantList values{NewGuidText(), m_parentUnitID, QStringLiteral("1"), QStringLiteral("99"),
                                QStringLiteral("0"), 0, 0, m_level, QDateTime::currentDateTime(), 0};
            QString failure;
            QString code;
            // Fields are taken in UnitImportFields order, with row value f for field f, and the
            // loop stops at the first failure. A short row reads its missing values as empty.
            for (int f = 0; f < int(UnitImportFields.size()) && failure.isEmpty(); ++f) {
                const TUnitImportField &field = UnitImportFields.at(f);
                QString value = row.value(f);
                if (field.Dictionary) {
                    if (value.isEmpty()) {
                        failure = u'"' + QString::fromUtf8(field.Caption) + QStringLiteral("\"为空!");
                        break;
                    }
                    // With a star, the part before it is taken as the code without any dictionary
                    // check: "01*北京" gives "01".
                    const qsizetype star = value.indexOf(u'*');
                    const auto dic = dictionaries.constFind(QString::fromLatin1(field.Column).toLower());
                    // When the column has no dictionary loaded, or the value is already a code,
                    // the value passes through unchanged.
                    if (star >= 0) {
                        value = value.left(star);
                    } else if (dic != dictionaries.cend() && !dic->Codes.contains(value)) {
                        // A name alone stands for the one item of that name.
                        const QString byName = dic->CodeOfName.value(value);
                        if (byName.isEmpty()) {
                            failure = DicCellRefusedText(QString::fromUtf8(field.Caption), value);
                            break;
                        }
                        value = byName;
                    }
                } else if (f == 0) {
                    code = value;
                    if (codes.contains(codeKey(code))) {
                        failure = QStringLiteral("单位代码: \"") + code + QStringLiteral("\"已经存在!");
                        break;
                    }
                }
                // Held to its column: never cut by the server.
                failure = dc->ValueRefusal(QStringLiteral("org_unit"), QString::fromLatin1(field.Column), value,
                                           QString::fromUtf8(field.Caption));
                if (!failure.isEmpty())
                    break;
                columns << QString::fromLatin1(field.Column);
                values << DataCenterSql::BindText(value);
            }
            if (failure.isEmpty()) {
                // The code's check and the insert are one step under the turn
                // every code save takes, so another clerk's unit with the same
                // code, saved since the codes were read, is seen here.
                QString error;
                bool parentMarked = false;
                // Gives as many marks as bound values: the ten fixed columns plus one per field
                // that was accepted.
                const QString insert = QStringLiteral("insert into Org_unit (") + columns.join(u',')
                                       + QStringLiteral(") values(") + DataCenterSql::ParameterMarks(values.size()) + u')';
                // The callback runs the insert while holding the turn. show is passed so that the
                // pending log line can be drawn while the call waits, and parentMarked is set
                // through the call. The outcome is Written, CodeTaken or UnitGone, and anything
                // else is logged as a save error.
                const TBaseDataCenter::TCodedWrite written = WriteUnderUnitWithFreeCode(
                    *dc, code,
                    [&] {
                        // A row's failure goes to its log line, not into a box.
                        // The parent's mark is written with the row when the
                        // parent's lock found it unmarked (the first row, or
                        // after another clerk took the last child away): a
                        // row under an unmarked parent would be hidden.
                        try {
                            // ExecSqlGetError reports a failure through error. The parent's mark
                            // runs only after a successful insert and only when the parent was
                            // found unmarked.
                            dc->ExecSqlGetError(insert, error, values);
                            if (error.isEmpty() && !parentMarked)
                                dc->ExecSqlGetError(MarkParentSql(), error, {m_parentUnitID});
                        } catch (const std::exception &e) {
                            error = QStringLiteral("\r\n") + DataCenterSql::ErrorText(e);
                        }
                        // True only when no statement left an error.
                        return error.isEmpty();
                    },
                    // The parent stays while the row goes in (its delete
                    // waits); once gone, no row goes under it.
                    show, m_parentUnitID, parentMarked);
                if (written == TBaseDataCenter::TCodedWrite::UnitGone) {
                    parentGone = true;
                    error = ParentGoneText();
                }
                if (written == TBaseDataCenter::TCodedWrite::Written) {
                    // A later row with the same code is then refused here, without reaching the
                    // server.
                    codes.insert(codeKey(code));
                    log(i + 1, QStringLiteral("导入成功!"), name, true);
                } else if (written == TBaseDataCenter::TCodedWrite::CodeTaken) {
                    // A code taken since the codes were read is remembered too, so its later
                    // duplicates also fail early.
                    codes.insert(codeKey(code));
                    log(i + 1, QStringLiteral("单位代码: \"") + code + QStringLiteral("\"已经存在!"), name, false);
                } else {
                    log(i + 1, error.isEmpty() ? QStringLiteral("保存数据出现错误!") : error, name, false);
                }
            } else {
                log(i + 1, failure, name, false);
            }
        } catch (const std::exception &e) {
            log(i + 1, QStringLiteral("\r\n") + DataCenterSql::ErrorText(e), name, false);
        }
        // The pending line is shown before stopping. The rows after this one get no log line.
        if (parentGone) {
            // The rest of the rows would belong to nothing either.
            show();
            break;
        }
        // The last row has no later log call to show it, so it is shown here.
        if (i + 1 == total)
            show();
        if (due) {
            // Events are served only between rows, after a repaint-marked row was shown, so a
            // click never lands while a statement runs.
            QCoreApplication::processEvents();
            due = false;
        }
    }
    // Marked even when no row went in, as before; a failure is said.
    QString error;
    // Runs after the loop whatever the rows did. An error is only shown, and the import flag is
    // cleared in either case.
    dc->ExecSqlGetError(MarkParentSql(), error, {m_parentUnitID});
    if (!error.isEmpty())
        ShowMsg(QStringLiteral("上级单位的下级标记(hasChild)未能写入: ") + error, 1);
    m_importing = false;
    btnClose->setEnabled(true);
}

// The log text for a dictionary value that is neither a code nor the name of exactly one item.
QString TformMutImportUnit::DicCellRefusedText(const QString &Caption, const QString &Value)
{
    return QStringLiteral("\"%1\"的值\"%2\"不是字典中的代码, 也不是唯一一项的名称!").arg(Caption, Value);
}

// The single mark is bound to the parent's unit ID.
QString TformMutImportUnit::MarkParentSql()
{
    return QStringLiteral("Update org_unit set hasChild=1 where unit_ID=?");
}

QString TformMutImportUnit::ParentGoneText()
{
    return QStringLiteral("上级单位已被其他操作员删除，没有导入，请重新选择上级单位!");
}

void TformMutImportUnit::addLog(int Row, const QString &Message, const QString &Name, bool Ok)
{
    auto *item = new QTreeWidgetItem(lvLog, {QString::number(Row), Message, Name});
    item->setIcon(0, Ok ? m_okIcon : m_failIcon);
    // The outcome is kept as item data, 1 for success and 0 for failure, alongside the icon.
    item->setData(0, ImageRole, Ok ? 1 : 0);
}

void TformMutImportUnit::LogDblClick()
{
    // Shows the whole message, which can span several lines, in a box.
    if (const QTreeWidgetItem *item = lvLog->currentItem())
        ShowInfoBox(item->text(1));
}

void TformMutImportUnit::SaveLog()
{
    // An empty log offers nothing to save.
    if (lvLog->topLevelItemCount() == 0)
        return;
    // The date with "-": a short date with "/" would make folders of the name.
    const QString proposed = desktop() + QStringLiteral("/错误日志(")
                             + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(").txt");
    const QString file = ChooseSaveFile(QStringLiteral("保存信息到"), QStringLiteral("TXT Files(*.txt)"), proposed);
    if (file.isEmpty())
        return;
    QString error;
    // Writes the log list to the chosen file. On failure the reason is shown and "保存完成!" is not.
    if (!SaveLogListFile(*lvLog, file, &error)) {
        ShowMsg(QStringLiteral("保存失败:") + error, 1);
        return;
    }
    ShowMsg(QStringLiteral("保存完成!"), 2);
}

void TformMutImportUnit::lblTemplateClick()
{
    // Refused while an import runs.
    if (m_importing)
        return;
    QString file = ChooseSaveFile(QStringLiteral("保存Excel单位导入模板"),
                                  QStringLiteral("Microsoft Office Excel 文件（*.xlsx）"),
                                  desktop() + QStringLiteral("/KZImportUnit.xlsx"));
    if (file.isEmpty())
        return;
    // A name with no suffix gets ".xlsx"; any other suffix is kept.
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".xlsx");
    // The template is copied byte for byte from the program's folder.
    QFile source(SysVar.SysPath + QString::fromUtf8(UnitImportTemplate));
    if (!source.exists() || !source.open(QIODevice::ReadOnly)) {
        ShowErrorBox(QStringLiteral("模板不存在!"));
        return;
    }
    const QByteArray bytes = source.readAll();
    QString error;
    if (!CheckedSaveFile::save(file, bytes, &error)) {
        ShowErrorBox(error);
        return;
    }
    ShowInfoBox(QStringLiteral("模板保存完成!"));
}

// The window's close button and other close requests are ignored while an import runs.
void TformMutImportUnit::closeEvent(QCloseEvent *Event)
{
    if (m_importing) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

// Escape and the close button both come here and are refused while importing.
void TformMutImportUnit::reject()
{
    if (m_importing)
        return;
    QDialog::reject();
}

// Prepare has to run before exec so the target list and captions are filled.
void ShowMutImportUnit(const QString &ParentUnitID, int Level)
{
    TformMutImportUnit form(ParentUnitID, Level);
    form.Prepare();
    form.exec();
}
