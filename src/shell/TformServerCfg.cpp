/*
 * Edits the database and reporting-server addresses kept in the srvconfig section of the
 * configuration, in a modal dialog. ShowServerConfig sets Mode, LoadFields fills the four boxes
 * from the configuration or from local defaults, and exec waits for "保存" or "关闭". btnSaveClick
 * writes the four keys in order and stops at the first failed write. Only after all four succeed
 * does it copy the trimmed values into SysVar, set Saved and accept, and Mode only chooses the
 * closing message. btnTestClick resolves the reporting host and shows the answer without saving
 * anything.
 */
#include "TformServerCfg.h"

#include "MessageRoutine.h"
#include "SysConfig.h"
#include "TSysVar.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// This is the section name for every read and write in this file.
const QString kSrv = QStringLiteral("srvconfig");

// Builds a titled two-row grid of host and port. Adding the edits to the box's layout reparents
// them into the box.
QGroupBox *serverBox(const QString &Title, QLineEdit *Host, QLineEdit *Port, QWidget *Parent)
{
    auto *box = new QGroupBox(Title, Parent);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("服务器"), box), 0, 0);
    grid->addWidget(Host, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("端口"), box), 1, 0);
    grid->addWidget(Port, 1, 1);
    return box;
}

} // namespace

// The widgets are created in the initialiser list with the dialog as parent, so they exist before
// the layout code runs and are freed with the dialog.
TformServerCfg::TformServerCfg(QWidget *Parent)
    : QDialog(Parent), editDBIP(new QLineEdit(this)), editDBPort(new QLineEdit(this)),
      editDataIP(new QLineEdit(this)), editDataPort(new QLineEdit(this)), labIP(new QLabel(this)),
      btnTest(new QPushButton(QStringLiteral("测试上报数据服务器域名解析"), this)),
      btnSave(new QPushButton(QStringLiteral("保存"), this)), btnClose(new QPushButton(QStringLiteral("关闭"), this))
{
    setWindowTitle(QStringLiteral("配置"));
    setObjectName(QStringLiteral("formServerCfg"));
    editDBIP->setObjectName(QStringLiteral("editDBIP"));
    editDBPort->setObjectName(QStringLiteral("editDBPort"));
    editDataIP->setObjectName(QStringLiteral("editDataIP"));
    editDataPort->setObjectName(QStringLiteral("editDataPort"));
    labIP->setObjectName(QStringLiteral("labIP"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(serverBox(QStringLiteral("数据库服务器配置"), editDBIP, editDBPort, this));
    layout->addWidget(serverBox(QStringLiteral("上报数据服务器配置"), editDataIP, editDataPort, this));
    auto *test = new QHBoxLayout();
    test->addWidget(btnTest);
    test->addWidget(labIP, 1);
    layout->addLayout(test);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TformServerCfg::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &TformServerCfg::btnCloseClick);
    connect(btnTest, &QPushButton::clicked, this, &TformServerCfg::btnTestClick);
    btnSave->setDefault(true);

    // Mode and Saved start cleared, and ShowServerConfig sets Mode after construction.
    labIP->clear();
    Mode = 0;
    Saved = false;
}

bool TformServerCfg::ShowServerConfig(int Mode)
{
    TformServerCfg form;
    form.Mode = Mode;
    form.LoadFields();
    form.exec();
    return form.Saved;
}

void TformServerCfg::LoadFields()
{
    setStyleSheet(QStringLiteral("TformServerCfg { background-color: #F1F1F1; }"));
    editDBIP->setText(ReadConfigString(kSrv, QStringLiteral("DataBase"), QStringLiteral("127.0.0.1")));
    editDBPort->setText(ReadConfigString(kSrv, QStringLiteral("DataBasePort"), QStringLiteral("1433")));
    editDataIP->setText(ReadConfigString(kSrv, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1")));
    editDataPort->setText(ReadConfigString(kSrv, QStringLiteral("ServerPort"), QStringLiteral("56880")));
}

void TformServerCfg::btnSaveClick()
{
    // The database host is stored trimmed, the other three as typed; the
    // settings record takes all four trimmed.
    QString error;
    // The && chain stops at the first failed write, so the later keys keep their stored values and
    // error holds the reason of the write that failed.
    const bool written = WriteConfigString(kSrv, QStringLiteral("DataBase"), editDBIP->text().trimmed(), &error)
        && WriteConfigString(kSrv, QStringLiteral("DataBasePort"), editDBPort->text(), &error)
        && WriteConfigString(kSrv, QStringLiteral("ServerIP"), editDataIP->text(), &error)
        && WriteConfigString(kSrv, QStringLiteral("ServerPort"), editDataPort->text(), &error);
    if (!written) {
        // The settings record keeps what the file holds, and the dialog stays
        // open: the operator can try again or close it.
        ShowMsg(QStringLiteral("配置保存失败：") + error, 1);
        return;
    }
    // SysVar changes only after every write has succeeded.
    SysVar.DataBase = editDBIP->text().trimmed();
    SysVar.DataBasePort = editDBPort->text().trimmed();
    SysVar.ServerIP = editDataIP->text().trimmed();
    SysVar.ServerPort = editDataPort->text().trimmed();
    Saved = true;
    // Mode 1 asks for a new login, and any other value asks the user to try the connection.
    ShowMsg(Mode == 1 ? QStringLiteral("配置保存完成，请重新登陆!") : QStringLiteral("配置保存完成，请尝试连接!"), 2);
    accept();
}

void TformServerCfg::btnCloseClick()
{
    Saved = false;
    reject();
}

void TformServerCfg::btnTestClick()
{
    // The host is trimmed before it is resolved, and nothing is written to the configuration.
    const QString host = editDataIP->text().trimmed();
    const QString answer = ResolveServerAddress(host, QStringLiteral("ServerIP"));
    // labIP changes only on success, so a failed attempt leaves the previous answer on show.
    if (!answer.isEmpty()) {
        labIP->setText(answer);
        ShowMsg(QStringLiteral("域名") + host + QStringLiteral("解析为：") + answer, 2);
    } else {
        ShowMsg(QStringLiteral("域名") + host + QStringLiteral("解析不成功，请重试"), 2);
    }
}
