// Pictures of the report preview for the documentation: the person
// information report "00000001" of one person, as the person editor opens it,
// and on request its print preview ("打印") and the first page of a batch
// print of three persons, printed to a PDF file at the printer resolution of
// 1200 dpi and drawn to PNG with pdftoppm (poppler-utils).
// Run under xvfb-run with a program folder whose config.dat reaches a
// database; without IDs the first person of a01 (by sort) is shown, and the
// batch prints the first three.
//   report_screenshot <program folder> <picture.png> [unit ID person ID]
//                     [--print-preview <picture.png>] [--batch-page <picture.png>]
#include "ToolSession.h"
#include "MessageRoutine.h"
#include "ReportPreviewEntries.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TFormReportPreview.h"
#include "TMainControl.h"
#include "TProgramStart.h"
#include "TReportPreviewHooks.h"
#include "TSysVar.h"
#include "Workbook.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Messages go to standard error, so nothing waits for a click.
class ErrorOutput : public TMessageSink
{
public:
    bool ShowMessage(const QString &Text, int Kind, const QString &) override
    {
        std::fprintf(stderr, "message (%d): %s\n", Kind, Text.toUtf8().constData());
        return false;
    }
};

// Pictures the print preview dialog once it is open, then closes it.
void pictureNextPreview(const QString &File, bool *Saved)
{
    auto *poll = new QTimer;
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, [poll, File, Saved] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        dialog->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        wait(500);
        // The page's width fills the window: the report at the top of the
        // page is large enough to read, and its width on the paper shows.
        if (auto *view = dialog->findChild<QPrintPreviewWidget *>())
            view->fitToWidth();
        wait(1500);
        *Saved = dialog->grab().save(File);
        dialog->reject();
    });
    poll->start();
}

// Shows the window, saves its picture (and that of its print preview) and closes it.
class Snapshot : public TReportPreviewHooks
{
public:
    Snapshot(const QString &File, const QString &PreviewFile) : m_file(File), m_previewFile(PreviewFile) {}
    void ShowModal(QDialog &Window) override
    {
        // Without a window manager "maximised" is not applied: take the screen.
        Window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        Window.show();
        wait(1500);
        saved = Window.grab().save(m_file);
        if (!m_previewFile.isEmpty()) {
            pictureNextPreview(m_previewFile, &previewSaved);
            static_cast<TFormReportPreview &>(Window).btnDelteListClick();
        }
        Window.close();
    }
    bool saved = false;
    bool previewSaved = false;

private:
    QString m_file;
    QString m_previewFile;
};

// The batch's print jobs go to PDF files job1.pdf, job2.pdf, ... in a folder.
class PrintToPdf : public TReportPreviewHooks
{
public:
    explicit PrintToPdf(const QString &Folder) : m_folder(Folder) {}
    bool PrintSheet(Workbook &Book, int Sheet) override
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(m_folder).filePath(QStringLiteral("job%1.pdf").arg(++jobs)));
        Book.setPrinter(&printer);
        const bool ok = Book.PrintSheet(0, Sheet);
        Book.setPrinter(nullptr);
        return ok;
    }
    int jobs = 0;

private:
    QString m_folder;
};

bool batchPage(const QStringList &Units, const QStringList &Persons, const QString &File)
{
    QTemporaryDir dir;
    PrintToPdf hooks(dir.path());
    SetReportPreviewHooks(&hooks);
    PrintPersonReports(QStringLiteral("00000001"), Units, Persons, QString());
    SetReportPreviewHooks(nullptr);
    const QString first = dir.filePath(QStringLiteral("job1.pdf"));
    if (hooks.jobs == 0 || !QFileInfo::exists(first)) {
        std::fprintf(stderr, "the batch printed nothing\n");
        return false;
    }
    // pdftoppm adds ".png" to the name it is given.
    QString base = File;
    if (base.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        base.chop(4);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), first, base});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "pdftoppm failed: %s\n", p.errorString().toUtf8().constData());
        return false;
    }
    return QFileInfo::exists(base + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList positional;
    QString previewFile, batchFile;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--print-preview") && i + 1 < args.size())
            previewFile = args.at(++i);
        else if (args.at(i) == QStringLiteral("--batch-page") && i + 1 < args.size())
            batchFile = args.at(++i);
        else
            positional << args.at(i);
    }
    if (positional.size() != 2 && positional.size() != 4) {
        std::fprintf(stderr,
                     "usage: %s <program folder> <picture.png> [unit ID person ID] [--print-preview <picture.png>] "
                     "[--batch-page <picture.png>]\n",
                     argv[0]);
        return 2;
    }
    ErrorOutput messages;
    SetMessageSink(&messages);
    const auto control = StartProgramSession(positional.at(0));
    if (!control)
        return 1;
    QStringList units, persons;
    {
        QSqlQuery q(SysVar.DataCenter->FConnection);
        if (!q.exec(QStringLiteral("select parentID, personID from a01 order by sort, ID limit 3"))) {
            std::fprintf(stderr, "the persons cannot be read\n");
            return 1;
        }
        while (q.next()) {
            units << q.value(0).toString();
            persons << q.value(1).toString();
        }
    }
    if (positional.size() == 4) {
        units.prepend(positional.at(2));
        persons.prepend(positional.at(3));
    }
    if (persons.isEmpty()) {
        std::fprintf(stderr, "the database holds no person\n");
        return 1;
    }
    Snapshot snapshot(positional.at(1), previewFile);
    SetReportPreviewHooks(&snapshot);
    ShowPersonInfoReport(units.first(), persons.first());
    SetReportPreviewHooks(nullptr);
    bool ok = snapshot.saved && (previewFile.isEmpty() || snapshot.previewSaved);
    if (!batchFile.isEmpty())
        ok = batchPage(units.mid(0, 3), persons.mid(0, 3), batchFile) && ok;
    return ok ? 0 : 1;
}
