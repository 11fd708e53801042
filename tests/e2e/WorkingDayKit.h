#pragma once

// The pieces of the working-day test: two installations (a database and a
// program folder each), a run of the program on one of them (settings,
// shared objects, the login window, the main window), and the small helpers
// an operator's steps need (opening an action's frame, finding tree nodes
// and page controls).

#include "DataCenterTestSupportShell.h"
#include "MessageRecorder.h"
#include "SysConfig.h"
#include "TFormLogin.h"
#include "TFormMain.h"
#include "TFrameBase.h"
#include "TFramePersonEdit.h"
#include "TMainControl.h"
#include "TMainTreeView.h"
#include "TExchangeFileChooser.h"
#include "TPersonPageControls.h"
#include "TSysVar.h"
#include "TestDb.h"
#include "TreeListModel.h"
#include "TreeListNode.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace day {

inline QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

// One installation: a schema made from the schema and the seed, and a
// program folder whose config.dat reaches it.
class Installation
{
public:
    explicit Installation(const char *Name) : name(S(Name))
    {
        if (!folder.isValid())
            throw std::runtime_error("no temporary folder");
        QFile f(folder.filePath(QStringLiteral("config.dat")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("config.dat cannot be written");
        f.write((QStringLiteral("[sys]\nIsInited=1\nDataBaseType=0\nConnectionString=") +
                 qvtest::shellConnectionText(db.schema()) + u'\n')
                    .toUtf8());
    }

    QString programPath() const { return folder.filePath(QStringLiteral("qorvel")); }
    QString file(const QString &Name) const { return folder.filePath(Name); }
    QString text(const QString &Sql) const { return db.scalar(Sql).toString(); }
    int count(const QString &Sql) const { return db.scalar(Sql).toInt(); }
    // Every value of the first column, in the statement's order.
    QStringList column(const QString &Sql) const
    {
        QSqlQuery q(db.db());
        if (!q.exec(Sql))
            throw std::runtime_error(Sql.toStdString());
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    QString name;
    qvtest::TestDb db{qvtest::TestDb::SchemaAndSeed};
    QTemporaryDir folder;
};

// One run of the program on an installation, from the settings to the main
// window, as the start-up makes it; everything is put back on destruction.
class Session
{
public:
    explicit Session(Installation &I) : inst(I)
    {
        SetProgramPathOverride(I.programPath());
        const QString error = LoadSysConfig();
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        control = std::make_unique<TMainControl>(QString());
    }
    ~Session()
    {
        window.reset();
        control.reset();
        SetProgramPathOverride(QString());
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The login window, filled and OK pressed as an operator does.
    bool login(const QString &Name, const QString &Password)
    {
        TFormLogin form;
        form.show();
        form.edtName->setText(Name);
        form.edtPassWord->setText(Password);
        form.btnOKClick();
        return form.result() == QDialog::Accepted;
    }

    TFormMain &main()
    {
        if (!window) {
            window = std::make_unique<TFormMain>();
            window->resize(1024, 768);
            window->show();
        }
        return *window;
    }

    QAction *action(const char *Name)
    {
        QAction *a = main().FindActionByName(S(Name));
        if (!a)
            throw std::runtime_error(std::string("no action ") + Name);
        return a;
    }

    // Triggers the action and returns the frame it shows, of class F.
    template<class F> F *open(const char *ActionName)
    {
        action(ActionName)->trigger();
        auto *f = dynamic_cast<F *>(main().CurrentFrame);
        if (!f)
            throw std::runtime_error(std::string(ActionName) + " shows no frame of the expected class");
        return f;
    }

    TMainTreeView *tree() { return main().MainTreeView(); }
    TreeListModel *model() { return tree()->Tree(); }

    Installation &inst;
    std::unique_ptr<TMainControl> control;
    std::unique_ptr<TFormMain> window;
};

// The exchange dialogs' file choices, answered from the queued paths.
class FileAnswers : public TExchangeFileChooser
{
public:
    FileAnswers() : m_previous(SetExchangeFileChooser(this)) {}
    ~FileAnswers() override { SetExchangeFileChooser(m_previous); }
    FileAnswers(const FileAnswers &) = delete;
    FileAnswers &operator=(const FileAnswers &) = delete;

    QString SaveFile(QWidget *, const Request &) override { return saves.isEmpty() ? QString() : saves.takeFirst(); }
    QString OpenFile(QWidget *, const Request &) override { return opens.isEmpty() ? QString() : opens.takeFirst(); }
    QStringList OpenFiles(QWidget *, const Request &) override { return openMany; }
    QString Folder(QWidget *) override { return QString(); }

    QStringList saves, opens, openMany;

private:
    TExchangeFileChooser *m_previous;
};

// The first node of Model (depth first) whose Column shows Text.
inline TreeListNode *findNode(const TreeListModel *Model, int Column, const QString &Text)
{
    const QList<TreeListNode *> found = Model->findNodes(Column, Text);
    return found.isEmpty() ? nullptr : found.first();
}

inline TreeListNode *childNamed(const TreeListNode *Parent, int Column, const QString &Text)
{
    for (int i = 0; Parent && i < Parent->childCount(); ++i)
        if (Parent->child(i)->text(Column) == Text)
            return Parent->child(i);
    return nullptr;
}

// A click on row Row of the person editor's list: the pages show that person.
inline void clickPerson(TFramePersonEdit *Frame, int Row)
{
    TreeListModel *list = Frame->PersonList();
    Frame->PersonListTreeView->setCurrentIndex(list->indexOf(list->topLevelNode(Row), 0));
}

// A field control of a page's scroll box, by the page item's ID.
template<class W> W *control(const QScrollArea *Box, int Tag)
{
    return qobject_cast<W *>(TPersonPageControls::ControlByTag(Box, Tag));
}

} // namespace day
