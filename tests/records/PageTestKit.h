#pragma once

#include "TFieldControl.h"
#include "TPersionInfoManager.h"
#include "TPersonPageControls.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TQvPersonTable.h"

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace pagetest {

// One field of an in-memory page: ID, fieldID, caption, data type; the rest
// set by the caller.
inline TQvPersonField *field(int ID, const char *FieldID, const char *Caption, const char *DispType = "varchar")
{
    auto *f = new TQvPersonField;
    f->ID = QString::number(ID);
    f->tableID = QStringLiteral("a01");
    f->fieldID = QString::fromUtf8(FieldID);
    f->textName = QString::fromUtf8(Caption);
    f->type = QStringLiteral("2");
    f->saveflag = QStringLiteral("1");
    f->DispType = QString::fromUtf8(DispType);
    f->saveRequired = QStringLiteral("0");
    f->FVisible = QStringLiteral("1");
    return f;
}

inline TQvPersonField *picture(int ID, const char *FieldID, const char *Caption)
{
    TQvPersonField *f = field(ID, FieldID, Caption, "blob");
    f->type = QStringLiteral("4");
    f->OtherType = QStringLiteral("1");
    return f;
}

// A manager with pages built in memory; the fields' tables become the
// pages' table entries in order of first use.
struct Pages
{
    TQvPersonPage *add(std::initializer_list<TQvPersonField *> Fields, const char *Type = "1",
                       const char *Level = "1")
    {
        auto *p = new TQvPersonPage;
        p->ID = QString::number(manager.Pages.size() + 1);
        p->type = QString::fromUtf8(Type);
        p->pageLevel = QString::fromUtf8(Level);
        for (TQvPersonField *f : Fields) {
            p->Fields << f;
            if (!p->FindTable(f->tableID)) {
                auto *t = new TQvPersonTable;
                t->tableID = f->tableID;
                p->Tables << t;
            }
        }
        manager.Pages << p;
        return p;
    }
    // One loaded row of a table of page P.
    void setRow(int P, const char *TableID, const QStringList &Columns, const QStringList &Values)
    {
        TQvPersonTable *t = manager.Pages.at(P)->FindTable(QString::fromUtf8(TableID));
        t->Columns = Columns;
        t->Rows = {Values};
    }
    TPersionInfoManager manager;
};

// A scroll box of the record dialog's size and the page controls on it.
struct Box
{
    explicit Box(TPersionInfoManager &Manager, int Width = 811, int Height = 374)
    {
        box.resize(Width, Height);
        controls.Manager = &Manager;
    }
    QWidget *byTag(int Tag) const { return TPersonPageControls::ControlByTag(&box, Tag); }
    QRect at(int Tag) const { return byTag(Tag) ? byTag(Tag)->geometry() : QRect(); }
    // The caption label whose text is Caption.
    QLabel *label(const QString &Text) const
    {
        for (QLabel *l : box.widget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (l->text() == Text)
                return l;
        return nullptr;
    }
    QScrollArea box;
    TPersonPageControls controls;
};

} // namespace pagetest
