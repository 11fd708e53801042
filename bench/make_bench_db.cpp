// Fills a database with a large realistic installation for the benchmarks.
//
//   build/bench/make_bench_db [--scale 0.01] [--database qv_bench] [--replace]
//                             [--server-dir DIR | --host H --port P --user U --password-file F]
//
// See bench/README.md.

#include "BenchDbGenerator.h"
#include "BenchServer.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // The platform is set only when the variable is unset, so QGuiApplication starts without a
    // display while a platform the user chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fills a benchmark database: units, organisations, persons, "
                                                    "further person tables, dictionaries and photos."));
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.addOption({QStringLiteral("scale"), QStringLiteral("Size factor (1 = 10,000 units, 20,000 organisations, "
                                                              "200,000 persons)."), QStringLiteral("factor"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("threads"), QStringLiteral("Loading connections (default 8)."), QStringLiteral("n"), QStringLiteral("8")});
    parser.addOption({QStringLiteral("replace"), QStringLiteral("Drop an existing database of that name.")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("n"), QStringLiteral("20261215")});
    parser.process(app);

    QTextStream err(stderr);
    BenchServer server;
    QString error;
    if (!server.fromOptions(parser, &error)) {
        err << "make_bench_db: " << error << Qt::endl;
        return 1;
    }
    BenchDbGenerator::Options opt;
    bool ok = false;
    opt.scale = parser.value(QStringLiteral("scale")).toDouble(&ok);
    if (!ok || opt.scale <= 0 || opt.scale > 20) {
        err << "make_bench_db: --scale wants a number between 0 and 20" << Qt::endl;
        return 2;
    }
    // toInt gives 0 for text that is not a number, which the clamp raises to 1; a value of 100
    // becomes 64.
    opt.threads = std::clamp(parser.value(QStringLiteral("threads")).toInt(), 1, 64);
    opt.replace = parser.isSet(QStringLiteral("replace"));
    // A seed that is not an unsigned number becomes 0 rather than an error.
    opt.seed = parser.value(QStringLiteral("seed")).toULongLong();
    BenchDbGenerator gen(server, opt);
    // run returns false on failure and leaves the reason in errorString, which is printed before
    // exiting with code 1.
    if (!gen.run()) {
        err << "make_bench_db: " << gen.errorString() << Qt::endl;
        return 1;
    }
    return 0;
}
