/*
 * Drives the report preview. It loads a report module into the report cache, turns the module's
 * template text into the workbook Cell1, and builds one parameterised select statement per data
 * set of the module. The data centre then fills the rows, and each value is written into the cell
 * named by its item's row and column. Open and ShowChosenReport run LoadModule, LoadTemplate and
 * LoadReportData in that order, and LoadReportDataEach repeats the fill once per person. Statement
 * heads are cached per module and flag in m_heads, which LoadModule empties.
 */
#include "TReportPreviewSteps.h"

#include "EDatabaseError.h"
#include "MessageRoutine.h"
#include "SheetHelpers.h"
#include "TBaseDataCenter.h"
#include "TIdName.h"
#include "TQvReportField.h"
#include "TQvReportModule.h"
#include "TQvReportPreview.h"
#include "TQvRportData.h"
#include "TReportPreviewHooks.h"
#include "TSysVar.h"

#include <QBuffer>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>

#include <exception>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A number of the display item's texts (row, column); 0 when it is none.
int number(const QString &Text)
{
    // A text that is no integer also gives 0, since toInt returns 0 on failure: " 12 " gives 12,
    // "B3" gives 0.
    return Text.trimmed().toInt();
}

// The result column of the item: its own field, or for a dictionary-coded
// item the dictionary text of it (field ID + "_DIC"). The name must match
// whole: "A0110" never takes the column "A01100".
int itemColumn(const TQvReportField &Item, const QStringList &Columns)
{
    // Compared without case: fieldID A0110 with a dicID wants "A0110_DIC", which matches a column
    // "a0110_dic".
    const QString wanted = Item.dicID.isEmpty() ? Item.fieldID : Item.fieldID + QStringLiteral("_DIC");
    for (int k = 0; k < Columns.size(); ++k)
        if (sameName(Columns.at(k), wanted))
            return k;
    // -1 makes FillDataSet skip the item.
    return -1;
}

} // namespace

TReportPreviewSteps::TReportPreviewSteps(TQvReportPreview *Cache, TBaseDataCenter *DataCenter)
    : m_cache(Cache), m_dataCenter(DataCenter)
{
}

TReportPreviewSteps::~TReportPreviewSteps() = default;

TQvReportPreview &TReportPreviewSteps::cache() const
{
    // The cache given at construction wins; the global ReportPreview is read on each call, so it
    // may be created after these steps are.
    TQvReportPreview *c = m_cache ? m_cache : ReportPreview;
    if (!c)
        throw EDatabaseError(u8("报表缓存未创建"));
    return *c;
}

TBaseDataCenter &TReportPreviewSteps::dataCenter() const
{
    // Same fallback as cache(): the given data centre, else SysVar.DataCenter as it is at the time
    // of the call.
    TBaseDataCenter *dc = m_dataCenter ? m_dataCenter : SysVar.DataCenter;
    if (!dc)
        throw EDatabaseError(u8("数据库未连接"));
    return *dc;
}

TQvReportModule *TReportPreviewSteps::CurrentModule() const
{
    const TQvReportPreview *c = m_cache ? m_cache : ReportPreview;
    // Unlike cache(), this never throws; callers must handle null.
    return c ? c->CurrentModule : nullptr;
}

void TReportPreviewSteps::showingErrors(const std::function<void()> &Steps)
{
    // Only EDatabaseError and std::exception are caught and shown with ShowMsg kind 1; any other
    // exception reaches the caller.
    try {
        Steps();
    } catch (const EDatabaseError &e) {
        ShowMsg(e.Message, 1);
    } catch (const std::exception &e) {
        ShowMsg(QString::fromUtf8(e.what()), 1);
    }
}

// ---- handlers -------------------------------------------------------------------------

void TReportPreviewSteps::Open()
{
    showingErrors([this] {
        // Mode 1 shows the chooser filled with the modules and preselects its first row; any other
        // mode takes the caption from Caption and hides the chooser.
        if (Mode == 1) {
            WindowCaption = u8("人员基本信息");
            ChooserVisible = true;
            // Filling and preselecting loads nothing: only a choice does.
            dataCenter().FillModuleCombo(&Chooser);
            ChooserIndex = Chooser.rowCount() > 0 ? 0 : -1;
        } else {
            WindowCaption = Caption;
            ChooserVisible = false;
        }
        // LoadModule shows its own message when it fails.
        if (!LoadModule())
            return;
        // CurrentModule is not null here, because LoadModule returns true only when the same
        // cache's CurrentModule is set.
        MergeButtonVisible = CurrentModule()->flag == QLatin1String("1");
        // Data is read only after a template loaded, because the fill writes into Cell1.
        if (LoadTemplate())
            LoadReportData();
    });
}

bool TReportPreviewSteps::ChooseReport(int Index)
{
    ChooserIndex = Index;
    // A newly chosen report starts unmerged, so MergeCells works on it again.
    Merged = false;
    bool chosen = true;
    // chosen stays true when ShowChosenReport throws; showingErrors has then shown the error.
    showingErrors([&] { chosen = ShowChosenReport(); });
    const TQvReportModule *m = CurrentModule();
    // The module may be null here after a failed load, so it is checked.
    MergeButtonVisible = m && m->flag == QLatin1String("1");
    return chosen;
}

QString TReportPreviewSteps::PrintJobName(const QString &PersonName) const
{
    const TQvReportModule *m = CurrentModule();
    // A report "Resume" and person "P1" give "Resume-P1"; an empty part is dropped with its dash,
    // so without a person the job is just "Resume".
    QString report = m ? m->moduleName.trimmed() : QString();
    if (report.isEmpty())
        report = WindowCaption.trimmed();
    QStringList parts;
    for (const QString &part : {report, PersonName.trimmed()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(u'-');
}

QHash<QString, QString> TReportPreviewSteps::PersonNames(const QStringList &PersonIDs) const
{
    return dataCenter().PersonNames(PersonIDs);
}

bool TReportPreviewSteps::PrintCurrent()
{
    // Without a template in the cell there is nothing to print.
    if (!CellVisible)
        return false;
    QString person;
    if (!PersonIDs.trimmed().isEmpty()) {
        person = PersonIDs.trimmed();
        try {
            // value(person, person) keeps the ID when the data centre returns no name for it.
            person = PersonNames({person}).value(person, person);
        } catch (const std::exception &) {
            // The job then carries the person's ID: a name is no reason to stop a print.
        }
    }
    Cell1.setPrintJobName(PrintJobName(person));
    // Only a failed preview shows the workbook's errorString.
    if (ReportPreviewHooks().PrintPreview(Cell1, Cell1.GetCurSheet()))
        return true;
    ShowPrintFailure(Cell1);
    return false;
}

void TReportPreviewSteps::ShowPrintFailure(const Workbook &Book)
{
    ShowMsg(u8("打印出错! 详细:\r\n") + Book.errorString(), 1);
}

QString TReportPreviewSteps::ExportToExcel()
{
    return ExportWorkbook(Cell1, Owner);
}

QString TReportPreviewSteps::ExportWorkbook(Workbook &Book, QDialog *Owner)
{
    TReportPreviewHooks &hooks = ReportPreviewHooks();
    QString fileName = hooks.ChooseExportFile(Owner, u8("将数据导出到Excel："), u8("Excel文件(*.xlsx)"));
    // An empty name means the dialog was cancelled: nothing is written and nothing is shown.
    if (fileName.isEmpty())
        return QString();
    Book.CommitEdit();
    // "report" becomes "report.xlsx", while "Report.XLSX" is kept as it is.
    if (!fileName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".xlsx");
    // The old file stays until a whole new one replaces it (the workbook's
    // export writes beside it and renames), so it is not deleted first.
    if (QFileInfo::exists(fileName) && !hooks.ConfirmOverwrite(Owner, u8("该文件已经存在，是否要覆盖？")))
        return QString();
    // The wait cursor is set only when the application is a QGuiApplication; a core application
    // skips both cursor calls.
    const bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const int written = Book.ExportExcelFile(fileName);
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    // A written count of 0 is reported as a failure and gives an empty result.
    hooks.ShowPlainInfo(Owner, written ? u8("数据导出成功！") : u8("数据导出失败！"));
    return written ? fileName : QString();
}

void TReportPreviewSteps::MergeCells()
{
    // Merged makes later calls do nothing until ChooseReport clears it.
    if (Merged)
        return;
    Merged = true;
    const TQvReportModule *m = CurrentModule();
    if (!m || m->Fields.isEmpty())
        return;
    const int sheet = Cell1.GetCurSheet();
    // Merging starts at the first item's row, the row where fillWorkbook starts a dynamic table's
    // data, and runs to the sheet's last row.
    const int firstRow = number(m->Fields.first()->mrow);
    const int lastRow = Cell1.GetRows(sheet);
    const QList<TQvReportField *> &items = m->Fields;
    // An item that shares its merge number with an earlier one is merged
    // along that item's runs and not again on its own.
    QList<bool> partner(items.size(), false);
    Cell1.beginUpdate();
    for (int i = 0; i < items.size(); ++i) {
        if (partner.at(i))
            continue;
        const int col = number(items.at(i)->mcol);
        QList<int> columns{col};
        for (int j = i + 1; j < items.size(); ++j) {
            // Items with the same fieldKey form one group: every column of the group is merged
            // over the runs found in item i's column. Items at columns 2 and 5 sharing a fieldKey
            // both merge rows 4 to 6 when column 2 holds the same text there.
            if (items.at(j)->fieldKey == items.at(i)->fieldKey) {
                partner[j] = true;
                columns << number(items.at(j)->mcol);
            }
        }
        const auto mergeRun = [&](int from, int to) {
            for (int c : columns)
                Cell1.MergeCells(c, from, c, to);
        };
        QString previous;
        int runStart = firstRow;
        for (int r = firstRow; r <= lastRow; ++r) {
            const QString text = Cell1.GetCellString(col, r, sheet).trimmed();
            // A run is a stretch of rows whose trimmed text in col is equal; when the text
            // changes, the run that just ended is merged, even when it is one row long.
            if (r == firstRow) {
                runStart = r;
            } else if (text != previous) {
                mergeRun(runStart, r - 1);
                runStart = r;
            }
            // The last run is merged only when it spans more than one row. With texts A, A, B, B
            // on rows 4 to 7: row 6 merges 4 to 5, and row 7 merges 6 to 7.
            if (r > 0 && r == lastRow && lastRow - runStart + 1 > 1)
                mergeRun(runStart, lastRow);
            previous = text;
        }
    }
    Cell1.endUpdate();
}

// ---- steps ----------------------------------------------------------------------------

bool TReportPreviewSteps::LoadModule()
{
    TQvReportPreview &c = cache();
    // A new module invalidates both the reused template and the cached statement heads.
    m_haveTemplate = false;
    m_heads.clear();
    // A negative index or no current module shows message kind 2 and stops the load.
    const int index = dataCenter().LoadReportModule(ModuleID, c);
    if (index < 0 || !c.CurrentModule) {
        ShowMsg(u8("当前配置信息为空"), 2);
        return false;
    }
    return true;
}

bool TReportPreviewSteps::LoadTemplate()
{
    const TQvReportModule *m = CurrentModule();
    // With ReuseTemplate, the template parsed on the first call is copied into Cell1 on later
    // calls instead of being parsed again; LoadModule clears m_haveTemplate, so each new module
    // parses its own.
    if (ReuseTemplate && m_haveTemplate) {
        Cell1 = m_template;
        CellVisible = true;
        return true;
    }
    if (!m || m->context.isEmpty()) {
        CellVisible = false;
        ShowMsg(u8("报表模板为空"), 2);
        return false;
    }
    Workbook loaded;
    if (!CellFromText(m->context, loaded)) {
        CellVisible = false;
        ShowMsg(u8("模板加载失败"), 2);
        return false;
    }
    // The stored copy is read-only, so each reuse starts from the same template.
    loaded.SetWorkbookReadonly(true);
    if (ReuseTemplate) {
        m_template = loaded;
        m_haveTemplate = true;
    }
    Cell1 = loaded;
    CellVisible = true;
    return true;
}

// FirstRow 5 with 3 data rows and 8 columns gives lastRow 7, firstLineRow 4 (the row above the
// data) and lastCol 8.
TReportPreviewSteps::DynamicArea TReportPreviewSteps::DynamicTableArea(int FirstRow, int DataRows, int Columns)
{
    DynamicArea a;
    a.lastRow = FirstRow + DataRows - 1;
    a.firstLineRow = FirstRow - 1;
    a.lastCol = Columns;
    return a;
}

bool TReportPreviewSteps::LoadReportData()
{
    TQvReportModule *m = CurrentModule();
    if (!m)
        return false;
    buildStatements(*m);
    // Statements are built before FillReportData is called; a false return leaves Cell1 as the
    // bare template.
    if (!dataCenter().FillReportData(cache()))
        return false;
    fillWorkbook(*m);
    return true;
}

void TReportPreviewSteps::buildStatements(TQvReportModule &Module)
{
    // Module type "2" selects statement mode 2; any other type gives 0.
    const int statementMode = Module.type == QLatin1String("2") ? 2 : 0;
    for (const TQvRportData *d : std::as_const(Module.Data))
        BuildDataSetSql(d->flag, statementMode);
}

void TReportPreviewSteps::fillWorkbook(const TQvReportModule &Module)
{
    Cell1.beginUpdate();
    // Only a dynamic module (flag "1") with data sets and items sizes sheet 0 to its first data
    // set's row count and draws its grid lines before the values go in.
    if (Module.flag == QLatin1String("1") && !Module.Data.isEmpty() && !Module.Fields.isEmpty()) {
        const int columns = Cell1.GetCols(0);
        const DynamicArea a = DynamicTableArea(number(Module.Fields.first()->mrow),
                                               int(Module.Data.first()->Rows.size()), columns);
        Cell1.SetRows(a.lastRow, 0);
        Cell1.SetCols(columns, 0);
        Cell1.DrawGridLine(1, a.firstLineRow, a.lastCol, a.lastRow, 0, 2, -1);
        Cell1.DrawGridLine(1, a.lastRow, a.lastCol, a.lastRow, 5, 3, -1);
    }
    for (const TQvRportData *d : std::as_const(Module.Data))
        FillDataSet(*d);
    Cell1.endUpdate();
}

TReportPreviewSteps::EachResult TReportPreviewSteps::LoadReportDataEach(const QStringList &Units,
                                                                        const QStringList &Persons,
                                                                        const std::function<bool()> &Filled)
{
    // An empty person list finishes at once without loading a template.
    if (Persons.isEmpty())
        return EachResult::Done;
    // The first person's template is loaded before any statement is made.
    if (!LoadTemplate())
        return EachResult::NoTemplate;
    TQvReportModule *m = CurrentModule();
    if (!m)
        return EachResult::NoData;
    const auto person = [&](int I) {
        // Units.value gives an empty unit ID when Units is shorter than Persons.
        UnitIDs = Units.value(I);
        PersonIDs = Persons.at(I);
    };
    EachResult result = EachResult::Done;
    // The first callback sets person N and builds its statements, refusing an index past the list.
    // The second fills Cell1 for that person, loading a fresh template for each person after the
    // first. It stops the read by returning false, with result recording why.
    const bool read = dataCenter().FillReportDataEach(
        *m,
        [&](int Person) {
            if (Person >= Persons.size())
                return false;
            person(Person);
            buildStatements(*m);
            return true;
        },
        [&](int Person) {
            // Each later person starts from a copy of the template.
            if (Person > 0 && !LoadTemplate()) {
                result = EachResult::NoTemplate;
                return false;
            }
            person(Person);
            fillWorkbook(*m);
            if (!Filled()) {
                result = EachResult::Stopped;
                return false;
            }
            return true;
        });
    // A true return means the data centre handled every person; result is then Done or the reason
    // a fill stopped.
    if (read)
        return result;
    // Nothing to read: each person's fill as LoadReportData makes it.
    for (int i = 0; i < Persons.size(); ++i) {
        // Each person gets a fresh template, its own statements and its own read through
        // LoadReportData.
        if (i > 0 && !LoadTemplate())
            return EachResult::NoTemplate;
        person(i);
        if (!LoadReportData())
            return EachResult::NoData;
        if (!Filled())
            return EachResult::Stopped;
    }
    return EachResult::Done;
}

int TReportPreviewSteps::CollectReportTables(const QString &Flag, QStringList &Tables) const
{
    // Tables are listed once each, compared without case. A01 goes to the front because the first
    // table is the statement's from table, and the others join on its PersonID. Items on B, a01, B
    // give [a01, B].
    Tables.clear();
    const TQvReportModule *m = CurrentModule();
    if (!m)
        return 0;
    for (const TQvReportField *f : m->Fields) {
        if (f->flag != Flag || Tables.contains(f->tableID, Qt::CaseInsensitive))
            continue;
        if (f->tableID.toLower() == QLatin1String("a01"))
            Tables.prepend(f->tableID);
        else
            Tables.append(f->tableID);
    }
    return int(Tables.size());
}

const TReportPreviewSteps::DataSetHead &TReportPreviewSteps::dataSetHead(const TQvReportModule &Module,
                                                                         const QString &Flag)
{
    // Heads are found by module address and flag.
    for (const DataSetHead &h : std::as_const(m_heads))
        if (h.module == &Module && h.flag == Flag)
            return h;
    DataSetHead head;
    head.module = &Module;
    head.flag = Flag;
    QStringList tables;
    // No table for this flag stores an empty head, so BuildDataSetSql returns an empty statement
    // for it.
    if (CollectReportTables(Flag, tables) == 0) {
        m_heads << head;
        return m_heads.last();
    }

    const TBaseDataCenter &dc = dataCenter();
    // Every table and field name passes CheckName before it is quoted into the statement; values
    // enter only as ? parameters.
    const auto q = [&dc](const QString &name) {
        TBaseDataCenter::CheckName(name);
        return dc.QuoteName(name);
    };
    const auto column = [&q](const QString &table, const QString &field) {
        return q(table) + u'.' + q(field);
    };
    const QString t0 = tables.first();
    // A first table org_unit filters on its Unit_ID and has no person filter; any other first
    // table filters on parentID and PersonID.
    const bool t0IsUnit = t0.toLower() == QLatin1String("org_unit");

    QStringList select;
    QString dicJoins;
    QStringList aliases;
    for (const TQvReportField *f : std::as_const(Module.Fields)) {
        if (f->flag != Flag)
            continue;
        select << column(f->tableID, f->fieldID);
        head.columns << f->fieldID;
        if (f->dicID.isEmpty())
            continue;
        // Each dictionary-coded field joins its own dictionary subquery, aliased xsdicitem plus
        // the field ID, once per alias. Its dictionary ID is that join's ?, so head.values lists
        // them in the order of their marks, ahead of the where clause's. Field A0110 adds the
        // columns A0110 and A0110_DIC.
        const QString alias = QStringLiteral("xsdicitem") + f->fieldID;
        if (aliases.contains(alias, Qt::CaseInsensitive))
            continue;
        aliases << alias;
        const QString dicColumn = f->fieldID + QStringLiteral("_DIC");
        select << q(alias) + QStringLiteral(".dicItemIllus ") + q(dicColumn);
        head.columns << dicColumn;
        dicJoins += QStringLiteral(" left join (select dicItemID, dicItemIllus from xsdicitem where dicID = ?) ")
                    + q(alias) + QStringLiteral(" on ") + column(f->tableID, f->fieldID) + QStringLiteral(" = ")
                    + q(alias) + QStringLiteral(".dicItemID");
        head.values << f->dicID;
    }

    QString tableJoins;
    // Every later table is left-joined to the first: org_unit on parentID = Unit_ID, any other on
    // both parentID and PersonID.
    for (int i = 1; i < tables.size(); ++i) {
        const QString &t = tables.at(i);
        if (t.toLower() == QLatin1String("org_unit"))
            tableJoins += QStringLiteral(" left join ") + q(t) + QStringLiteral(" on ")
                          + column(t0, QStringLiteral("parentID")) + QStringLiteral(" = ")
                          + column(t, QStringLiteral("Unit_ID"));
        else
            tableJoins += QStringLiteral(" left join ") + q(t) + QStringLiteral(" on ")
                          + column(t0, QStringLiteral("parentID")) + QStringLiteral(" = ")
                          + column(t, QStringLiteral("parentID")) + QStringLiteral(" and ")
                          + column(t0, QStringLiteral("PersonID")) + QStringLiteral(" = ")
                          + column(t, QStringLiteral("PersonID"));
    }

    head.unitColumn = column(t0, t0IsUnit ? QStringLiteral("Unit_ID") : QStringLiteral("parentID"));
    if (!t0IsUnit)
        head.personColumn = column(t0, QStringLiteral("PersonID"));
    head.sql = QStringLiteral(" select ") + select.join(u',') + QStringLiteral(" from ") + q(t0) + tableJoins
               + dicJoins;
    m_heads << head;
    return m_heads.last();
}

QString TReportPreviewSteps::BuildDataSetSql(const QString &Flag, int StatementMode)
{
    TQvReportModule *m = CurrentModule();
    TQvRportData *data = m ? m->FindData(Flag) : nullptr;
    if (data) {
        // The module stays cached: every fill builds its statement anew.
        data->Columns.clear();
        data->Sql.clear();
        data->Values.clear();
    }
    if (!m || m->Fields.isEmpty() || !data)
        return QString();
    const DataSetHead &head = dataSetHead(*m, Flag);
    if (head.sql.isEmpty())
        return QString();
    data->Columns = head.columns;
    QVariantList values = head.values;

    QString condition;
    // Outside statement mode 2, or in Mode 1, one unit is bound, plus one person when the head has
    // a person column. Otherwise each unit of UnitReportIDs, or UnitIDs alone, is bound: three
    // units give "in (?,?,?)", one gives "= ?".
    if (StatementMode != 2 || Mode == 1) {
        condition = head.unitColumn + QStringLiteral(" = ?");
        values << UnitIDs;
        if (!head.personColumn.isEmpty()) {
            condition += QStringLiteral(" and ") + head.personColumn + QStringLiteral(" = ?");
            values << PersonIDs;
        }
    } else {
        const QStringList units = UnitReportIDs.isEmpty() ? QStringList{UnitIDs} : UnitReportIDs;
        if (units.size() == 1) {
            condition = head.unitColumn + QStringLiteral(" = ?");
        } else {
            QStringList marks;
            for (int i = 0; i < units.size(); ++i)
                marks << QStringLiteral("?");
            condition = head.unitColumn + QStringLiteral(" in (") + marks.join(u',') + u')';
        }
        for (const QString &id : units)
            values << id;
    }

    QString sql = head.sql;
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    data->Sql = sql;
    data->Values = values;
    return sql;
}

bool TReportPreviewSteps::writeValue(const TQvReportField &Item, int Col, int Row, int Sheet, const QString &Value)
{
    // The type is compared without case.
    const QString type = Item.type.toLower();
    if (type == QLatin1String("int")) {
        // An empty int value writes 0, "12.5" writes the number 12.5, and "n/a" keeps its text.
        if (Value.isEmpty()) {
            Cell1.SetCellDouble(Col, Row, Sheet, 0);
            return true;
        }
        bool ok = false;
        const double v = Value.toDouble(&ok);
        // A value that is no number keeps its text rather than becoming 0.
        if (ok)
            Cell1.SetCellDouble(Col, Row, Sheet, v);
        else
            Cell1.SetCellString(Col, Row, Sheet, Value);
        return true;
    }
    if (type == QLatin1String("blob")) {
        // A blob is written only when OtherType is "1" and there is hex text. Otherwise false
        // tells FillDataSet nothing was written, so a single-record item goes on to the next row.
        if (Item.OtherType != QLatin1String("1") || Value.isEmpty())
            return false;
        // The cell is emptied first, so hex that fails to decode, or bytes that are no picture,
        // leave it empty while still counting as written.
        Cell1.SetCellString(Col, Row, Sheet, QString());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!HexToStream(Value, buffer))
            return true;
        // Bytes that are no picture leave the cell empty.
        const int image = Cell1.addImageData(bytes);
        if (image >= 0)
            Cell1.SetCellImage(Col, Row, Sheet, image, 2, 0, 0);
        return true;
    }
    // An empty value and "1899-12-30" both write empty text.
    if (Value.isEmpty() || Value == QLatin1String("1899-12-30"))
        Cell1.SetCellString(Col, Row, Sheet, QString());
    else
        Cell1.SetCellString(Col, Row, Sheet, Value);
    return true;
}

void TReportPreviewSteps::FillDataSet(const TQvRportData &Data)
{
    const TQvReportModule *m = CurrentModule();
    if (!m)
        return;
    // Dynamic modules and record type "1" put record j at the item's row + j. Record type "0"
    // writes only the first record that was written. Any other type writes every record to the
    // same cell, so the last one stays.
    const bool dynamic = m->flag == QLatin1String("1");
    const bool rowPerRecord = dynamic || Data.RecordType == QLatin1String("1");
    const bool singleRecord = !dynamic && Data.RecordType == QLatin1String("0");
    for (const TQvReportField *item : m->Fields) {
        if (item->flag != Data.flag)
            continue;
        const int k = itemColumn(*item, Data.Columns);
        if (k < 0)
            continue;
        // Each item writes on the sheet named by its pageName.
        const int sheet = Cell1.GetSheetIndex(item->pageName);
        const int col = number(item->mcol);
        const int baseRow = number(item->mrow);
        for (int j = 0; j < Data.Rows.size(); ++j) {
            const TArray &row = Data.Rows.at(j);
            // A row too short for the item's column is skipped.
            if (k >= row.size())
                continue;
            const bool written = writeValue(*item, col, rowPerRecord ? baseRow + j : baseRow, sheet, row.at(k));
            if (singleRecord && written)
                break;
        }
    }
}

bool TReportPreviewSteps::ShowChosenReport()
{
    // An empty chooser and an index out of range show different messages and change nothing.
    if (Chooser.rowCount() == 0) {
        ShowMsg(u8("未定义其它报表"), 2);
        return false;
    }
    if (ChooserIndex < 0 || ChooserIndex >= Chooser.rowCount()) {
        ShowMsg(u8("请选择其它报表"), 2);
        return false;
    }
    const QStandardItem *item = Chooser.item(ChooserIndex);
    // The chooser row's user data holds a TIdName whose Id becomes ModuleID. Mode becomes 0, so
    // later statements are no longer built as in Mode 1.
    ModuleID = item->data(Qt::UserRole).value<TIdName>().Id;
    Mode = 0;
    WindowCaption = item->text();
    // A load failure still returns true: a report was chosen, and LoadModule has shown its
    // message.
    if (!LoadModule())
        return true;
    if (LoadTemplate())
        LoadReportData();
    return true;
}
