#pragma once

#include "TFrameBase.h"

#include <QString>

class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class TQvPersonField;
class TQvPersonPage;

// The data-export configuration frame: the operator picks a person page of
// level "2" and one of its fields, and keeps a list of groups from which rows
// can be removed. It saves and exports nothing yet.
//
// The frame keeps the IDs of the current page and field, never pointers into
// the person-page configuration: the metadata designer frees that
// configuration while this frame stays cached.
class TFrameDataExportConfig : public TFrameBase
{
    Q_OBJECT

public:
    explicit TFrameDataExportConfig(QWidget *parent = nullptr);

    void EnterFrame() override;
    void LeaveFrame() override;

    // On entry (Choose false): refills cbPageInfo with the loaded pages of
    // level "2" in the manager's order and makes the first current. When the
    // operator chooses an entry (Choose true): makes current the level-"2"
    // page with the entry's ID, or none. Returns false when no page is
    // current.
    bool LoadPageCombo(bool Choose = false);
    // After a page change or on entry (Choose false): refills cbItem with the
    // current page's fields whose item type is neither "3" nor "4", in page
    // order, and makes the first current. When the operator chooses a field
    // (Choose true): makes current the page's field with the entry's ID.
    void LoadFieldCombo(bool Choose = false);

    QString CurrentPageID() const { return m_pageID; }
    QString CurrentFieldID() const { return m_fieldID; }

    QComboBox *cbPageInfo = nullptr;
    QComboBox *cbItem = nullptr;
    QGroupBox *gbGroup = nullptr;
    QTreeWidget *lvGroup = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QGroupBox *gbQuery = nullptr;
    QTreeWidget *lvQuery = nullptr;
    QGroupBox *gbWhere = nullptr;
    QTreeWidget *lvWhere = nullptr;

private:
    TQvPersonPage *currentPage() const;
    static bool isListedField(const TQvPersonField *Field);
    void deleteSelectedGroups();

    QString m_pageID;  // xspagenation ID of the current page
    QString m_fieldID; // xslistnation ID of the current field
};
