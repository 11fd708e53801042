// Writes the starting corpora of the reader targets into the folder given as
// argument, made by our own writers: data-packet/ (packets of every field type),
// workbook/ (byte forms, payloads and a text form, with the target's first byte)
// and xlsx/ (the parts of .xlsx files we export, and one whole file).

#include "DataPacket.h"
#include "SeedFiles.h"
#include "Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <QtEndian>

#include <zip.h>
#include <zlib.h>

#include <cstdio>

namespace {

QByteArray part(const QString &xlsx, const char *name)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(xlsx).constData(), ZIP_RDONLY, &err);
    if (!z)
        return QByteArray();
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        out.resize(qsizetype(st.size));
        zip_file_t *f = zip_fopen(z, name, 0);
        if (f) {
            zip_fread(f, out.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_discard(z);
    return out;
}

QByteArray payloadOf(const QByteArray &bytes)
{
    const quint32 size = qFromBigEndian<quint32>(bytes.constData() + 8);
    QByteArray out(qsizetype(size), '\0');
    uLongf length = size;
    uncompress(reinterpret_cast<Bytef *>(out.data()), &length, reinterpret_cast<const Bytef *>(bytes.constData() + 16),
               uLong(bytes.size() - 16));
    return out;
}

QList<Workbook> workbooks()
{
    QList<Workbook> out;
    out.append(Workbook());
    Workbook report;
    report.SetCols(6, 0);
    report.SetRows(8, 0);
    report.SetCellString(1, 1, 0, QString::fromUtf8("单位人员花名册"));
    report.MergeCells(1, 1, 6, 1);
    report.SetCellAlign(1, 1, 0, 36);
    report.SetCellFontStyle(1, 1, 0, 2);
    report.SetCellDouble(2, 3, 0, 1234.5);
    WorkbookStyle money;
    money.numberFormat = QStringLiteral("#,##0.00");
    report.SetCellStyle(2, 3, 0, money);
    report.SetCellBackColor(2, 4, 0, report.FindColorIndex(53503, 1));
    report.DrawGridLine(1, 2, 6, 5, 0, 2, -1);
    report.SetColumnWidth(0, 1, 120);
    report.SetColFormat(1, 40, 0, 3);
    report.InsertSheet(QStringLiteral("Data"), 3, 4);
    report.SetCellString(3, 4, 1, QStringLiteral("corner"));
    report.SetShowGridLines(1, false);
    out.append(report);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const char *sub : {"data-packet", "workbook", "xlsx"})
        QDir().mkpath(root + u'/' + QLatin1String(sub));

    DataPacket p;
    p.fields = {{QStringLiteral("t"), DataPacket::Text, 20, 0, 0},     {QStringLiteral("m"), DataPacket::Memo, 0, 0, 0},
                {QStringLiteral("i"), DataPacket::Integer, 0, 0, 0},   {QStringLiteral("l"), DataPacket::LargeInt, 0, 0, 0},
                {QStringLiteral("b"), DataPacket::Boolean, 0, 0, 0},   {QStringLiteral("f"), DataPacket::Float, 0, 0, 0},
                {QStringLiteral("d"), DataPacket::Decimal, 12, 3, 0},  {QStringLiteral("dt"), DataPacket::Date, 0, 0, 0},
                {QStringLiteral("tm"), DataPacket::Time, 0, 0, 0},     {QStringLiteral("ts"), DataPacket::DateTime, 0, 0, 0},
                {QString::fromUtf8("照片"), DataPacket::Blob, 0, 0, 0}};
    p.rows = {{QString::fromUtf8("张三"), QStringLiteral("long text"), 42, qlonglong(-7), true, 2.5, QStringLiteral("-12.345"),
               QDate(1980, 5, 17), QTime(8, 30), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QByteArray("\x00\x01", 2)},
              {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
               QVariant(), QVariant()}};
    QByteArray bytes;
    if (!p.encode(&bytes))
        ++g_failures;
    put(root + QStringLiteral("/data-packet/every-type"), bytes);
    DataPacket none;
    none.fields = {{QStringLiteral("ID"), DataPacket::Integer, 0, 0, 0}};
    none.encode(&bytes);
    put(root + QStringLiteral("/data-packet/no-rows"), bytes);

    QTemporaryDir tmp;
    int n = 0;
    for (const Workbook &book : workbooks()) {
        const QByteArray form = book.SaveToBuffer();
        const QString name = QString::number(++n);
        put(root + QStringLiteral("/workbook/bytes-") + name, QByteArray(1, '\0') + form);
        put(root + QStringLiteral("/workbook/payload-") + name, QByteArray(1, '\1') + payloadOf(form));
        put(root + QStringLiteral("/workbook/text-") + name, QByteArray("QVWB1:") + form.toBase64());

        Workbook copy = book;
        const QString xlsx = tmp.filePath(name + QStringLiteral(".xlsx"));
        if (copy.ExportExcelFile(xlsx) != 1) {
            ++g_failures;
            continue;
        }
        QFile whole(xlsx);
        whole.open(QIODevice::ReadOnly);
        put(root + QStringLiteral("/xlsx/file-") + name, whole.readAll());
        const QByteArray parts = part(xlsx, "xl/worksheets/sheet1.xml") + "\n=====\n" + part(xlsx, "xl/sharedStrings.xml")
                               + "\n=====\n" + part(xlsx, "xl/styles.xml");
        put(root + QStringLiteral("/xlsx/parts-") + name, parts);
    }
    return g_failures == 0 ? 0 : 1;
}
