// A picture of the report preview for the documentation: the person
// information report "00000001" of one person, as the person editor opens it.
// Run under xvfb-run with a program folder whose config.dat reaches a
// database; without IDs the first person of a01 (by sort) is shown.
//   report_screenshot <program folder> <picture.png> [unit ID person ID]
#include "ToolSession.h"
#include "MessageRoutine.h"
#include "ReportPreviewEntries.h"
#include "SysConfig.h"
#include "TBaseDataCenter.h"
#include "TMainControl.h"
#include "TProgramStart.h"
#include "TReportPreviewHooks.h"
#include "TSysVar.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSqlQuery>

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

// Shows the window, saves its picture and closes it.
class Snapshot : public TReportPreviewHooks
{
public:
    explicit Snapshot(const QString &File) : m_file(File) {}
    void ShowModal(QDialog &Window) override
    {
        // Without a window manager "maximised" is not applied: take the screen.
        Window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        Window.show();
        wait(1500);
        saved = Window.grab().save(m_file);
        Window.close();
    }
    bool saved = false;

private:
    QString m_file;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: %s <program folder> <picture.png> [unit ID person ID]\n", argv[0]);
        return 2;
    }
    ErrorOutput messages;
    SetMessageSink(&messages);
    const auto control = StartProgramSession(QString::fromLocal8Bit(argv[1]));
    if (!control)
        return 1;
    QString unit, person;
    if (argc == 5) {
        unit = QString::fromLocal8Bit(argv[3]);
        person = QString::fromLocal8Bit(argv[4]);
    } else {
        QSqlQuery q(SysVar.DataCenter->FConnection);
        if (!q.exec(QStringLiteral("select parentID, personID from a01 order by sort, ID limit 1")) || !q.next()) {
            std::fprintf(stderr, "the database holds no person\n");
            return 1;
        }
        unit = q.value(0).toString();
        person = q.value(1).toString();
    }
    Snapshot snapshot(QString::fromLocal8Bit(argv[2]));
    SetReportPreviewHooks(&snapshot);
    ShowPersonInfoReport(unit, person);
    SetReportPreviewHooks(nullptr);
    return snapshot.saved ? 0 : 1;
}
