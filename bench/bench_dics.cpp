// Dictionary item texts: 100,000 lookups over a 5,000-item dictionary through
// GetDicItemText (one read of the dictionary, then the run's cache), beside
// one query per lookup: through the data centre's own primitive, and the raw
// statements through the mariadb client in one session.
//
//   tests/support/testdb.sh start build/testdb auto
//   build/bench/bench_dics
//   tests/support/testdb.sh stop build/testdb
// (QV_TESTDB_DIR names another server folder.)

#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Items = 5000;
constexpr int Lookups = 100000;

QString code(int i) { return QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')); }

// The codes looked up: spread over the dictionary, with some repeats and misses.
const QStringList &lookupCodes()
{
    static const QStringList codes = [] {
        QStringList out;
        out.reserve(Lookups);
        quint32 x = 12345;
        for (int i = 0; i < Lookups; ++i) {
            x = x * 1103515245u + 12345u;
            out << code(int((x >> 8) % (Items + Items / 50))); // 2 % ask for codes that do not exist
        }
        return out;
    }();
    return codes;
}

struct Fixture
{
    qvtest::TestDb db{qvtest::TestDb::Schema};
    std::unique_ptr<TMySQLDataCenter> dc = std::make_unique<TMySQLDataCenter>();

    Fixture()
    {
        db.exec(QStringLiteral("INSERT INTO xsdic (dicID, dicDescription, dicType, hasChild) VALUES ('BIG', '大字典', '0', '1')"));
        QString sql = QStringLiteral("INSERT INTO xsdicitem (dicID, dicItemID, dicItemIllus, dicItemType, parentID, hasChild, dicItemSpell, rootFlag) VALUES ");
        for (int i = 0; i < Items; ++i) {
            if (i)
                sql += u',';
            sql += QStringLiteral("('BIG', '%1', ' 项目%1 ', '0', 'BIG', '0', 'XM', %2)").arg(code(i)).arg(i);
        }
        db.exec(sql);
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        SysVar.ConnectionString = t.ToText();
        SysVar.VersionType = QStringLiteral("1"); // nothing recorded
        QString error;
        dc->Connect(error);
        if (!error.isEmpty())
            qFatal("cannot connect: %s", qPrintable(error));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_GetDicItemText_Cached(benchmark::State &state)
{
    Fixture &f = fixture();
    const QStringList &codes = lookupCodes();
    qsizetype found = 0;
    for (auto _ : state) {
        f.dc->ClearDicTextCache(); // every round pays for its one read of the dictionary
        for (const QString &c : codes)
            found += f.dc->GetDicItemText(QStringLiteral("BIG"), c).isEmpty() ? 0 : 1;
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_QueryPerLookup_DataCenter(benchmark::State &state)
{
    Fixture &f = fixture();
    const QStringList &codes = lookupCodes();
    qsizetype found = 0;
    for (auto _ : state) {
        for (const QString &c : codes) {
            f.dc->OpenSql(QStringLiteral("select dicItemIllus from xsdicitem where dicID = ? and dicItemID = ?"),
                          {QStringLiteral("BIG"), c});
            if (f.dc->FQuery.next())
                found += f.dc->FQuery.value(0).toString().trimmed().isEmpty() ? 0 : 1;
        }
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * Lookups);
}

void BM_QueryPerLookup_MariadbClient(benchmark::State &state)
{
    Fixture &f = fixture();
    QTemporaryFile script;
    if (!script.open())
        qFatal("cannot write the client's script");
    {
        QTextStream out(&script);
        for (const QString &c : lookupCodes())
            out << "select trim(dicItemIllus) from xsdicitem where dicID = 'BIG' and dicItemID = '" << c << "';\n";
    }
    script.close();
    const qvtest::ServerInfo s = qvtest::testServer();
    for (auto _ : state) {
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MYSQL_PWD"), s.password);
        client.setProcessEnvironment(env);
        client.setStandardInputFile(script.fileName());
        client.setStandardOutputFile(QProcess::nullDevice());
        client.start(QStringLiteral("mariadb"),
                     {QStringLiteral("--no-defaults"), QStringLiteral("-h"), s.host, QStringLiteral("-P"),
                      QString::number(s.port), QStringLiteral("-u"), s.user, QStringLiteral("-N"), QStringLiteral("-B"),
                      f.db.schema()});
        if (!client.waitForFinished(600000) || client.exitCode() != 0)
            state.SkipWithError("the mariadb client failed");
    }
    state.SetItemsProcessed(state.iterations() * Lookups);
}

} // namespace

BENCHMARK(BM_GetDicItemText_Cached)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QueryPerLookup_DataCenter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_QueryPerLookup_MariadbClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
