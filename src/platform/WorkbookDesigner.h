#pragma once

#include "Workbook.h"

#include <QDialog>

class WorkbookWidget;

// The template designer: the workbook widget in its editable mode with the
// few tools a report template needs (open, save back, save as, merge and
// unmerge the selection, width of the selected columns, add and rename
// sheets). A template is kept in our own workbook file form; a template
// opened from .xlsx or .xls is saved back as .xlsx.
class WorkbookDesigner : public QDialog
{
    Q_OBJECT

public:
    explicit WorkbookDesigner(QWidget *parent = nullptr);
    ~WorkbookDesigner() override;

    Workbook &workbook() { return m_book; }
    WorkbookWidget *widget() const { return m_widget; }
    QString fileName() const { return m_fileName; }

    // The tools, callable without the buttons. Each returns false with errorString() set on failure.
    bool openTemplate(const QString &fileName);
    bool saveTemplate();
    bool saveTemplateAs(const QString &fileName);
    bool mergeSelection();
    bool unmergeSelection();
    bool setSelectedColumnsWidth(int pixels);
    QString errorString() const { return m_error; }

private:
    void reportFailure();

    Workbook m_book;
    WorkbookWidget *m_widget;
    QString m_fileName;
    QString m_error;
};
