#pragma once

// The pieces of the working-day test: two installations (a database and a
// program folder each), a run of the program on one of them (settings,
// shared objects, the login window, the main window), and the small helpers
// an operator's steps need (opening an action's frame, finding tree nodes
// and page controls).

#include "DataCenterTestSupportShell.h"
#include "MessageRecorder.h"
#include "PrivateServer.h"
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
#include "ToolWait.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace day {

inline QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

// The pictures of the README's tour of the day. With QV_DAY_SHOTS=<folder>
// set, Window (the main window with the step's frame, or the dialog while it
// is open) is painted and saved as <folder>/day-<Step>-<Word>.png, the way the
// screenshot tools save theirs; unset, nothing happens.
inline void shot(QWidget *Window, int Step, const char *Word)
{
    const QString folder = qEnvironmentVariable("QV_DAY_SHOTS");
    if (folder.isEmpty())
        return;
    if (!Window) {
        ADD_FAILURE() << "no window for the picture of step " << Step;
        return;
    }
    if (!QDir().mkpath(folder)) {
        ADD_FAILURE() << "the picture folder cannot be made: " << folder.toStdString();
        return;
    }
    Window->raise();
    wait(400); // laid out and painted, as the tools wait before they grab
    const QString file = QDir(folder).filePath(QStringLiteral("day-%1-%2.png").arg(Step).arg(S(Word)));
    if (!Window->grab().save(file))
        ADD_FAILURE() << "cannot save " << file.toStdString();
}

// One installation: a database made from the schema and the seed, and a
// program folder whose config.dat reaches it. The database is a schema of the
// test run's server, or (OwnServer) the program's database on a private server
// of its own, which a folder backup may stop and start. A new installation
// (Registers) has no unit and no operator yet: its first run registers them.
class Installation
{
public:
    explicit Installation(const char *Name, bool OwnServer = false, bool Registers = false) : name(S(Name))
    {
        if (!folder.isValid())
            throw std::runtime_error("no temporary folder");
        QString sys;
        if (OwnServer) {
            server = std::make_unique<qvtest::PrivateServer>();
            if (!server->ok || !server->createDatabase())
                throw std::runtime_error("the private server did not start");
            m_connection = QStringLiteral("day-") + name;
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_connection);
            d.setHostName(QStringLiteral("127.0.0.1"));
            d.setPort(server->port);
            d.setDatabaseName(QStringLiteral("velmdb_c"));
            d.setUserName(QStringLiteral("qorvel"));
            d.setPassword(server->password);
            if (!d.open())
                throw std::runtime_error("the private server cannot be reached");
            QSqlQuery(d).exec(QStringLiteral("SET NAMES utf8mb4"));
            loadFile(qvtest::sourcePath(QStringLiteral("db/schema.sql")));
            loadFile(qvtest::sourcePath(QStringLiteral("db/seed.sql")));
            sys = QStringLiteral("ConnectionString=") + server->connectionText(QStringLiteral("velmdb_c")) +
                  QStringLiteral("\nDBFolder=velmdb_c\nDataBaseServiceName=") + server->dir.path() + u'\n';
        } else {
            testDb = std::make_unique<qvtest::TestDb>(qvtest::TestDb::SchemaAndSeed);
            sys = QStringLiteral("ConnectionString=") + qvtest::shellConnectionText(testDb->schema()) + u'\n';
        }
        QFile f(folder.filePath(QStringLiteral("config.dat")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("config.dat cannot be written");
        const QString firstRun = Registers ? QStringLiteral("IsInited=0\nInitWay=0\n") : QStringLiteral("IsInited=1\n");
        f.write((QStringLiteral("[sys]\n") + firstRun + QStringLiteral("DataBaseType=0\n") + sys).toUtf8());
    }
    ~Installation()
    {
        if (!m_connection.isEmpty()) {
            QSqlDatabase::database(m_connection, false).close();
            QSqlDatabase::removeDatabase(m_connection);
        }
    }
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    QString programPath() const { return folder.filePath(QStringLiteral("qorvel")); }
    QString file(const QString &Name) const { return folder.filePath(Name); }

    // The test's own connection (opened again after a restart of the server).
    QSqlDatabase database() const
    {
        if (testDb)
            return testDb->db();
        QSqlDatabase d = QSqlDatabase::database(m_connection, false);
        if (!d.isOpen() || !QSqlQuery(d).exec(QStringLiteral("SELECT 1"))) {
            d.close();
            if (!d.open())
                throw std::runtime_error("the private server cannot be reached");
            QSqlQuery(d).exec(QStringLiteral("SET NAMES utf8mb4"));
        }
        return d;
    }
    void exec(const QString &Sql) const
    {
        if (testDb)
            return testDb->exec(Sql);
        QSqlQuery q(database());
        if (!q.exec(Sql))
            throw std::runtime_error((q.lastError().text() + u' ' + Sql).toStdString());
    }
    void loadFile(const QString &Path) const
    {
        if (testDb)
            return testDb->loadFile(Path);
        QFile f(Path);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("no SQL file");
        for (const QString &sql : qvtest::TestDb::splitSqlScript(QString::fromUtf8(f.readAll())))
            exec(sql);
    }
    QVariant scalar(const QString &Sql) const
    {
        QSqlQuery q(database());
        if (!q.exec(Sql) || !q.next())
            throw std::runtime_error((q.lastError().text() + u' ' + Sql).toStdString());
        return q.value(0);
    }
    QString text(const QString &Sql) const { return scalar(Sql).toString(); }
    int count(const QString &Sql) const { return scalar(Sql).toInt(); }
    // Every value of the first column, in the statement's order.
    QStringList column(const QString &Sql) const
    {
        QSqlQuery q(database());
        if (!q.exec(Sql))
            throw std::runtime_error(Sql.toStdString());
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // Every table with its CHECKSUM TABLE, in name order.
    QStringList checksums() const
    {
        QStringList out;
        for (const QString &table : column(QStringLiteral("select table_name from information_schema.TABLES where "
                                                          "table_schema = database() order by table_name"))) {
            QSqlQuery q(database());
            if (!q.exec(QStringLiteral("checksum table `%1`").arg(table)) || !q.next())
                throw std::runtime_error("checksum table failed");
            out << table + u':' + q.value(1).toString();
        }
        return out;
    }

    QString name;
    std::unique_ptr<qvtest::PrivateServer> server;
    std::unique_ptr<qvtest::TestDb> testDb;
    QTemporaryDir folder;

private:
    QString m_connection;
};

// A modal window nobody answers would hang the day: after a few seconds
// (ten looks, half a second apart) it is named as a failure and closed.
class ModalWatchdog
{
public:
    ModalWatchdog()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || w != m_watched) {
                m_watched = w;
                m_ticks = 0;
                return;
            }
            if (++m_ticks < 10)
                return;
            ADD_FAILURE() << "a modal window was left open: " << w->metaObject()->className() << " \""
                          << w->windowTitle().toStdString() << "\"";
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
            m_watched = nullptr;
        });
    }
    void start() { m_timer.start(500); }

private:
    QTimer m_timer;
    QWidget *m_watched = nullptr;
    int m_ticks = 0;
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

// The row of the person editor's list that shows Name in any column; -1 when none does.
inline int personRow(TFramePersonEdit *Frame, const QString &Name)
{
    const TreeListModel *list = Frame->PersonList();
    for (int i = 0; i < list->topLevelCount(); ++i)
        for (int c = 0; c < list->columnCount(); ++c)
            if (list->topLevelNode(i)->text(c) == Name)
                return i;
    return -1;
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
