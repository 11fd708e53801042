#pragma once

#include "TImportPerson.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TBaseDataCenter;

// "生成\"导入人员信息\"模板": writes the workbook that operators fill for the
// person import: one sheet per importable page (captions in row 1, every cell
// text), then "参考参数" with the items of every dictionary the pages use,
// offered in the page sheets as drop-down lists through workbook names. It
// generates once, when first shown, and closes when done.
class TformPersonExcelModel : public QDialog
{
    Q_OBJECT

public:
    explicit TformPersonExcelModel(const QString &FileName, QWidget *parent = nullptr);

    // Builds and saves the workbook for PersonImportConfig; true when saved.
    // Errors are shown through the message routine. A refusal that comes
    // before any workbook is made (no database, a page name that cannot name
    // a sheet) sets Refused: the dialog then stays open until "关闭".
    bool GenerateTemplate();
    bool Refused = false;

    // The template of Pages written to FileName, the dictionaries read from Dc;
    // Step runs after each page and at the end. Throws on any failure (a page
    // whose name cannot name a sheet, a workbook or database error), naming it.
    static void WriteTemplate(const PersonImport::TArrImportPerson &Pages, TBaseDataCenter &Dc,
                              const QString &FileName, const std::function<void()> &Step = {});
    // Throws, naming it, for the first page whose name cannot name a sheet.
    static void CheckPageNames(const PersonImport::TArrImportPerson &Pages);
    // The letters of column N: A to Z, AA to ZZ, then AAA and on.
    static void ColumnLetters(int N, QString &Letters);

    static const QString ReferenceSheet; // "参考参数"

    QLabel *labTitle = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *btnClose = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QString m_fileName;
    bool m_started = false;
};

// Opens the dialog for FileName, modally.
void ShowPersonExcelModel(const QString &FileName, QWidget *Parent = nullptr);
