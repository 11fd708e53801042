// Reading inputs that declare far more than they hold (a few kilobytes that,
// read naively, grow to hundreds of megabytes or take many seconds), beside an
// ordinary input of about the same size. Each read runs in a process of its own
// (this program started again), so that its peak resident size is its own; the
// benchmark prints the time, the growth of the peak and whether the input was
// read or refused.
//
//   build/bench/bench_hostile_files

#include "DataPacket.h"
#include "HostileFiles.h"
#include "Workbook.h"
#include "WorkbookTextForm.h"
#include "XlsxReader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

namespace {

struct Result
{
    double ms = -1;
    qint64 peakGrowthKb = -1;
    int outcome = -1;   // 1 read, 0 refused
};

// The peak resident size of this process's memory, in KB. VmHWM starts afresh at
// exec, where getrusage's maximum keeps that of the process that started us.
qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Reads the file in a process of its own (this program started again with
// "--read kind file"), so that the peak it reports is the read's alone.
Result measured(const char *kind, const QString &path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--read"), QString::fromLatin1(kind), path});
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit)
        return {};
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 3)
        return {};
    return {words[0].toDouble(), words[1].toLongLong(), words[2].toInt()};
}

// The child: reads one file the way its kind says and prints "ms peak-growth-KB read".
int readOne(const QString &kind, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = f.readAll();
    const QString text = kind == QLatin1String("text") ? QString::fromLatin1(bytes) : QString();
    const qint64 before = peakKb();
    QElapsedTimer timer;
    timer.start();
    bool ok = false;
    if (kind == QLatin1String("text")) {
        WorkbookTextForm form;
        ok = form.SetText(text);
    } else if (kind == QLatin1String("xlsx")) {
        Workbook book;
        QString error;
        ok = XlsxReader::read(path, book, &error);
    } else {
        DataPacket p;
        ok = DataPacket::decode(bytes, &p);
    }
    printf("%.3f %lld %d\n", double(timer.nsecsElapsed()) / 1e6, peakKb() - before, ok ? 1 : 0);
    return 0;
}

QString saved(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

QString sizeText(qint64 bytes)
{
    return bytes < 1024 * 1024 ? QStringLiteral("%1 KB").arg(double(bytes) / 1024, 0, 'f', 1)
                               : QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

void report(const char *what, qint64 hostileBytes, const Result &hostile, qint64 ordinaryBytes, const Result &ordinary)
{
    auto line = [](const Result &r) {
        if (r.outcome < 0)
            return QStringLiteral("the reader died");
        return QStringLiteral("%1 ms, peak +%2 MB, %3")
            .arg(r.ms, 0, 'f', 1)
            .arg(double(r.peakGrowthKb) / 1024, 0, 'f', 1)
            .arg(r.outcome ? QStringLiteral("read") : QStringLiteral("refused"));
    };
    printf("%-28s hostile (%s): %s;  ordinary (%s): %s\n", what, qPrintable(sizeText(hostileBytes)), qPrintable(line(hostile)),
           qPrintable(sizeText(ordinaryBytes)), qPrintable(line(ordinary)));
    // The closing line that bench/run-all puts in its table.
    if (hostile.outcome >= 0 && ordinary.outcome >= 0)
        printf("%s, hostile input (%s, peak +%.1f MB): ours %.3f ms, ordinary input %.3f ms, ratio %.2f\n", what,
               hostile.outcome ? "read" : "refused", double(hostile.peakGrowthKb) / 1024, hostile.ms, ordinary.ms,
               ordinary.ms > 0 ? hostile.ms / ordinary.ms : 0.0);
    fflush(stdout);
}

// An ordinary sheet of numbers, ten to a row, with as many rows as make its byte
// form about `bytes` long.
hostile::SheetContent ordinarySheet(const std::function<qint64(const hostile::SheetContent &)> &sizeOf, qint64 bytes)
{
    hostile::SheetContent c{10, 1, {}, {}};
    int rows = 16;
    for (;;) {
        c.rows = rows;
        c.numberCells.clear();
        for (int r = 1; r <= rows; ++r)
            for (int col = 1; col <= 10; ++col)
                c.numberCells.append({col, r});
        if (sizeOf(c) >= bytes || rows >= WorkbookSheet::MaxRows / 2)
            return c;
        rows = int(rows * std::max(1.1, std::min(2.0, double(bytes) / double(std::max<qint64>(sizeOf(c), 1)))));
    }
}

std::string ordinaryXlsx(int rows)
{
    std::string xml = "<worksheet><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        xml += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 10; ++c)
            xml += "<c r=\"" + hostile::cellName(c, r) + "\"><v>" + std::to_string(r * 37 + c * 1009) + "</v></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--read")
        return readOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QTemporaryDir dir;

    // Workbook text form (the form stored in the database).
    {
        const auto textSize = [](const hostile::SheetContent &c) {
            return qint64(hostile::textForm(hostile::workbookBytes(c)).size());
        };
        for (const auto &[what, content] : {std::pair{"text form, wide rows", hostile::wideRows(1000)},
                                            std::pair{"text form, 100,000 merges", hostile::manyMerges(100000)}}) {
            const QString bad = hostile::textForm(hostile::workbookBytes(content));
            const QString good = hostile::textForm(hostile::workbookBytes(ordinarySheet(textSize, bad.size())));
            report(what, bad.size(), measured("text", saved(dir, QStringLiteral("bad.txt"), bad.toLatin1())), good.size(),
                   measured("text", saved(dir, QStringLiteral("good.txt"), good.toLatin1())));
        }
    }

    // .xlsx files.
    {
        const auto written = [&dir](const char *name, const std::string &xml) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            hostile::writeXlsx(path, xml);
            return path;
        };
        const std::pair<const char *, std::string> cases[] = {
            {".xlsx, wide rows", hostile::xlsxWideRows(1000)},
            {".xlsx, 2,000 full-width cols", hostile::xlsxWideColumns(2000)},
            {".xlsx, 100,000 merges", hostile::xlsxMerges(100000)},
        };
        int n = 0;
        for (const auto &[what, xml] : cases) {
            const QString bad = written(("hostile" + std::to_string(++n) + ".xlsx").c_str(), xml);
            const qint64 badSize = QFileInfo(bad).size();
            int rows = 16;
            QString good;
            for (;;) {
                good = written(("ordinary" + std::to_string(n) + ".xlsx").c_str(), ordinaryXlsx(rows));
                if (QFileInfo(good).size() >= badSize || rows > 500000)
                    break;
                rows = int(rows * std::max(1.1, std::min(2.0, double(badSize) / double(QFileInfo(good).size()))));
            }
            report(what, badSize, measured("xlsx", bad), QFileInfo(good).size(), measured("xlsx", good));
        }
    }

    // Binary data packets.
    {
        const QByteArray bad = hostile::nullFieldsPacket(65535, 537);   // about 8.8 MB
        DataPacket ordinary;
        for (int f = 0; f < 8; ++f)
            ordinary.fields.append({QStringLiteral("c%1").arg(f), f % 2 ? DataPacket::Text : DataPacket::Integer, 20, 0, 0});
        QByteArray good;
        for (int r = 0; good.size() < bad.size(); ++r) {
            for (int k = 0; k < 1000; ++k, ++r) {
                QVariantList row;
                for (int f = 0; f < 8; ++f)
                    row.append(f % 2 ? QVariant(QStringLiteral("value %1").arg(r)) : QVariant(qlonglong(r)));
                ordinary.rows.append(row);
            }
            ordinary.encode(&good);
        }
        report("data packet, 65,535 NULLs", bad.size(), measured("packet", saved(dir, QStringLiteral("bad.dat"), bad)),
               good.size(), measured("packet", saved(dir, QStringLiteral("good.dat"), good)));
    }
    return 0;
}
