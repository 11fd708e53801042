// Many clerks on one database: clerk processes (this program started again
// with --clerk), each with its own connection and data centre, run a random
// mix of the person editor's and the unit tree's actions through the data
// centre's own calls for a given time: page saves, person adds, grid row adds,
// person deletes and moves, unit adds and deletes, and person list reads.
// Then the database is checked: no row of no unit or of no person, one base
// row per person, hasChild set exactly where a unit has children, every
// action reported done found in the database (unless a later action of
// another clerk on the same person or unit explains it), and no message of
// the server's own text shown to a clerk.
//
//   build/bench/bench_many_clerks [--clerks 10] [--seconds 300] [server options]
//
// It works in a database of its own (<database>_clerks), made afresh from
// db/schema.sql and db/seed.sql with a further table c01 and a grid page over
// it, 40 units of 25 persons each. Its line:
//   many clerks (N processes, S s): X actions/s, p99 <kind> A ms ..., checks ...

#include "BenchDataCenter.h"
#include "BenchServer.h"
#include "CommonHelpers.h"
#include "MessageRoutine.h"
#include "TCurInfo.h"
#include "TFieldValue.h"
#include "TMySQLDataCenter.h"
#include "TPersionInfoManager.h"
#include "TQueryConfig.h"
#include "TQvPersonField.h"
#include "TQvPersonPage.h"
#include "TSysVar.h"
#include "TimeZoneSetup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace {

// Indexed by the action number k that clerks print and main parses, so the order must match the
// switch cases in clerk: 0 save, 1 add, and so on up to 7 search.
const char *const Kinds[] = {"save", "add", "grid row", "delete", "move", "unit add", "unit delete", "search"};
// Must equal the number of entries in Kinds; it sizes the per-kind latency vectors in main.
constexpr int KindCount = 8;

// The messages a clerk is shown, kept for its report.
class Messages : public TMessageSink
{
public:
    // Records every text shown through the sink and returns false for each; the other two
    // arguments are ignored.
    bool ShowMessage(const QString &Text, int, const QString &) override
    {
        texts << Text;
        return false;
    }
    // Cleared before each action, so the texts printed after an action are that action's own.
    QStringList texts;
};

// Words of Latin letters: the server's and the driver's texts ("Deadlock
// found ...", "QMYSQL: Unable to execute query"); the program's own
// messages are Chinese (a field or unit code may hold a few Latin letters).
bool serverText(const QString &Text)
{
    // Four or more Latin letters, a space or colon, then two or more letters. "Deadlock found"
    // matches, and so does "QMYSQL: Unable to execute query", at "Unable to". "A0101" has only one
    // letter before its digits, so a field code does not match.
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{4,}[ :][A-Za-z]{2,}"));
    return words.match(Text).hasMatch();
}

// Wall-clock milliseconds, unlike QElapsedTimer, can be compared between the clerk processes.
// touchedAfter compares start and end times across clerks.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Throws with the driver's text and the first 200 characters of the statement; makeDatabase's
// throws are caught in main.
void run(QSqlDatabase &Db, const QString &Sql)
{
    QSqlQuery q(Db);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + u' ' + Sql.left(200)).toStdString());
}

// Returns the first column of every row as text, and throws with the full statement when it fails.
QStringList column(QSqlDatabase &Db, const QString &Sql)
{
    QSqlQuery q(Db);
    if (!q.exec(Sql))
        throw std::runtime_error((q.lastError().text() + u' ' + Sql).toStdString());
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// ---- the database ---------------------------------------------------------------------

constexpr int Units = 40;
// 40 units of 25 persons each gives 1000 seeded persons.
constexpr int PersonsPerUnit = 25;

// Drops and recreates the database named by Server.database, which main has already switched to
// the _clerks name. It loads schema.sql then seed.sql through the client, registers c01 as a grid
// page, and inserts TOP, 40 units under it and their persons.
void makeDatabase(const BenchServer &Server)
{
    // This connection is only used to drop and create the database, and it is closed before the
    // client loads the scripts into it.
    QSqlDatabase root = Server.open(QStringLiteral("make"), false);
    run(root, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(Server.database));
    run(root, QStringLiteral("CREATE DATABASE `%1` DEFAULT CHARACTER SET utf8mb4").arg(Server.database));
    root.close();
    for (const char *file : {"db/schema.sql", "db/seed.sql"}) {
        QFile f(BenchServer::sourcePath(QString::fromLatin1(file)));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(std::string("cannot read ") + file);
        QString error;
        if (!Server.runClient(f.readAll(), &error))
            throw std::runtime_error(error.toStdString());
    }
    QSqlDatabase db = Server.open(QStringLiteral("fill"));
    run(db, QStringLiteral(
                "CREATE TABLE c01 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
                "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
                "C0107 varchar(50), PRIMARY KEY (ID), KEY ix_c01_pp (parentID, personID), KEY ix_c01_u (unitID)) "
                "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
    // These four rows register c01 and its field C0107, and add page 6 of type '2' listing C0107.
    // The clerk finds its grid page as the first page of type "2" that holds c01.
    run(db, QString::fromUtf8("INSERT INTO xstable (tableID, tableName, tableType, useable, cDate) VALUES "
                              "('c01', '履历', '2', '1', NOW())"));
    run(db, QString::fromUtf8("INSERT INTO xstableitem (tableID, fieldID, name, type, length, dicID, useable, "
                              "saveRequired, sort) VALUES ('c01','C0107','学校','varchar','50','','1','0',1)"));
    run(db, QString::fromUtf8("INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
                              "(6, '0000000006', '学历', '2', '1', 6, '3')"));
    run(db, QString::fromUtf8("INSERT INTO xslistnation (ID, pagecode, tableID, fieldID, textName, type, saveflag, "
                              "sort) VALUES (201,'0000000006','c01','C0107','学校','2','1',0)"));
    // TOP is the only unit with Parent_ID '-1', which the orphan check exempts. Its hasChild is 1
    // because all seeded units sit under it.
    run(db, QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, "
                           "Flag_Order, cDate, flag, flag1, hasChild) VALUES ('TOP','-1','0','TOP','TOP',1,1,NOW(),0,0,1)"));
    QStringList units, persons;
    for (int u = 0; u < Units; ++u) {
        // Example: u=3 gives ('U3','TOP','0','U3','U3',2,1,NOW(),0,0,0), a level-2 unit with no
        // children.
        units << QStringLiteral("('U%1','TOP','0','U%1','U%1',2,1,NOW(),0,0,0)").arg(u);
        for (int p = 0; p < PersonsPerUnit; ++p)
            persons << QStringLiteral("('P%1_%2','U%1','P%1_%2',%2,0,0,'P%1_%2',NOW())").arg(u).arg(p);
    }
    run(db, QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, FLevel, "
                           "Flag_Order, cDate, flag, flag1, hasChild) VALUES ")
                + units.join(u','));
    run(db, QStringLiteral("INSERT INTO a01 (ID, parentID, personID, sort, flag, flag1, A0101, cDate) VALUES ")
                + persons.join(u','));
    db.close();
}

// ---- one clerk ------------------------------------------------------------------------

// One line per action on standard output:
//   A <kind> <microseconds> <done 0/1> <start ms> <end ms> <person or unit> <target> <token>
// and one per message: M <server text 0/1> <text>.
int clerk(const BenchServer &Server, int Number, int Seconds)
{
    SysVar.VersionType = QStringLiteral("1");
    QString error;
    auto dc = ConnectBenchDataCenter(Server, error);
    if (!dc) {
        std::fprintf(stderr, "clerk %d: %s\n", Number, qPrintable(error));
        return 1;
    }
    Messages messages;
    // Texts shown through the sink during this process collect in messages.texts.
    SetMessageSink(&messages);
    TPersionInfoManager manager;
    SysVar.PersionInfoManager = &manager;
    // Fewer than two pages cannot hold both the basic page and the grid page the mix needs.
    if (dc->LoadPersonPages(manager) < 2) {
        std::fprintf(stderr, "clerk %d: the person pages did not load\n", Number);
        return 1;
    }
    int basic = -1, grid = -1;
    // The first page holding a01 with A0101 becomes the basic page, and the first type "2" page
    // holding c01 becomes the grid page.
    for (int i = 0; i < manager.Pages.size(); ++i) {
        const TQvPersonPage *p = manager.Pages.at(i);
        if (basic < 0 && p->FindTable(QStringLiteral("a01")) && p->FindField(QStringLiteral("A0101")))
            basic = i;
        if (grid < 0 && p->type == QLatin1String("2") && p->FindTable(QStringLiteral("c01")))
            grid = i;
    }
    if (basic < 0 || grid < 0) {
        std::fprintf(stderr, "clerk %d: no basic or grid page\n", Number);
        return 1;
    }
    // The field IDs become the tags of the values written by saves and grid rows.
    const int nameTag = manager.Pages.at(basic)->FindField(QStringLiteral("A0101"))->ID.toInt();
    const int schoolTag = manager.Pages.at(grid)->FindField(QStringLiteral("C0107"))->ID.toInt();
    TQueryConfig noSearch;
    // Mixing the clerk number with the current milliseconds makes clerks started at the same
    // moment draw different sequences.
    QRandomGenerator random(quint32(Number * 7919 + nowMs()));
    int sequence = 0;

    // Picks one random person outside TOP and returns false when no such row is left.
    const auto randomPerson = [&](QString &Unit, QString &Person) {
        TQueryCloser closer(dc->FQuery);
        dc->OpenSql(QStringLiteral("select parentID, personID from a01 where parentID <> 'TOP' order by rand() limit 1"));
        if (!dc->FQuery.next())
            return false;
        Unit = dc->FQuery.value(0).toString();
        Person = dc->FQuery.value(1).toString();
        return true;
    };
    // With Leaf, only units whose IDs start with N and have hasChild = 0 are picked, which are the
    // clerk-made ones. Otherwise any unit can be picked, TOP included. Returns an empty string
    // when none matches.
    const auto randomUnit = [&](bool Leaf) {
        TQueryCloser closer(dc->FQuery);
        // Deletes take the units the clerks added (the first ones stay, so
        // that the persons do not run out).
        dc->OpenSql(Leaf ? QStringLiteral("select Unit_ID from org_unit where Unit_ID like 'N%' and hasChild = 0 "
                                          "order by rand() limit 1")
                         : QStringLiteral("select Unit_ID from org_unit order by rand() limit 1"));
        return dc->FQuery.next() ? dc->FQuery.value(0).toString() : QString();
    };

    QElapsedTimer clock;
    clock.start();
    // The check runs only between actions, so the last action may end a little after Seconds.
    while (clock.elapsed() < qint64(Seconds) * 1000) {
        const int kind = int(random.bounded(100));
        // The mix: saves and reads most, adds, grid rows, then moves,
        // deletes and unit changes.
        const int k = kind < 22 ? 0 : kind < 34 ? 1 : kind < 46 ? 2 : kind < 54 ? 3 : kind < 64 ? 4 : kind < 70 ? 5
                                                                       : kind < 76 ? 6 : 7;
        QString unit, person, target;
        // Example: clerk 2's fifth action gets k2n5. It is written as the name or school, so the
        // checks can find that exact action.
        const QString token = QStringLiteral("k%1n%2").arg(Number).arg(++sequence);
        messages.texts.clear();
        const TFieldValue nameValue(TFieldEditor::LineEdit, nameTag, token);
        const TFieldValue schoolValue(TFieldEditor::LineEdit, schoolTag, token);
        bool done = false;
        // A false tried means the action found nothing to act on: it prints no line and its
        // messages are dropped. A true tried with done false counts as refused.
        bool tried = true;
        // start is wall-clock time for comparing across clerks; t gives the duration in
        // microseconds.
        const qint64 start = nowMs();
        QElapsedTimer t;
        t.start();
        switch (k) {
        case 0: // a page save of a person's basic page
            if (!(tried = randomPerson(unit, person)))
                break;
            target = unit;
            dc->LoadPersonData(unit, person);
            done = dc->SavePersonPage({&nameValue},
                                      TCurInfo{QString(), unit, person}, basic, true, 0, noSearch);
            break;
        case 1: // a new person
            unit = randomUnit(false);
            // TOP is excluded as a place for new persons.
            if (!(tried = !unit.isEmpty() && unit != QLatin1String("TOP")))
                break;
            done = dc->SavePersonPage({&nameValue},
                                      TCurInfo{QString(), unit, QString()}, basic, false, -1, noSearch);
            target = unit;
            // The new person's key is found through the token in A0101. If the lookup fails,
            // person stays empty and the printed key falls back to the unit, which case 1 of the
            // checks covers by also searching for the token.
            if (done) { // the new person's key, for the checks
                TQueryCloser closer(dc->FQuery);
                dc->OpenSql(QStringLiteral("select personID from a01 where A0101=?"), {token});
                if (dc->FQuery.next())
                    person = dc->FQuery.value(0).toString();
            }
            break;
        case 2: // a grid row of a person
            if (!(tried = randomPerson(unit, person)))
                break;
            target = unit;
            done = dc->SavePersonPage(
                {&schoolValue},
                TCurInfo{QString(), unit, person}, grid, false, -1, noSearch);
            break;
        case 3:
            if (!(tried = randomPerson(unit, person)))
                break;
            // A delete has no target, so its line prints "-" there.
            done = dc->DeletePersons(unit, {person}, QStringLiteral("0"), true);
            break;
        case 4:
            if (!(tried = randomPerson(unit, person)))
                break;
            target = randomUnit(false);
            // A move into its own unit or into TOP is not attempted and not reported.
            if (!(tried = !target.isEmpty() && target != unit && target != QLatin1String("TOP")))
                break;
            done = dc->MovePersons({person}, unit, target, QString());
            break;
        case 5: { // a unit below a unit, as the unit window writes it
            const QString parent = randomUnit(false);
            if (!(tried = !parent.isEmpty()))
                break;
            // Example: token k2n5 gives unit Nk2n5. The N prefix is what randomUnit(true) selects
            // for deletes.
            unit = QStringLiteral("N") + token;
            target = parent;
            // The token is passed as the unit code. Inside the write the parent row is locked
            // first; if it is gone, a message is shown and nothing is written. Otherwise the unit
            // is inserted and the parent's hasChild is set to 1. Only Written counts as done.
            const auto written = dc->WriteWithFreeUnitCode(token, QString(), [&] {
                if (!dc->LockUnitRow(parent)) {
                    ShowMsg(QStringLiteral("上级单位已被其他操作员删除"), 2);
                    return false;
                }
                return dc->ExecSaveSql(QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, "
                                                      "unit_code, FLevel, Flag_Order, cDate, flag, flag1, hasChild) "
                                                      "VALUES (?, ?, '0', ?, ?, 3, 1, NOW(), 0, 0, 0)"),
                                       {unit, parent, token, token})
                       && dc->ExecSaveSql(QStringLiteral("update org_unit set hasChild=1 where Unit_ID=?"), {parent});
            });
            done = written == TBaseDataCenter::TCodedWrite::Written;
            break;
        }
        case 6: { // a unit without children, as the unit tree deletes it
            unit = randomUnit(true);
            if (!(tried = !unit.isEmpty()))
                break;
            QString parent;
            {
                TQueryCloser closer(dc->FQuery);
                dc->OpenSql(QStringLiteral("select Parent_ID from org_unit where Unit_ID=?"), {unit});
                // A unit deleted by another clerk between the pick and this read leaves the action
                // untried.
                if (!(tried = dc->FQuery.next()))
                    break;
                parent = dc->FQuery.value(0).toString();
            }
            target = parent;
            // A unit that has child rows is left alone and reported as refused.
            if (dc->UnitHasChildRows(unit))
                break;
            done = dc->DeleteUnitNode(unit, QStringLiteral("0"), parent, unit);
            break;
        }
        default:
            unit = randomUnit(false);
            if (!(tried = !unit.isEmpty()))
                break;
            done = dc->LoadPersonList(unit, QString());
            // A read always counts as done, and kind 7 is left out of the database checks.
            done = true; // an empty list is no failure
            break;
        }
        const qint64 us = t.nsecsElapsed() / 1000;
        if (!tried)
            continue;
        std::printf("A %d %lld %d %lld %lld %s %s %s\n", k, qlonglong(us), done ? 1 : 0, qlonglong(start),
                    qlonglong(nowMs()), qPrintable(person.isEmpty() ? unit : person),
                    qPrintable(target.isEmpty() ? QStringLiteral("-") : target), qPrintable(token));
        for (const QString &m : std::as_const(messages.texts))
            std::printf("M %d %s\n", serverText(m) ? 1 : 0, qPrintable(QString(m).replace(u'\n', u' ')));
    }
    // Output is flushed before the process exits, so the parent reads every line.
    std::fflush(stdout);
    return 0;
}

// ---- the run --------------------------------------------------------------------------

struct Action
{
    int kind = 0;
    qint64 us = 0;
    bool done = false;
    qint64 start = 0, end = 0;
    QString key, target, token;
};

// Nearest rank on a sorted copy, returned in milliseconds. Example: 200 values at P 0.99 give
// index 198, the 199th smallest. An empty list gives 0.
double percentile(std::vector<qint64> Values, double P)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const size_t at = std::min(Values.size() - 1, size_t(P * double(Values.size())));
    return double(Values.at(at)) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    SetTimeZoneOnce();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.addOption({QStringLiteral("clerks"), QStringLiteral("Clerk processes (default 10)."), QStringLiteral("n"),
                      QStringLiteral("10")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long they work (default 300)."),
                      QStringLiteral("s"), QStringLiteral("300")});
    parser.addOption({QStringLiteral("clerk"), QStringLiteral("Run as clerk number n (internal)."), QStringLiteral("n")});
    parser.process(app);
    BenchServer server;
    // The base name is taken before fromOptions, from --database or the server's default.
    const QString base = parser.isSet(QStringLiteral("database")) ? parser.value(QStringLiteral("database"))
                                                                  : server.database;
    server.extraDatabases = {base + QStringLiteral("_clerks")};
    QString error;
    if (!server.fromOptions(parser, &error)) {
        std::fprintf(stderr, "bench_many_clerks: %s\n", qPrintable(error));
        return 1;
    }
    // From here on makeDatabase, every clerk and the checks work in the _clerks database. A clerk
    // process gets here from the same arguments.
    server.database = base + QStringLiteral("_clerks");
    const int seconds = std::max(1, parser.value(QStringLiteral("seconds")).toInt());
    const int clerks = std::max(1, parser.value(QStringLiteral("clerks")).toInt());
    // A clerk process takes this branch and never rebuilds the database.
    if (parser.isSet(QStringLiteral("clerk")))
        return clerk(server, parser.value(QStringLiteral("clerk")).toInt(), seconds);

    try {
        makeDatabase(server);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_many_clerks: %s\n", e.what());
        return 1;
    }
    // The clerks: this program again, with the same server options.
    QStringList args = app.arguments().mid(1);
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < clerks; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::SeparateChannels);
        // All clerks are started before any is waited on, so they overlap for the whole run.
        p->start(app.applicationFilePath(), args + QStringList{QStringLiteral("--clerk"), QString::number(i)});
        processes.push_back(std::move(p));
    }
    QList<Action> actions;
    int serverTexts = 0, refused = 0, failedClerks = 0;
    QStringList shownServerTexts;
    for (auto &p : processes) {
        // Each clerk gets seconds + 300 s to finish. A clerk that times out or fails is killed and
        // counted, and whatever it printed is still parsed.
        if (!p->waitForFinished((seconds + 300) * 1000) || p->exitCode() != 0) {
            ++failedClerks;
            std::fprintf(stderr, "a clerk failed: %s\n", p->readAllStandardError().constData());
            p->kill();
            p->waitForFinished(10000);
        }
        const QStringList lines = QString::fromUtf8(p->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &l : lines) {
            if (l.startsWith(QLatin1String("M "))) {
                // In "M 1 text" the flag is at index 2 and the text starts at index 4; at most
                // five texts are kept for display.
                if (l.mid(2, 1) == QLatin1String("1")) {
                    ++serverTexts;
                    if (shownServerTexts.size() < 5)
                        shownServerTexts << l.mid(4);
                }
                continue;
            }
            const QStringList f = l.split(u' ');
            // An A line has nine fields; anything else is ignored.
            if (f.size() < 9 || f.at(0) != QLatin1String("A"))
                continue;
            Action a{f.at(1).toInt(), f.at(2).toLongLong(), f.at(3) == QLatin1String("1"), f.at(4).toLongLong(),
                     f.at(5).toLongLong(), f.at(6), f.at(7), f.at(8)};
            if (!a.done)
                ++refused;
            actions << a;
        }
    }

    // ---- the checks ----
    QSqlDatabase db = server.open(QStringLiteral("check"));
    // The first value of the first row as an integer, or 0 when there is no row.
    const auto number = [&](const QString &Sql) { return column(db, Sql).value(0).toLongLong(); };
    // Adds four counts: persons in a missing unit, c01 rows in a missing unit, c01 rows whose
    // person is gone, and units whose parent is gone. TOP's '-1' parent is exempt.
    const qint64 orphans =
        number(QStringLiteral("select (select count(*) from a01 where parentID not in (select Unit_ID from org_unit)) "
                              "+ (select count(*) from c01 where parentID not in (select Unit_ID from org_unit)) "
                              "+ (select count(*) from c01 c where not exists (select 1 from a01 a where a.parentID = "
                              "c.parentID and a.personID = c.personID)) + (select count(*) from org_unit o where "
                              "o.Parent_ID <> '-1' and o.Parent_ID not in (select Unit_ID from org_unit))"));
    const qint64 doubled =
        number(QStringLiteral("select count(*) from (select personID from a01 group by personID having count(*) > 1) d"));
    // hasChild is treated as 0 when null and compared with whether the unit has any child.
    const qint64 hasChildWrong = number(QStringLiteral(
        "select count(*) from org_unit o where (coalesce(o.hasChild, 0) = 1) <> exists (select 1 from org_unit c "
        "where c.Parent_ID = o.Unit_ID)"));
    // Every action reported done is in the database, unless a later action
    // (one that ended after this one began) on the same person or unit, or
    // a delete of the unit it went into, explains what is there now.
    std::map<QString, std::vector<const Action *>> byKey;
    // Done actions other than searches are indexed under their key and, when they have one, their
    // target.
    for (const Action &a : std::as_const(actions))
        if (a.done && a.kind != 7) {
            byKey[a.key].push_back(&a);
            if (a.target != QLatin1String("-"))
                byKey[a.target].push_back(&a);
        }
    // True when another action on Key ended at or after A began and is not a save or grid row.
    // Example: a save of P3_7 starting at 1000 ms is explained by a move of P3_7 ending at 1005
    // ms.
    const auto touchedAfter = [&](const Action &A, const QString &Key) {
        const auto it = byKey.find(Key);
        if (it == byKey.end())
            return false;
        for (const Action *b : it->second)
            if (b != &A && b->end >= A.start && b->kind != 0 && b->kind != 2)
                return true;
        return false;
    };
    qint64 missing = 0;
    QStringList missingShown;
    for (const Action &a : std::as_const(actions)) {
        if (!a.done)
            continue;
        bool found = true;
        switch (a.kind) {
        case 0:
            found = number(QStringLiteral("select count(*) from a01 where personID='%1' and A0101='%2'")
                               .arg(a.key, a.token))
                        > 0
                    || touchedAfter(a, a.key) || touchedAfter(a, a.target)
                    || number(QStringLiteral("select count(*) from a01 where personID='%1' and A0101 like 'k%n%'")
                                  .arg(a.key))
                           > 0; // saved again since by another clerk
            break;
        case 1:
            // The key may be a unit when the new person's lookup failed, so the token in A0101 is
            // searched as well.
            found = number(QStringLiteral("select count(*) from a01 where personID='%1' or A0101='%2'").arg(a.key, a.token))
                        > 0
                    || touchedAfter(a, a.key) || touchedAfter(a, a.target);
            break;
        case 2:
            found = number(QStringLiteral("select count(*) from c01 where C0107='%1'").arg(a.token)) > 0
                    || touchedAfter(a, a.key) || touchedAfter(a, a.target);
            break;
        case 3:
            found = number(QStringLiteral("select count(*) from a01 where personID='%1'").arg(a.key)) == 0
                    || touchedAfter(a, a.key);
            break;
        case 4:
            found = number(QStringLiteral("select count(*) from a01 where personID='%1' and parentID='%2'")
                               .arg(a.key, a.target))
                        > 0
                    || touchedAfter(a, a.key) || touchedAfter(a, a.target);
            break;
        case 5:
            found = number(QStringLiteral("select count(*) from org_unit where Unit_ID='%1'").arg(a.key)) > 0
                    || touchedAfter(a, a.key);
            break;
        case 6:
            // A unit delete counts as found only when the unit is gone; no later action is taken
            // into account.
            found = number(QStringLiteral("select count(*) from org_unit where Unit_ID='%1'").arg(a.key)) == 0;
            break;
        default: break;
        }
        if (!found) {
            ++missing;
            if (missingShown.size() < 5)
                missingShown << QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(Kinds[a.kind]), a.key, a.token);
        }
    }

    std::vector<qint64> us[KindCount];
    // Latencies are grouped by kind, and refused actions are included.
    for (const Action &a : std::as_const(actions))
        us[a.kind].push_back(a.us);
    QStringList p99;
    for (int k = 0; k < KindCount; ++k)
        p99 << QStringLiteral("%1 %2 ms").arg(QString::fromLatin1(Kinds[k])).arg(percentile(us[k], 0.99), 0, 'f', 1);
    // The rate is all reported actions over the seconds; for example, 3000 actions in 300 s print
    // 10.0 actions/s.
    std::printf("many clerks (%d processes, %d s): %.1f actions/s (%lld, %d refused with a message); p99: %s; "
                "checks: orphans %lld, doubled persons %lld, hasChild wrong %lld, done but not found %lld, "
                "server texts shown %d%s\n",
                clerks, seconds, double(actions.size()) / seconds, qlonglong(actions.size()), refused,
                qPrintable(p99.join(QStringLiteral(", "))), qlonglong(orphans), qlonglong(doubled),
                qlonglong(hasChildWrong), qlonglong(missing), serverTexts,
                failedClerks ? qPrintable(QStringLiteral(", %1 clerks failed").arg(failedClerks)) : "");
    for (const QString &m : std::as_const(missingShown))
        std::printf("  not found: %s\n", qPrintable(m));
    for (const QString &m : std::as_const(shownServerTexts))
        std::printf("  server text: %s\n", qPrintable(m));
    // Exits 0 only when every check is zero and no clerk failed; otherwise 2, while setup errors
    // exit 1.
    const bool ok = orphans == 0 && doubled == 0 && hasChildWrong == 0 && missing == 0 && serverTexts == 0
                    && failedClerks == 0;
    return ok ? 0 : 2;
}
