#pragma once

// A schema with the seed, a few units and persons, a grid table c01, photos
// and report modules of our own; the data centre and the report cache of the
// program pointing at them; messages recorded; the preview's hooks recording
// what would be printed or shown.

#include "MessageRecorder.h"
#include "SheetHelpers.h"
#include "TConnectionText.h"
#include "TMySQLDataCenter.h"
#include "TQvReportPreview.h"
#include "TReportPreviewHooks.h"
#include "TSysVar.h"
#include "TestDb.h"
#include "Workbook.h"

#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QRectF>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace reportpreviewtest {

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// Records the print jobs and previews instead of reaching a printer or a
// dialog; with a folder, every print job also goes to a PDF file of its own
// there (job1.pdf, job2.pdf, ...) at the given resolution, and a job whose
// PDF cannot be written fails as a printer that cannot be opened does. Snap
// says what to remember of each job; keepBooks keeps a copy of the printed
// workbook.
class RecordingHooks : public TReportPreviewHooks
{
public:
    struct Job
    {
        int sheet = 0;
        QString snap;
        QString pdf;
        QString name;       // the job's document name
        Workbook book;      // with keepBooks
        QRectF printable;   // the printer's printable area, in points
    };

    RecordingHooks() : m_previous(SetReportPreviewHooks(this)) {}
    ~RecordingHooks() override { SetReportPreviewHooks(m_previous); }

    bool PrintSheet(Workbook &Book, int Sheet) override
    {
        Job job{Sheet, snap ? snap(Book, Sheet) : QString(), QString(), QString(), {}, {}};
        if (keepBooks)
            job.book = Book;
        bool ok = true;
        if (!pdfDir.isEmpty()) {
            job.pdf = pdfDir + QStringLiteral("/job%1.pdf").arg(prints.size() + 1);
            QPrinter printer(QPrinter::HighResolution);
            if (resolution > 0)
                printer.setResolution(resolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(job.pdf);
            Book.setPrinter(&printer);
            ok = Book.PrintSheet(0, Sheet);
            Book.setPrinter(nullptr);
            // A named job went to a file named after it, which the printer names now.
            job.pdf = printer.outputFileName();
            job.name = printer.docName();
            job.printable = printer.pageLayout().paintRect(QPageLayout::Point);
            if (!ok)
                job.pdf.clear();
        }
        prints << job;
        return ok;
    }
    bool PrintPreview(Workbook &Book, int Sheet) override
    {
        previews << Job{Sheet, snap ? snap(Book, Sheet) : QString(), QString(), Book.printJobName(), Workbook(), QRectF()};
        return previewOk;
    }
    QString ChooseExportFile(QDialog *, const QString &Title, const QString &Filter) override
    {
        dialogs << Title + u'|' + Filter;
        return exportName;
    }
    bool ConfirmOverwrite(QDialog *, const QString &Text) override
    {
        questions << Text;
        return overwrite;
    }
    void ShowPlainInfo(QDialog *, const QString &Text) override { boxes << Text; }
    void ShowModal(QDialog &Window) override
    {
        // Shown (which fills it) and looked at, never waited for.
        Window.show();
        shownCaptions << Window.windowTitle();
        if (onShown)
            onShown(Window);
        Window.close();
    }

    std::function<QString(const Workbook &, int)> snap;
    QString pdfDir;
    int resolution = 0;   // 0: the printer's high resolution
    bool keepBooks = false;
    bool previewOk = true;   // false: a print from the preview failed
    QList<Job> prints;
    QList<Job> previews;
    QString exportName;
    bool overwrite = false;
    QStringList dialogs, questions, boxes, shownCaptions;
    std::function<void(QDialog &)> onShown;

private:
    TReportPreviewHooks *m_previous;
};

// A JPEG of a few pixels as upper-case hex, as the photo table would hold it.
inline QByteArray smallJpeg()
{
    QImage image(8, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 75);
    return bytes;
}

// A template: the given sheets (labels), each of Cols × Rows cells.
inline QString templateText(const QStringList &Sheets, int Cols, int Rows)
{
    Workbook book;
    for (int s = 0; s < Sheets.size(); ++s) {
        if (s > 0)
            book.InsertSheet(Sheets.at(s), Cols, Rows);
        book.SetSheetLabel(s, Sheets.at(s));
        book.SetCols(Cols, s);
        book.SetRows(Rows, s);
        book.SetCellString(1, 1, s, Sheets.at(s));
    }
    book.SetCurSheet(0);
    QString text;
    QString error;
    if (!CellToText(book, text, &error))
        throw std::runtime_error(error.toStdString());
    return text;
}

struct ReportDb
{
    explicit ReportDb() : db(qvtest::TestDb::SchemaAndSeed)
    {
        const qvtest::ServerInfo s = qvtest::testServer();
        TConnectionText t;
        t.Driver = QStringLiteral("QMYSQL");
        t.Host = s.host;
        t.Port = s.port;
        t.Database = db.schema();
        t.User = s.user;
        t.Password = s.password;
        saved.connection = SysVar.ConnectionString;
        saved.version = SysVar.VersionType;
        saved.dataCenter = SysVar.DataCenter;
        saved.cache = ReportPreview;
        SysVar.ConnectionString = t.ToText();
        SysVar.VersionType = QStringLiteral("1"); // not debug mode: the batch prints
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = dc.get();
        ReportPreview = &cache;
        seedPersons();
    }
    ~ReportDb()
    {
        ReportPreview = saved.cache;
        SysVar.DataCenter = saved.dataCenter;
        dc.reset();
        SysVar.ConnectionString = saved.connection;
        SysVar.VersionType = saved.version;
    }

    // Units U1 to U3; persons P1, P2 in U1, P3 in U2, P4 in U3; c01 rows of
    // P1 (three) and P3 (ten); a good photo for P1, bytes that are no
    // picture for P2.
    void seedPersons()
    {
        db.exec(u8("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_code, unit_name) VALUES "
                   "('U1','-1','0','001','一处'), ('U2','U1','0','002','二处'), ('U3','U1','0','003','三处')"));
        db.exec(QStringLiteral("ALTER TABLE a01 ADD COLUMN A01100 varchar(20) DEFAULT NULL"));
        db.exec(u8("INSERT INTO a01 (ID, unitID, parentID, personID, sort, A0101, A0102, A0103, A0110, A01100) VALUES "
                   "('k1','','U1','P1',7,'张三','1','1899-12-30','短','长长'), "
                   "('k2','','U1','P2',8,'李四','2','1980-05-06',NULL,NULL), "
                   "('k3','','U2','P3',9,'王五','1',NULL,NULL,NULL), "
                   "('k4','','U3','P4',10,'赵六','2',NULL,NULL,NULL)"));
        db.exec(QStringLiteral(
            "CREATE TABLE c01 (ID varchar(36) NOT NULL, unitID varchar(36), parentID varchar(36), "
            "personID varchar(36), sort int DEFAULT 0, flag int DEFAULT 0, flag1 int DEFAULT 0, cDate datetime, "
            "C0101 varchar(50), C0102 varchar(20), PRIMARY KEY (ID), KEY ix_c01 (parentID, personID)) "
            "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"));
        db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, C0101, C0102) VALUES "
                               "('r1','U1','P1','one','3'), ('r2','U1','P1','two','12.5'), "
                               "('r3','U1','P1','three','abc')"));
        QStringList rows;
        for (int i = 1; i <= 10; ++i)
            rows << QStringLiteral("('s%1','U2','P3','row%2','%3')").arg(i, 2, 10, QLatin1Char('0')).arg(i).arg(i);
        db.exec(QStringLiteral("INSERT INTO c01 (ID, parentID, personID, C0101, C0102) VALUES ") + rows.join(u','));
        db.exec(QStringLiteral("INSERT INTO xspictures (ID, parentID, personID, pictureContext) VALUES "
                               "('f1','U1','P1',X'%1'), ('f2','U1','P2',X'00112233445566778899')")
                    .arg(QString::fromLatin1(smallJpeg().toHex())));
    }

    // A module row; its template text is given whole.
    void addModule(const QString &ModuleID, const QString &Type, const QString &Flag, const QString &Context,
                   const QString &Name = QString(), int Sort = 50) const
    {
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("INSERT INTO xsmodulerpt (moduleID, moduleName, context, mtext, mdate, type, flag, "
                                 "useable, sort) VALUES (?, ?, ?, '', NOW(), ?, ?, '1', ?)"));
        q.addBindValue(ModuleID);
        q.addBindValue(Name.isEmpty() ? ModuleID : Name);
        q.addBindValue(Context);
        q.addBindValue(Type);
        q.addBindValue(Flag);
        q.addBindValue(Sort);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }

    struct Item
    {
        const char *page;
        const char *fieldKey;
        const char *tableID;
        const char *fieldID;
        const char *dicID;
        int row;
        int col;
        const char *type;
        const char *flag;
        const char *recordType;
    };
    // Display items, in this order (their IDs grow in it).
    void addItems(const QString &ModuleID, const QList<Item> &Items) const
    {
        for (const Item &i : Items) {
            QSqlQuery q(db.db());
            q.prepare(QStringLiteral("INSERT INTO xsmodulemapping (moduleID, pageName, fieldKey, tableID, fieldID, "
                                     "fieldName, dicID, mrow, mcol, type, flag, cDate, RecordType) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NOW(), ?)"));
            for (const QVariant &v : QVariantList{ModuleID, u8(i.page), u8(i.fieldKey), u8(i.tableID), u8(i.fieldID),
                                                  u8(i.fieldID), u8(i.dicID), QString::number(i.row),
                                                  QString::number(i.col), u8(i.type), u8(i.flag),
                                                  u8(i.recordType)})
                q.addBindValue(v);
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    }

    qvtest::TestDb db;
    qvtest::MessageRecorder rec;
    std::unique_ptr<TMySQLDataCenter> dc;
    TQvReportPreview cache;
    struct
    {
        QString connection;
        QString version;
        TBaseDataCenter *dataCenter = nullptr;
        TQvReportPreview *cache = nullptr;
    } saved;
};

} // namespace reportpreviewtest
