/*
 * Builds the person-import template workbook and shows the dialog that drives it. When the dialog
 * is first shown, GenerateTemplate checks for a database and valid page names, then calls
 * WriteTemplate with a step callback that advances the progress bar. WriteTemplate fills one
 * text-formatted sheet per page and a reference sheet with the items of each dictionary. For every
 * field that uses a dictionary, it then adds a workbook name and a drop-down list validation on
 * that field's column. Any failure is thrown as an exception, which errorText turns into the
 * message shown.
 */
#include "TformPersonExcelModel.h"

#include "DataCenterSql.h"
#include "EExcelError.h"
#include "MessageRoutine.h"
#include "TBaseDataCenter.h"
#include "TExcelApplication.h"
#include "TSysVar.h"

#include <QApplication>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

using PersonImport::TArrImportPerson;
using PersonImport::TImportPerson;
using PersonImport::TShowField;

const QString TformPersonExcelModel::ReferenceSheet = QStringLiteral("参考参数");

namespace {

const QString CaptionFont = QStringLiteral("宋体");

// One dictionary on the reference sheet: its column number k (from 1), its
// item count and the (page, caption) pairs of the fields that use it.
struct TDicItemInfo
{
    int k = 0;
    int count = 0;
    QList<QPair<QString, QString>> uses; // TOtherInfo: page name, field caption
};

// Excel errors carry their own message; any other exception is worded by the data layer.
QString errorText(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const EExcelError *>(&e))
        return x->Message();
    return DataCenterSql::ErrorText(e);
}

// Freezing panes acts on the active window at the selected cell A2, so Sheet must already be the
// active sheet; both callers activate it first.
void styleCaptions(TExcelApplication &Excel, TExcelWorksheet Sheet)
{
    TExcelRange row = Sheet.Rows(1);
    row.SetFontName(CaptionFont);
    row.SetFontSize(13);
    row.SetFontBold(true);
    Sheet.Columns().AutoFit();
    Sheet.Cells(2, 1).Select();
    Excel.ActiveWindow().SetFreezePanes(true);
}

// Excel's rule for a sheet name; empty when Name may be one.
bool sheetNameAllowed(const QString &Name)
{
    if (Name.isEmpty() || Name.size() > 31)
        return false;
    for (QChar c : Name)
        if (QStringLiteral("[]:*?/\\").contains(c))
            return false;
    return true;
}

} // namespace

// The dialog does no work here; generation starts from showEvent.
TformPersonExcelModel::TformPersonExcelModel(const QString &FileName, QWidget *parent)
    : QDialog(parent), m_fileName(FileName)
{
    setWindowTitle(QStringLiteral("生成\"导入人员信息\"模板"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF1, 0xF1, 0xF1)); // 15856113
    setPalette(pal);
    setAutoFillBackground(true);
    auto *v = new QVBoxLayout(this);
    labTitle = new QLabel(QStringLiteral("请稍等,正在生成模板..."), this);
    ProgressBar = new QProgressBar(this);
    // The real range is set by GenerateTemplate, once the page count is known.
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    v->addWidget(labTitle);
    v->addWidget(ProgressBar);
    auto *h = new QHBoxLayout;
    h->addStretch();
    h->addWidget(btnClose);
    v->addLayout(h);
    resize(420, 130);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TformPersonExcelModel::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A second showing must not build the workbook again.
    if (m_started)
        return;
    m_started = true;
    // A zero delay lets the dialog paint before Excel blocks the event loop.
    QTimer::singleShot(0, this, [this] {
        // Once the workbook was begun the dialog closes when the generation
        // ends, whatever its outcome; a refusal before leaves it open.
        if (GenerateTemplate() || !Refused)
            accept();
    });
}

void TformPersonExcelModel::ColumnLetters(int N, QString &Letters)
{
    Letters = TExcelRange::ColumnName(N);
}

bool TformPersonExcelModel::GenerateTemplate()
{
    const TArrImportPerson &pages = PersonImport::PersonImportConfig;
    // One step per page sheet plus one for the reference sheet and names; e.g. 4 pages give a
    // range of 0 to 5.
    ProgressBar->setRange(0, int(pages.size()) + 1);
    ProgressBar->setValue(0);
    ProgressBar->show();
    labTitle->setText(QStringLiteral("请稍等,正在生成模板..."));
    // Once it has ended without a template the dialog no longer says it is working.
    const auto notMade = [this] {
        labTitle->setText(QStringLiteral("模板未生成"));
        ProgressBar->hide();
    };
    bool ok = false;
    Refused = false;
    // Checks made before any Excel work set Refused, so the dialog stays open for the user to read
    // the message.
    try {
        if (!SysVar.DataCenter)
            throw std::runtime_error("没有连接数据库");
        CheckPageNames(pages);
    } catch (const std::exception &e) {
        Refused = true;
        notMade();
        ShowMsg(errorText(e), 1);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // processEvents lets the bar repaint between the steps of the long, blocking write.
        WriteTemplate(pages, *SysVar.DataCenter, m_fileName, [this] {
            ProgressBar->setValue(ProgressBar->value() + 1);
            QCoreApplication::processEvents();
        });
        QFont f = labTitle->font();
        f.setBold(true);
        labTitle->setFont(f);
        labTitle->setStyleSheet(QStringLiteral("color: blue;"));
        labTitle->setText(QStringLiteral("模板生成完成!"));
        ok = true;
    } catch (const std::exception &e) {
        // The wait cursor is restored on both paths before the message box appears.
        QApplication::restoreOverrideCursor();
        notMade();
        ShowMsg(errorText(e), 1);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return ok;
}

void TformPersonExcelModel::CheckPageNames(const TArrImportPerson &Pages)
{
    for (const TImportPerson &p : Pages)
        if (!sheetNameAllowed(p.pageName))
            throw EExcelError(QStringLiteral("页面\"%1\"的名称不能作为工作表名称(1至31个字符,不含[]:*?/\\)")
                                  .arg(p.pageName));
}

void TformPersonExcelModel::WriteTemplate(const TArrImportPerson &Pages, TBaseDataCenter &Dc, const QString &FileName,
                                          const std::function<void()> &Step)
{
    // Checked again because WriteTemplate can also be called without GenerateTemplate.
    CheckPageNames(Pages);
    const int n = int(Pages.size());
    TExcelApplication excel;
    excel.SetVisible(false);
    excel.SetDisplayAlerts(false);
    TExcelWorkbook &book = excel.WorkBooks().Add();
    // Trimming to one sheet and adding n more gives exactly n page sheets plus the reference
    // sheet, reached as Sheets(n + 1).
    while (book.SheetsCount() > 1)
        book.Sheets(book.SheetsCount()).Delete();
    for (int i = 0; i < n; ++i)
        book.SheetsAdd();

    // The page sheets.
    for (int i = 0; i < n; ++i) {
        const TImportPerson &page = Pages.at(i);
        TExcelWorksheet sheet = book.Sheets(i + 1);
        sheet.Activate();
        sheet.Cells().Select();
        // Every cell is set to text format before any value goes in, so that codes typed later
        // keep their exact digits.
        sheet.Cells().SetNumberFormatLocal(QStringLiteral("@"));
        sheet.SetName(page.pageName);
        // A page without fields still gets its sheet, styling and progress step, but no captions.
        if (!page.Fields.isEmpty()) {
            QStringList captions;
            // Only the page with this code gets 单位编号 as its first caption, ahead of 人员编号.
            if (page.pageCode == QLatin1String("0000000002"))
                captions << QStringLiteral("单位编号");
            captions << QStringLiteral("人员编号");
            for (const TShowField &f : page.Fields)
                captions << f.textName;
            sheet.Cells(1, 1).SetValues({captions});
        }
        styleCaptions(excel, sheet);
        if (Step)
            Step();
    }

    // The reference sheet: one column pair per dictionary, in order of first use.
    TExcelWorksheet ref = book.Sheets(n + 1);
    ref.SetName(ReferenceSheet);
    ref.Activate();
    QStringList order;
    QHash<QString, TDicItemInfo> dics;
    // Every dictionary the pages use, read at once.
    QStringList used;
    for (const TImportPerson &page : Pages)
        for (const TShowField &f : page.Fields)
            if (!f.DicID.isEmpty() && !used.contains(f.DicID))
                used << f.DicID;
    // Collecting the IDs in a list of distinct values means the database is asked once. The result
    // is looked up by the lower-cased ID.
    const QHash<QString, TBaseDataCenter::TDicItems> read = Dc.GetDicItemLists(used);
    for (const TImportPerson &page : Pages)
        for (const TShowField &f : page.Fields) {
            if (f.DicID.isEmpty())
                continue;
            // Keyed by the dictionary's ID: two dictionaries described alike
            // keep their own items.
            auto it = dics.find(f.DicID);
            if (it == dics.end()) {
                const TBaseDataCenter::TDicItems found = read.value(f.DicID.toLower());
                const QStringList &items = found.Items;
                const QString &description = found.Description;
                TDicItemInfo d;
                // k counts dictionaries in order of first use. Dictionary k fills column 2k-1: its
                // description in row 1 and its items from row 2 down. For example, the second
                // dictionary goes in column 3.
                d.k = int(order.size()) + 1;
                d.count = int(items.size());
                const int col = 2 * d.k - 1;
                ref.Cells(1, col).SetValue(description);
                ref.Cells(2, col).SetColumnValues(items);
                order << f.DicID;
                it = dics.insert(f.DicID, d);
            }
            // Every field using the dictionary is recorded, including those after its first use,
            // so each one gets its own name and validation.
            it->uses.append({page.pageName, f.textName});
        }
    styleCaptions(excel, ref);

    // A name per use, and the list validation of its column.
    int counter = 0;
    for (const QString &dicID : order) {
        const TDicItemInfo &d = dics[dicID];
        QString letters;
        // For example, k = 2 with 5 items gives column C and the reference =参考参数!$C$2:$C$6.
        ColumnLetters(2 * d.k - 1, letters);
        const QString reference = QStringLiteral("=") + ReferenceSheet + QStringLiteral("!$") + letters
                                  + QStringLiteral("$2:$") + letters + u'$' + QString::number(d.count + 1);
        for (const auto &use : d.uses) {
            // The counter runs across all dictionaries, so the names are name0, name1 and so on,
            // with no repeats.
            const QString name = QStringLiteral("name") + QString::number(counter);
            book.NamesAdd(name, reference);
            TExcelWorksheet sheet = book.WorkSheets(use.first);
            sheet.Activate();
            int col = 0;
            // The caption is searched for in row 1 up to the first empty cell; with repeated
            // captions, the leftmost one is used.
            for (int c = 1;; ++c) {
                const QString v = sheet.Cells(1, c).Value();
                if (v.isEmpty())
                    break;
                if (v == use.second) {
                    col = c;
                    break;
                }
            }
            // A caption not found in row 1 gets no validation but still uses up a name number.
            if (col > 0) {
                sheet.Columns(col).Select();
                TExcelValidation list = excel.Selection().Validation();
                list.Delete();
                list.Add(3, 1, 1, QStringLiteral("=") + name);
                list.SetIgnoreBlank(true);
                list.SetInCellDropdown(true);
                list.SetInputTitle(QString());
                list.SetErrorTitle(QStringLiteral("提示"));
                list.SetInputMessage(QStringLiteral("请从下拉项中选择!"));
                list.SetErrorMessage(QStringLiteral("请从下拉项中选择!"));
                list.SetIMEMode(2);
                list.SetShowInput(true);
                list.SetShowError(true);
                // The whole column was given the list, so the caption cell's list is removed and
                // replaced with a separate validation.
                sheet.Cells(1, col).Select();
                TExcelValidation any = excel.Selection().Validation();
                any.Delete();
                any.Add(0, 1, 1);
            }
            ++counter;
        }
    }
    if (Step)
        Step();
    // The first page sheet is left active so the saved workbook opens on it.
    book.Sheets(1).Activate();
    book.SaveAs(FileName);
    excel.Quit();
}

void ShowPersonExcelModel(const QString &FileName, QWidget *Parent)
{
    // The dialog lives on the stack and runs modally; generation starts when exec shows it.
    TformPersonExcelModel form(FileName, Parent);
    form.exec();
}
