// Reading inputs that declare far more than they hold (a few kilobytes that,
// read naively, grow to hundreds of megabytes or take many seconds), beside an
// ordinary input of about the same size. Each read runs in a process of its own
// (this program started again), so that its peak resident size is its own; the
// benchmark prints the time, the growth of the peak and whether the input was
// read or refused.
//
//   build/bench/bench_hostile_files
//
// The package cases read a received file the way its receive reads it, without
// the database: a person file unpacked (under the pack limit) and its document
// walked, a data packet's rows read one by one. The .xlsx import case reads a
// workbook of 200,000 persons with 10 cells each through the person import
// without its database (ReadWorkbook, BuildInsertSQL, and ReadBatches for the
// inserts of every row), and prints the cells' own size beside its peak.
//
// The cases of the received files' one budget (MaxReceiveHeldMB, 512 MB by
// default) read a pack as its receive reads it, unpacked first: a person
// file's photos through the photo reader with the 64 KB column's limit, a
// data package's maindata.ini with the receive's limits, a unit person
// package's rows tallied as the receive passes over them, and a structure
// file's seven parts one after another. Each prints its peak beside the
// budget.
//
//   build/bench/bench_hostile_files --only photo,ini-lines,ini-value,skipped,prp
//
// runs only the cases named (text, xlsx, packet, psn, dps, import, photo,
// ini-lines, ini-value, skipped, prp).
//
// The shapes of replies and files that grew out of their budget before it
// held for every reader: a first-run reply of nested tags and one of a
// gigabyte (from a fake service on 127.0.0.1, in the reading process), a
// binary packet of 40 MB, a data package's row of 200,000 attributes, an
// .xlsx of 1 GB of shared strings (read whole and row by row), each with its
// peak beside the budget:
//
//   build/bench/bench_hostile_files 'first-run|40 MB|attributes|shared strings'
//
// The whole receive of a data package of 300,000 units (its map, lists and
// statements, not only its reads), beside one of 30,000, needs the benchmark
// server: a leaf unit of the large database (make_bench_db) is exported, the
// units are added below it in the package, and it is received into a second
// database (<database>_hostile: the same tables, empty, the metadata copied):
//
//   build/bench/bench_hostile_files [--server-dir DIR | --host ...] 'units'

#include "AdoXmlRecordset.h"
#include "BenchDataCenter.h"
#include "BenchServer.h"
#include "TNodeData.h"
#include "DataPacket.h"
#include "DataPacketXml.h"
#include "FakeSoapService.h"
#include "HostileFiles.h"
#include "IMyHello.h"
#include "ReaderBudget.h"
#include "PackageXml.h"
#include "TCompressClass.h"
#include "TDataPackage.h"
#include "TImportPerson.h"
#include "TMySQLDataCenter.h"
#include "TPackageLog.h"
#include "TPackageWorkFolder.h"
#include "TPersonPackage.h"
#include "TSysVar.h"
#include "TPersonImporter.h"
#include "Workbook.h"
#include "WorkbookTextForm.h"
#include "XlsxReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sys/resource.h>
#include <xlsxwriter.h>
#include <zlib.h>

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
    } else if (kind == QLatin1String("psn")) {
        // Unpacked as a receive unpacks it, then its document walked to the end.
        QTemporaryDir out;
        TCompressClass pack;
        pack.SetMaxInflated(PackageInflatedLimit());
        if (pack.UnpackFile(path, out.path())) {
            PackageXmlStream stream(out.filePath(QStringLiteral("persondata.xml")));
            if (stream.Open()) {
                QXmlStreamReader &xr = stream.Xml();
                qint64 elements = 0;
                while (!xr.atEnd())
                    if (xr.readNext() == QXmlStreamReader::StartElement)
                        elements += xr.attributes().size();
                ok = !stream.HasError() && elements > 0;
            }
        }
    } else if (kind == QLatin1String("dps")) {
        QFile packet(path);
        packet.open(QIODevice::ReadOnly);
        DataPacketXml::Reader reader(packet, packet.size());
        QVariantList row;
        if (reader.ReadHeader()) {
            while (reader.ReadRow(row)) {
            }
            ok = !reader.HasError();
        }
    } else if (kind == QLatin1String("import")) {
        TMySQLDataCenter dc;
        PersonImport::TArrImportPerson pages(1);
        pages[0].pageCode = QStringLiteral("0000000005");
        pages[0].pageName = QStringLiteral("persons");
        pages[0].selected = 1;
        for (int c = 1; c < 10; ++c)
            pages[0].Fields.append({QStringLiteral("c05"), QStringLiteral("C05%1").arg(c, 2, 10, QChar(u'0')),
                                    QStringLiteral("field %1").arg(c), QStringLiteral("1"), QString(), QString()});
        TPersonImporter importer(dc, pages, QStringLiteral("U1"), QString());
        // Everything but the database: both reads and the inserts of every batch.
        qsizetype rows = 0;
        ok = importer.ReadWorkbook(path) && importer.BuildInsertSQL();
        if (ok)
            importer.ReadBatches(0, [&](const PersonImport::TImportPerson &Page) {
                for (const PersonImport::TFieldValue &row : Page.Rows)
                    rows += row.Sqls.size();
            });
        ok = ok && rows == 200000;
    } else if (kind == QLatin1String("photo") || kind == QLatin1String("ini") || kind == QLatin1String("skipped")
               || kind == QLatin1String("prp")) {
        // Unpacked as a receive unpacks it, then read as its receive reads it.
        QTemporaryDir out;
        TCompressClass pack;
        pack.SetMaxInflated(PackageInflatedLimit());
        if (pack.UnpackFile(path, out.path())) {
            const QDir folder(out.path());
            if (kind == QLatin1String("photo")) {
                ok = true;
                for (const QString &name : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
                    QString error;
                    TPersonPackage::ReadPicture(folder.filePath(name), QStringLiteral("pictureContext"), 65535, error);
                    ok = ok && error.isEmpty();
                }
            } else if (kind == QLatin1String("ini")) {
                const IniFile ini(folder.filePath(QStringLiteral("maindata.ini")), IniFile::Encoding::Gbk,
                                  TDataPackage::IniLimits(ReceiveHeldLimit()));
                TPackageLogLines log;
                log.AppendLine(SenderText(ini.readString(QStringLiteral("SYS"), QStringLiteral("UnitName"))));
                ok = !ini.refused();
            } else if (kind == QLatin1String("skipped")) {
                // Every row of a table not here is passed over, as the receive
                // passes it over: counted, and logged once per reason.
                PackageXmlStream stream(folder.filePath(QStringLiteral("persondata.xml")));
                if (stream.Open()) {
                    QXmlStreamReader &xr = stream.Xml();
                    TSkippedRows skipped;
                    while (!xr.atEnd())
                        if (xr.readNext() == QXmlStreamReader::StartElement && xr.name() == QLatin1String("row")) {
                            const QString table = xr.attributes().value(QLatin1String("tableid")).toString();
                            if (table != QLatin1String("a01"))
                                skipped.Add(QStringLiteral("未接收: 表 \"%1\" 不是本机的人员信息表").arg(SenderText(table)));
                        }
                    TPackageLogLines log;
                    for (const QString &line : skipped.Lines())
                        log.AppendLine(line);
                    log.AppendLine(skipped.Summary());
                    ok = !stream.HasError();
                }
            } else {
                // The parts one after another, as the import checks them.
                ok = true;
                for (const char *table : {"xstable", "xstableitem", "xslistnation", "xspagenation", "xsmodulerpt",
                                          "xsmodulemapping", "xsdic", "xsdicitem"}) {
                    const QString part = folder.filePath(QString::fromLatin1(table) + QStringLiteral(".mta"));
                    if (!QFile::exists(part))
                        continue;
                    AdoXml::Recordset rows;
                    QString error;
                    ok = ok && AdoXml::ReadFile(part, rows, error, ReceiveHeldLimit());
                }
            }
        }
    } else if (kind == QLatin1String("xlsx")) {
        Workbook book;
        QString error;
        ok = XlsxReader::read(path, book, &error);
    } else if (kind == QLatin1String("xlsx-rows")) {
        // As the person import reads it: its parts, then the first sheet's rows.
        XlsxRowReader rows;
        QString error;
        ok = rows.open(path, &error) && rows.readRows(0, [](int, const QStringList &) { return true; }, &error);
    } else if (kind == QLatin1String("soap")) {
        // A first-run reply as the download takes it: parsed, its packet decoded from base64.
        try {
            ok = !THTTPRIO::PacketOfResult(THTTPRIO::ParseResponse(bytes, QStringLiteral("GetData")),
                                           QStringLiteral("dic_area"))
                      .isEmpty();
        } catch (const EMyHelloError &) {
        }
    } else if (kind == QLatin1String("soap-net")) {
        // The file says "packet N" or "undeclared N": a fake service on
        // 127.0.0.1 (a thread of this process) answers a GetData with a packet
        // of N bytes, or with N bytes of result without a declared length.
        const QList<QByteArray> words = bytes.trimmed().split(' ');
        const qint64 n = words.value(1).toLongLong();
        qvtest::FakeSoapService service;
        if (words.value(0) == "packet") {
            QByteArray packet(n, Qt::Uninitialized);
            for (qint64 i = 0; i < n; ++i)
                packet[i] = char(i * 7919 >> 3);
            service.set(QStringLiteral("dic_area"), {qvtest::Answer::Packet, packet});
        } else {
            service.set(QStringLiteral("dic_area"), {qvtest::Answer::Undeclared, QByteArray(n, Qt::Uninitialized)});
        }
        THTTPRIO client;
        client.URL = service.soapUrl();
        ReaderBudget held = ReaderBudget::Held(QStringLiteral("首次下载的数据"), ReceiveHeldLimit());
        try {
            ok = !client.GetData(QStringLiteral("dic_area"), held).isEmpty();
        } catch (const EMyHelloError &) {
        }
    } else if (kind == QLatin1String("dps-receive")) {
        // Received below the receiving unit of the second database, which the
        // parent gives as the program's connection text in the environment.
        SysVar.ConnectionString = qEnvironmentVariable("QV_HOSTILE_CONNECTION");
        SysVar.VersionType = QStringLiteral("1");
        SysVar.RegUnitType = 1;
        QTemporaryDir work;
        SysVar.SysPath = work.path() + u'/';
        std::unique_ptr<TMySQLDataCenter> dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        dc->Connect(error);
        if (!error.isEmpty()) {
            fprintf(stderr, "bench_hostile_files: %s\n", qPrintable(error));
            return 1;
        }
        BenchDataCenterEnd end(dc);
        struct Quiet : TPackageLog
        {
            void AppendLine(const QString &) override {}
        } log;
        TNodeData n;
        n.UnitID = qEnvironmentVariable("QV_HOSTILE_RECEIVER");
        n.UnitName = QStringLiteral("receiver");
        n.FileName = path;
        const qint64 start = peakKb();
        timer.restart();
        ok = TDataPackage(*dc).ImportDataPackage(2, n, &log, false, false, true, error);
        if (!ok)
            fprintf(stderr, "bench_hostile_files: %s\n", qPrintable(error.left(300)));
        printf("%.3f %lld %d\n", double(timer.nsecsElapsed()) / 1e6, peakKb() - start, ok ? 1 : 0);
        return 0;
    } else {
        DataPacket p;
        ok = DataPacket::decode(bytes, &p, nullptr, ReceiveHeldLimit());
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

// A pack of one persondata.xml: Head, Count bytes of Unit repeated, Tail (a
// block of it deflated once and repeated, as a hostile sender would make it).
// Unit's size divides the block size.
QByteArray repeatedPack(const QByteArray &Head, const QByteArray &Unit, qint64 Count, const QByteArray &Tail)
{
    const auto le32 = [](qint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
        return b;
    };
    const auto chunk = [&](const QByteArray &Plain) {
        uLongf size = compressBound(uLong(Plain.size()));
        QByteArray z(qsizetype(size), Qt::Uninitialized);
        compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(Plain.constData()),
                  uLong(Plain.size()), Z_DEFAULT_COMPRESSION);
        z.truncate(qsizetype(size));
        return le32(qint32(z.size())) + z;
    };
    const int block = TCompressClass::BlockSize;
    const QByteArray units = Unit.repeated(block / Unit.size());
    QByteArray chunks = chunk(Head + units.left(block - Head.size()));
    Count -= block - Head.size();
    const QByteArray full = chunk(units);
    for (; Count > block; Count -= block)
        chunks += full;
    chunks += chunk(units.left(Count) + Tail) + le32(0);
    const QByteArray name = "PersonCurrentTemp\\persondata.xml";
    QByteArray header = le32(1) + le32(0) + le32(0) + le32(0) + QByteArray(1, '\4') + "QRHZ" + QByteArray(3, '\0');
    return header + le32(qint32(name.size())) + name + le32(qint32(chunks.size())) + chunks + le32(-1);
}

// An ordinary person file of about Bytes packed: rows of ten fields.
QString ordinaryPersonFile(const QTemporaryDir &Dir, qint64 Bytes)
{
    const QString folder = Dir.filePath(QStringLiteral("psn"));
    const QString pack = Dir.filePath(QStringLiteral("good.psn"));
    for (int rows = 2000;; rows *= 2) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile xml(folder + QStringLiteral("/persondata.xml"));
        xml.open(QIODevice::WriteOnly);
        xml.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<personie>\r\n<unitnode unitid=\"U\" orgid=\"\">\r\n");
        for (int r = 0; r < rows; ++r) {
            QByteArray line = "<row tableid=\"a01\" personid=\"P" + QByteArray::number(r) + "\"";
            for (int c = 1; c <= 10; ++c)
                line += " a01" + QByteArray::number(c).rightJustified(2, '0') + "=\"" + QByteArray::number(r * 7919 + c * 104729) + "\"";
            xml.write(line + "/>\r\n");
        }
        xml.write("</unitnode>\r\n</personie>\r\n");
        xml.close();
        PackFolderToFile(folder, pack);
        if (QFileInfo(pack).size() >= Bytes || rows > 4000000)
            return pack;
    }
}

// The ordinary and the hostile data packet: rows of ten fields, and one row
// whose value is 150 MB long.
QString dataPacketFile(const QTemporaryDir &Dir, const char *Name, qint64 ValueBytes, int Rows)
{
    const QString path = Dir.filePath(QString::fromLatin1(Name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>\r\n<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (int c = 0; c < 10; ++c)
        head += "<FIELD attrname=\"F" + QByteArray::number(c) + "\" fieldtype=\"string\" WIDTH=\"50\"/>";
    f.write(head + "</FIELDS><PARAMS/></METADATA><ROWDATA>\r\n");
    if (ValueBytes > 0) {
        f.write("<ROW F0=\"");
        const QByteArray piece(1024 * 1024, 'x');
        for (qint64 left = ValueBytes; left > 0; left -= piece.size())
            f.write(piece.constData(), qMin<qint64>(left, piece.size()));
        f.write("\"/>\r\n");
    }
    for (int r = 0; r < Rows; ++r) {
        QByteArray line = "<ROW";
        for (int c = 0; c < 10; ++c)
            line += " F" + QByteArray::number(c) + "=\"" + QByteArray::number(r * 31 + c) + "\"";
        f.write(line + "/>\r\n");
    }
    f.write("</ROWDATA></DATAPACKET>\r\n");
    return path;
}

// The person import's workbook: a sheet of 200,000 persons with a person
// number and nine fields, and the reference sheet; CellBytes is set to the
// UTF-16 size of its cells' texts.
QString importWorkbook(const QTemporaryDir &Dir, qint64 &CellBytes)
{
    const QString path = Dir.filePath(QStringLiteral("import.xlsx"));
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "persons");
    worksheet_write_string(ws, 0, 0, "人员编号", nullptr);
    for (int c = 1; c < 10; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), ("field " + std::to_string(c)).c_str(), nullptr);
    CellBytes = 0;
    for (int r = 1; r <= 200000; ++r)
        for (int c = 0; c < 10; ++c) {
            const std::string v = c == 0 ? "P" + std::to_string(r) : "v" + std::to_string(r * 10 + c);
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), v.c_str(), nullptr);
            CellBytes += qint64(v.size()) * 2;
        }
    workbook_add_worksheet(wb, "reference");
    workbook_close(wb);
    return path;
}

// Packs the files Files (name, bytes) of a folder of their own into Name; a
// file given as a size alone (null bytes) is made sparse, of zeros.
QString packOf(const QTemporaryDir &Dir, const QString &Name, const QList<std::pair<QString, QByteArray>> &Files,
               const QList<std::pair<QString, qint64>> &Zeros = {})
{
    const QString folder = Dir.filePath(Name + QStringLiteral(".d"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const auto &[name, bytes] : Files) {
        QFile f(folder + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    for (const auto &[name, size] : Zeros) {
        QFile f(folder + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.resize(size);
    }
    const QString pack = Dir.filePath(Name);
    PackFolderToFile(folder, pack);
    QDir(folder).removeRecursively();
    return pack;
}

// A folder's file written by a producer of pieces (for files too large to
// build in memory), then packed with the others.
QString packWritten(const QTemporaryDir &Dir, const QString &Name,
                    const QList<std::pair<QString, std::function<void(QFile &)>>> &Files)
{
    const QString folder = Dir.filePath(Name + QStringLiteral(".d"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (const auto &[name, write] : Files) {
        QFile f(folder + u'/' + name);
        f.open(QIODevice::WriteOnly);
        write(f);
    }
    const QString pack = Dir.filePath(Name);
    PackFolderToFile(folder, pack);
    QDir(folder).removeRecursively();
    return pack;
}

QByteArray iniText(const QByteArray &UnitName)
{
    return "[SYS]\r\nSysVersion=1\r\nAllData=0\r\nDataType=0\r\nUnitID=U1\r\nUnitName=" + UnitName
           + "\r\nDataYear=2026\r\nDataDetail=1\r\nTableNames=a01,c01,c02\r\nTableFileNames=cxa01.xml,cxc01.xml,"
             "cxc02.xml\r\n";
}

// A structure file part: Rows rows of a recordset of five fields, the last
// holding Value.
QByteArray mtaPart(int Rows, const QString &Value)
{
    QList<AdoXml::Field> fields;
    for (int f = 0; f < 5; ++f) {
        AdoXml::Field field;
        field.Name = QStringLiteral("f%1").arg(f);
        field.TypeName = QStringLiteral("string");
        field.MaxLength = f == 4 ? 2147483647 : 50;
        field.Long = f == 4;
        fields << field;
    }
    QList<QVariantList> rows;
    for (int r = 0; r < Rows; ++r)
        rows << QVariantList{QString::number(r), QStringLiteral("item %1").arg(r), QStringLiteral("AB"),
                             QString::number(r % 7), Value.isEmpty() ? QStringLiteral("v%1").arg(r) : Value};
    QByteArray text;
    AdoXml::Writer::ToText(fields, rows, text);
    return text;
}

// Prints the closing line of a budget case with the budget beside the peak.
void reportBudget(const char *what, qint64 hostileBytes, const Result &hostile, qint64 ordinaryBytes,
                  const Result &ordinary)
{
    report(what, hostileBytes, hostile, ordinaryBytes, ordinary);
    printf("%-28s budget %lld MB (MaxReceiveHeldMB): peak +%.1f MB, %s\n", what,
           static_cast<long long>(ReceiveHeldLimit() / (1024 * 1024)), double(hostile.peakGrowthKb) / 1024,
           hostile.outcome >= 0 && hostile.peakGrowthKb < ReceiveHeldLimit() / 1024 ? "within" : "PAST IT");
    fflush(stdout);
}

const QString kReceiver = QStringLiteral("BENCH-HOSTILE-RECEIVER");

// The whole receive of data packages of Counts units each (added below a leaf
// unit of the large database in its exported package), each received in a
// process of its own into the second database, emptied before each; the
// results in the order of Counts, with each package's size.
QList<std::pair<qint64, Result>> receiveUnits(const BenchServer &Server, const QString &Second, const QString &Dir,
                                              const QList<int> &Counts)
{
    QString error;
    std::unique_ptr<TMySQLDataCenter> dc = ConnectBenchDataCenter(Server, error);
    if (!dc)
        throw std::runtime_error(error.toStdString());
    BenchDataCenterEnd end(dc);
    QSqlDatabase &db = dc->FConnection;
    MakeBenchSecondDatabase(db, Second);
    QStringList personTables;
    dc->GetPersonTableIDs(personTables);
    // A leaf unit with persons, exported alone.
    const QString leaf = BenchColumn(db, QStringLiteral("SELECT u.Unit_ID FROM org_unit u WHERE NOT EXISTS (SELECT 1 FROM "
                                                   "org_unit c WHERE c.Parent_ID = u.Unit_ID) AND EXISTS (SELECT 1 FROM "
                                                   "a01 p WHERE p.parentID = u.Unit_ID) ORDER BY u.Unit_ID LIMIT 1"))
                             .value(0);
    if (leaf.isEmpty())
        throw std::runtime_error("the benchmark database has no leaf unit with persons");
    QTemporaryDir work;
    SysVar.SysPath = work.path() + u'/';
    SysVar.VersionType = QStringLiteral("1");
    SysVar.RegUnitType = 1;
    struct Quiet : TPackageLog
    {
        void AppendLine(const QString &Line) override { last = Line; }
        QString last;
    } log;
    TNodeData n;
    n.UnitID = leaf;
    n.UnitName = QStringLiteral("leaf");
    n.FileName = Dir + QStringLiteral("/leaf.dps");
    if (!TDataPackage(*dc).ExportDataPackage(n, false, false, &log, QString(), QString()))
        throw std::runtime_error((QStringLiteral("the leaf unit's export failed: ") + log.last).toStdString());
    const QString unpacked = Dir + QStringLiteral("/leaf");
    if (!QDir().mkpath(unpacked) || !UnpackFileToFolder(n.FileName, unpacked))
        throw std::runtime_error("the leaf unit's package does not unpack");
    QFile units(unpacked + QStringLiteral("/cxorg_unit.xml"));
    if (!units.open(QIODevice::ReadOnly))
        throw std::runtime_error("the leaf unit's package has no cxorg_unit.xml");
    const QByteArray unitsXml = units.readAll();
    units.close();
    const qsizetype at = unitsXml.indexOf("</ROWDATA>");
    if (at < 0)
        throw std::runtime_error("cxorg_unit.xml has no rows");

    QSqlDatabase second = Server.open(QStringLiteral("hostile-second"), false);
    BenchExec(second, QStringLiteral("USE `%1`").arg(Second));
    qputenv("QV_HOSTILE_CONNECTION", BenchConnectionText(Server, Second).toUtf8());
    qputenv("QV_HOSTILE_RECEIVER", kReceiver.toUtf8());
    QList<std::pair<qint64, Result>> out;
    for (int count : Counts) {
        QByteArray rows;
        rows.reserve(qsizetype(count) * 120);
        const QByteArray parent = leaf.toUtf8();
        for (int i = 0; i < count; ++i)
            rows += "<ROW Unit_ID=\"H" + QByteArray::number(i) + "\" Parent_ID=\"" + parent + "\" Unit_Name=\"unit "
                    + QByteArray::number(i) + "\" unit_code=\"" + QByteArray::number(1000000 + i)
                    + "\" sysType=\"1\" FLevel=\"6\" flag1=\"0\"/>";
        QFile f(units.fileName());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(unitsXml.left(at) + rows + unitsXml.mid(at)) < 0)
            throw std::runtime_error("cxorg_unit.xml not written");
        f.close();
        rows.clear();
        const QString package = Dir + QStringLiteral("/units-%1.dps").arg(count);
        if (!PackFolderToFile(unpacked + u'/', package))
            throw std::runtime_error("the package of many units not written");
        for (const QString &t : personTables + QStringList{QStringLiteral("org_unit")})
            BenchExec(second, QStringLiteral("TRUNCATE TABLE `%1`").arg(t));
        BenchExec(second, QStringLiteral("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name, flag, flag1, "
                                    "FLevel) VALUES ('%1', '-1', '0', 'BENCH-HOSTILE', 'bench receiver', 0, 0, 1)")
                             .arg(kReceiver));
        Result r = measured("dps-receive", package);
        if (r.outcome == 1
            && BenchColumn(second, QStringLiteral("SELECT COUNT(*) FROM org_unit WHERE LowerLevel LIKE 'H%'")).value(0).toInt() != count)
            r.outcome = -1; // said so, but did not receive them
        out.append({QFileInfo(package).size(), r});
        QFile::remove(package);
    }
    second.close();
    BenchExec(db, QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(Second));
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--read")
        return readOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QTemporaryDir dir;
    // "bench_hostile_files PATTERN" runs only the lines whose name PATTERN
    // matches; "--only a,b" only the lines named a or b. The server options
    // are those of the other benchmarks (only the units' receive uses them).
    QCommandLineParser parser;
    parser.addHelpOption();
    BenchServer::addOptions(parser);
    parser.addOption({QStringLiteral("only"), QStringLiteral("Only the lines named."), QStringLiteral("names")});
    parser.addPositionalArgument(QStringLiteral("pattern"), QStringLiteral("Only the lines whose name it matches."));
    parser.process(app);
    QString pattern = parser.positionalArguments().value(0);
    if (parser.isSet(QStringLiteral("only"))) {
        QStringList names;
        for (const QString &name : parser.value(QStringLiteral("only")).split(u','))
            names << QRegularExpression::escape(name.trimmed());
        pattern = QStringLiteral("^(%1)$").arg(names.join(u'|'));
    }
    const QRegularExpression only(pattern);
    const auto wanted = [&only](const char *What) { return only.match(QString::fromUtf8(What)).hasMatch(); };

    // Workbook text form (the form stored in the database).
    if (wanted("text form")) {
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
    if (wanted(".xlsx, wide rows, 2,000 full-width cols, 100,000 merges")) {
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

    // .xlsx parts of a gigabyte of blanks and of 100 MB of nested tags, each
    // in a file of about a megabyte (no row, or one cell), beside an ordinary
    // sheet of the same file size.
    {
        const auto ordinaryOfSize = [&dir](qint64 Bytes) {
            const QString path = dir.filePath(QStringLiteral("ordinary-part.xlsx"));
            for (int rows = 16;; rows = rows * 3 / 2) {
                hostile::writeXlsx(path, ordinaryXlsx(rows));
                if (QFileInfo(path).size() >= Bytes || rows > 500000)
                    return path;
            }
        };
        const std::string cell = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>";
        const std::pair<const char *, hostile::RepeatedPart> parts[] = {
            {".xlsx, 1 GB sheet of blanks",
             {"<worksheet><sheetData>", std::string(1 << 20, ' '), 1024, "</sheetData></worksheet>"}},
            {".xlsx, 100 MB of nested tags", {cell, "<r>", (100 << 20) / 3, "</is></c></row></sheetData></worksheet>"}},
        };
        for (const auto &[what, part] : parts) {
            if (!wanted(what))
                continue;
            const QString bad = dir.filePath(QStringLiteral("hostile-part.xlsx"));
            hostile::writeRepeatedXlsx(bad, part, 9);
            const qint64 badSize = QFileInfo(bad).size();
            const QString good = ordinaryOfSize(badSize);
            report(what, badSize, measured("xlsx", bad), QFileInfo(good).size(), measured("xlsx", good));
        }
    }

    // A UTF-16 document without byte-order mark whose every byte is below 0x80
    // (U+3E22 U+3E3C is '">' '<>' byte by byte): a person file whose value is
    // 8.4 M characters and a data packet whose value is 80 MB; and a person
    // file of 6.8 M nested tags never closed (a pack of about 100 KB). Each
    // beside an ordinary file of the same size.
    {
        const QByteArray pair("\x22\x3E\x3C\x3E", 4);
        const auto wide = [](const char *Ascii) {
            QByteArray out;
            for (const char *p = Ascii; *p; ++p)
                out += QByteArray(1, *p) + QByteArray(1, '\0');
            return out;
        };
        if (wanted(".psn, UTF-16 value")) {
            const QByteArray bad = repeatedPack(wide("<personie><unitnode unitid=\"U\" orgid=\"\"><row a01=\""), pair,
                                                qint64(8400000) * 2, wide("\"/></unitnode></personie>"));
            const QString good = ordinaryPersonFile(dir, bad.size());
            report(".psn, UTF-16 value", bad.size(), measured("psn", saved(dir, QStringLiteral("bad16.psn"), bad)),
                   QFileInfo(good).size(), measured("psn", good));
        }
        if (wanted(".psn, 6.8 M nested tags")) {
            QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<personie>";
            head += QByteArray((4 - head.size() % 4) % 4, '\n'); // the tags start on a unit
            const QByteArray bad = repeatedPack(head, "<a>\n", qint64(6800000) * 4, "");
            const QString good = ordinaryPersonFile(dir, bad.size());
            report(".psn, 6.8 M nested tags", bad.size(), measured("psn", saved(dir, QStringLiteral("deep.psn"), bad)),
                   QFileInfo(good).size(), measured("psn", good));
        }
        if (wanted(".dps packet, UTF-16 value")) {
            const QString bad = dir.filePath(QStringLiteral("bad16.xml"));
            QFile f(bad);
            f.open(QIODevice::WriteOnly);
            f.write(wide("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"F0\" fieldtype=\"string\" "
                         "WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW F0=\""));
            const QByteArray piece = pair.repeated(256 * 1024);
            for (qint64 left = 80ll * 1024 * 1024; left > 0; left -= piece.size())
                f.write(piece);
            f.write(wide("\"/></ROWDATA></DATAPACKET>"));
            f.close();
            const QString good = dataPacketFile(dir, "good16.xml", 0, int(QFileInfo(bad).size() / 140));
            report(".dps packet, UTF-16 value", QFileInfo(bad).size(), measured("dps", bad), QFileInfo(good).size(),
                   measured("dps", good));
        }
    }

    // Binary data packets.
    if (wanted("data packet, 65,535 NULLs")) {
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

    // Person files: 400 MB of blanks in a pack of about a megabyte, beside an
    // ordinary person file of the same packed size.
    if (wanted(".psn, 400 MB of blanks")) {
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<personie><unitnode unitid=\"U\" orgid=\"\">"
                                "<row tableid=\"a01\" personid=\"P1\"/>";
        const QByteArray bad = repeatedPack(head, " ", 400ll * 1024 * 1024, "</unitnode></personie>");
        const QString good = ordinaryPersonFile(dir, bad.size());
        report(".psn, 400 MB of blanks", bad.size(), measured("psn", saved(dir, QStringLiteral("bad.psn"), bad)),
               QFileInfo(good).size(), measured("psn", good));
    }

    // Data packets of a data package: a value of 150 MB beside ordinary rows
    // of the same size.
    if (wanted(".dps packet, a 150 MB value")) {
        const QString bad = dataPacketFile(dir, "bad.xml", 150ll * 1024 * 1024, 10);
        const QString good = dataPacketFile(dir, "good.xml", 0, 1200000);
        report(".dps packet, a 150 MB value", QFileInfo(bad).size(), measured("dps", bad), QFileInfo(good).size(),
               measured("dps", good));
    }

    // The person import of a workbook of 200,000 persons by 10 cells.
    if (wanted(".xlsx import, 200,000 x 10")) {
        qint64 cellBytes = 0;
        const QString book = importWorkbook(dir, cellBytes);
        const Result r = measured("import", book);
        printf("%-28s %s: %.1f ms, peak +%.1f MB, %s; the cells' own size %.1f MB\n", ".xlsx import, 200,000 x 10",
               qPrintable(sizeText(QFileInfo(book).size())), r.ms, double(r.peakGrowthKb) / 1024,
               r.outcome > 0 ? "read" : r.outcome == 0 ? "refused" : "the reader died", double(cellBytes) / (1024 * 1024));
        // The closing line for bench/run-all: beside the workbook read alone.
        // The import reads the file twice and makes every row's statements,
        // the read alone holds the whole workbook: a line about memory, its
        // times only set side by side.
        const Result alone = measured("xlsx", book);
        printf(".xlsx import, 200,000 x 10, memory (peak +%.1f MB, the cells %.1f MB; times for comparison): ours %.3f ms, the workbook read alone "
               "(peak +%.1f MB) %.3f ms, ratio %.2f\n",
               double(r.peakGrowthKb) / 1024, double(cellBytes) / (1024 * 1024), r.ms,
               double(alone.peakGrowthKb) / 1024, alone.ms, alone.ms > 0 ? r.ms / alone.ms : 0.0);
        fflush(stdout);
    }
    // Photos: a person file of about a megabyte holding a photo of 1 GB,
    // beside one of 200 ordinary photos; the column holds 64 KB.
    if (wanted("photo")) {
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<personie><unitnode unitid=\"X\" "
                               "orgid=\"\"><row tableid=\"a01\" personid=\"H1\"/></unitnode></personie>\r\n";
        const QString bad = packOf(dir, QStringLiteral("photo.psn"), {{QStringLiteral("persondata.xml"), xml}},
                                   {{QStringLiteral("X__H1.jpg"), 1024ll * 1024 * 1024}});
        QList<std::pair<QString, QByteArray>> photos{{QStringLiteral("persondata.xml"), xml}};
        for (int i = 0; i < 200; ++i) {
            QByteArray jpeg(20000, '\0');
            for (qsizetype k = 0; k < jpeg.size(); ++k)
                jpeg[k] = char((k * 7919 + i * 104729) >> 5);
            photos.append({QStringLiteral("X__H%1.jpg").arg(i), jpeg});
        }
        const QString good = packOf(dir, QStringLiteral("photos.psn"), photos);
        reportBudget("photo of 1 GB", QFileInfo(bad).size(), measured("photo", bad), QFileInfo(good).size(),
                     measured("photo", good));
        QFile::remove(bad);
    }

    // A data package's maindata.ini: 4 million lines, and a UnitName of
    // 256 MB, beside an ordinary ini.
    const QString goodIni = packOf(dir, QStringLiteral("good-ini.dps"), {{QStringLiteral("maindata.ini"), iniText("单位")}});
    if (wanted("ini-lines")) {
        const QString bad = packWritten(dir, QStringLiteral("ini-lines.dps"), {{QStringLiteral("maindata.ini"), [](QFile &f) {
                                            f.write(iniText("U"));
                                            const QByteArray block = QByteArray(";\r\n").repeated(100000);
                                            for (int i = 0; i < 40; ++i)
                                                f.write(block);
                                        }}});
        reportBudget("ini, 4,000,000 lines", QFileInfo(bad).size(), measured("ini", bad), QFileInfo(goodIni).size(),
                     measured("ini", goodIni));
        QFile::remove(bad);
    }
    if (wanted("ini-value")) {
        const QString bad = packWritten(dir, QStringLiteral("ini-value.dps"), {{QStringLiteral("maindata.ini"), [](QFile &f) {
                                            f.write("[SYS]\r\nUnitName=");
                                            const QByteArray piece(1024 * 1024, 'x');
                                            for (int i = 0; i < 256; ++i)
                                                f.write(piece);
                                            f.write("\r\n");
                                            f.write(iniText("U").mid(7));
                                        }}});
        reportBudget("ini, UnitName of 256 MB", QFileInfo(bad).size(), measured("ini", bad), QFileInfo(goodIni).size(),
                     measured("ini", goodIni));
        QFile::remove(bad);
    }

    // Rows passed over: 100 rows whose table ID is 3 MB each, and a million
    // rows of a table not here, beside an ordinary person file of the same
    // packed size.
    if (wanted("skipped")) {
        const QByteArray head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<personie>\r\n<unitnode>\r\n";
        const QByteArray tail = "</unitnode>\r\n</personie>\r\n";
        const QString wide = packWritten(dir, QStringLiteral("skipped-wide.dpsn"), {{QStringLiteral("persondata.xml"), [&](QFile &f) {
                                             f.write(head);
                                             const QByteArray id(3 * 1024 * 1024, 't');
                                             for (int i = 0; i < 100; ++i)
                                                 f.write("<row tableid=\"" + QByteArray::number(i) + id + "\" personid=\"P\"/>\r\n");
                                             f.write(tail);
                                         }}});
        const QString good = ordinaryPersonFile(dir, QFileInfo(wide).size());
        reportBudget("skipped rows, 100 x 3 MB table ID", QFileInfo(wide).size(), measured("skipped", wide),
                     QFileInfo(good).size(), measured("skipped", good));
        QFile::remove(wide);
        const QString many = packWritten(dir, QStringLiteral("skipped-many.dpsn"), {{QStringLiteral("persondata.xml"), [&](QFile &f) {
                                             f.write(head);
                                             for (int i = 0; i < 1000000; ++i)
                                                 f.write("<row tableid=\"zz\" personid=\"P" + QByteArray::number(i) + "\"/>\r\n");
                                             f.write(tail);
                                         }}});
        const QString good2 = ordinaryPersonFile(dir, QFileInfo(many).size());
        reportBudget("skipped rows, 1,000,000", QFileInfo(many).size(), measured("skipped", many), QFileInfo(good2).size(),
                     measured("skipped", good2));
        QFile::remove(many);
    }

    // A structure file of seven parts, each two rows of 30 MB values (120 MB
    // once read), beside one of seven ordinary parts of the same packed size.
    if (wanted("prp")) {
        const char *names[] = {"xstable", "xstableitem", "xslistnation", "xspagenation", "xsmodulerpt", "xsdic", "xsdicitem"};
        const QByteArray bulky = mtaPart(2, QString(30 * 1024 * 1024, u'p'));
        QList<std::pair<QString, QByteArray>> parts;
        for (const char *n : names)
            parts.append({QString::fromLatin1(n) + QStringLiteral(".mta"), bulky});
        const QString bad = packOf(dir, QStringLiteral("parts.PRP"), parts);
        QString good;
        for (int rows = 2000;; rows *= 2) {
            QList<std::pair<QString, QByteArray>> plain;
            const QByteArray part = mtaPart(rows, QString());
            for (const char *n : names)
                plain.append({QString::fromLatin1(n) + QStringLiteral(".mta"), part});
            good = packOf(dir, QStringLiteral("plain.PRP"), plain);
            if (QFileInfo(good).size() >= QFileInfo(bad).size() || rows > 2000000)
                break;
        }
        reportBudget(".PRP, 7 parts of 120 MB", QFileInfo(bad).size(), measured("prp", bad), QFileInfo(good).size(),
                     measured("prp", good));
        QFile::remove(bad);
    }

    // First-run replies: 10 MB of nested start tags beside an ordinary reply
    // of the same size; a gigabyte sent without a declared length beside an
    // ordinary 20 MB packet, both from a fake service on 127.0.0.1.
    const QByteArray envelopeHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\""
                                    "http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><NS1:GetDataResponse "
                                    "xmlns:NS1=\"urn:MyHelloIntf-IMyHello\"><return>";
    const QByteArray envelopeTail = "</return></NS1:GetDataResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    if (wanted("first-run reply, nested tags")) {
        const QByteArray bad = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + QByteArray("<x>").repeated(3500000);
        QByteArray packet(bad.size() * 3 / 4, Qt::Uninitialized);
        for (qsizetype i = 0; i < packet.size(); ++i)
            packet[i] = char(i * 7919 >> 3);
        const QByteArray good = envelopeHead + packet.toBase64() + envelopeTail;
        reportBudget("first-run reply, nested tags", bad.size(), measured("soap", saved(dir, QStringLiteral("nested.xml"), bad)),
                     good.size(), measured("soap", saved(dir, QStringLiteral("reply.xml"), good)));
    }
    if (wanted("first-run reply, 1 GB")) {
        reportBudget("first-run reply, 1 GB", 1ll << 30,
                     measured("soap-net", saved(dir, QStringLiteral("huge.txt"), "undeclared 1073741824")), 20ll << 20,
                     measured("soap-net", saved(dir, QStringLiteral("packet.txt"), "packet 20971520")));
    }

    // A binary packet of 40 MB: 20 M records of two NULLs, beside ordinary rows
    // of the same size.
    if (wanted("data packet, 40 MB of NULLs")) {
        const QByteArray bad = hostile::nullFieldsPacket(2, 20000000);
        DataPacket ordinary;
        for (int f = 0; f < 8; ++f)
            ordinary.fields.append({QStringLiteral("c%1").arg(f), f % 2 ? DataPacket::Text : DataPacket::Integer, 20, 0, 0});
        for (int r = 0; qint64(r) * 60 < bad.size(); ++r) {
            QVariantList row;
            for (int f = 0; f < 8; ++f)
                row.append(f % 2 ? QVariant(QStringLiteral("value %1").arg(r)) : QVariant(qlonglong(r)));
            ordinary.rows.append(row);
        }
        QByteArray good;
        ordinary.encode(&good);
        ordinary = DataPacket();
        reportBudget("data packet, 40 MB of NULLs", bad.size(), measured("packet", saved(dir, QStringLiteral("nulls.dat"), bad)),
                     good.size(), measured("packet", saved(dir, QStringLiteral("rows.dat"), good)));
    }

    // One row of a data package's table with 200,000 attributes (the XML
    // reader compares each with all before it), beside ordinary rows.
    if (wanted(".dps, 200,000 attributes")) {
        const QString bad = dir.filePath(QStringLiteral("attributes.xml"));
        QFile f(bad);
        f.open(QIODevice::WriteOnly);
        f.write("<?xml version=\"1.0\" encoding=\"GB2312\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                "<FIELD attrname=\"F0\" fieldtype=\"string\" WIDTH=\"50\"/></FIELDS><PARAMS/></METADATA><ROWDATA>");
        f.write(QByteArray::fromStdString(hostile::manyAttributes("ROW", 200000)));
        f.write("</ROWDATA></DATAPACKET>");
        f.close();
        const QString good = dataPacketFile(dir, "attributes-good.xml", 0, int(QFileInfo(bad).size() / 140));
        reportBudget(".dps, 200,000 attributes", QFileInfo(bad).size(), measured("dps", bad), QFileInfo(good).size(),
                     measured("dps", good));
    }

    // An .xlsx whose shared strings are 1 GB of text (a file of a few
    // megabytes), read whole and row by row as the person import reads it.
    if (wanted(".xlsx, 1 GB of shared strings")) {
        const QString bad = dir.filePath(QStringLiteral("shared.xlsx"));
        hostile::writeRepeatedXlsx(bad, {"<sst>", "<si><t>" + std::string(65536 - 16, 's') + "</t></si>", 16000, "</sst>"}, 1,
                                   "xl/sharedStrings.xml");
        const QString good = dir.filePath(QStringLiteral("shared-good.xlsx"));
        for (int rows = 16;; rows = rows * 3 / 2) {
            hostile::writeXlsx(good, ordinaryXlsx(rows));
            if (QFileInfo(good).size() >= QFileInfo(bad).size() || rows > 500000)
                break;
        }
        reportBudget(".xlsx, 1 GB of shared strings", QFileInfo(bad).size(), measured("xlsx", bad), QFileInfo(good).size(),
                     measured("xlsx", good));
        reportBudget(".xlsx rows, 1 GB of shared strings", QFileInfo(bad).size(), measured("xlsx-rows", bad),
                     QFileInfo(good).size(), measured("xlsx-rows", good));
        QFile::remove(bad);
    }

    // The whole receive of a data package of 300,000 units, beside one of 30,000.
    if (wanted(".dps receive, 300,000 units")) {
        BenchServer server;
        server.extraDatabases = {(parser.isSet(QStringLiteral("database")) ? parser.value(QStringLiteral("database"))
                                                                            : server.database)
                                 + QStringLiteral("_hostile")};
        QString error;
        if (!server.fromOptions(parser, &error)) {
            fprintf(stderr, "bench_hostile_files: %s\n", qPrintable(error));
            return 1;
        }
        try {
            const auto r = receiveUnits(server, server.database + QStringLiteral("_hostile"), dir.path(), {300000, 30000});
            reportBudget(".dps receive, 300,000 units", r[0].first, r[0].second, r[1].first, r[1].second);
            if (r[0].second.outcome < 0 || r[1].second.outcome < 0)
                return 1;
        } catch (const std::exception &e) {
            fprintf(stderr, "bench_hostile_files: %s\n", e.what());
            return 1;
        }
    }
    return 0;
}
