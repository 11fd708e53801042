#pragma once

// The operator and role windows against a test schema: the seed's metadata,
// a function tree of three levels with button entries, two person pages,
// three units (the top one with two children) and two roles; the data centre
// of the settings record connected to it; a host with the window's shared
// controls as plain widgets.

#include "DataCenterTestSupportShell.h"
#include "MessageRecorder.h"
#include "TFrameControls.h"
#include "TFrameHost.h"
#include "TMainTreeView.h"
#include "TMySQLDataCenter.h"
#include "TSysVar.h"
#include "TUnitInfo.h"
#include "TUserCenter.h"
#include "TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <stdexcept>

namespace qvtest {

inline const QString UnitTop = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
inline const QString UnitB = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
inline const QString UnitC = QStringLiteral("CCCCCCCC-0000-0000-0000-000000000003");
inline const QString RoleClerk = QStringLiteral("R0000000-0000-0000-0000-000000000001");
inline const QString RoleBoss = QStringLiteral("R0000000-0000-0000-0000-000000000002");

class OperatorWindowsFixture
{
public:
    OperatorWindowsFixture() : db(TestDb::SchemaAndSeed)
    {
        // Tree order: F1, F11, B111, B112, F12, B121, F2, F21, B0 (the first
        // level by Flag_Type, then Flag_Order); X9 and its child are unusable.
        db.exec(QStringLiteral("DELETE FROM sysfunction"));
        db.exec(QString::fromUtf8(
            "INSERT INTO sysfunction (Fun_Code, Fun_Name, Parent_Code, Fun_Level, Fun_Url, Fun_Icon, Flag_Use, Flag_Type, Flag_Order) VALUES "
            "('F1', '单位管理', '0', 1, 'actMainUnit', '1', 1, 0, 1), "
            "('F11', '单位信息维护', 'F1', 2, 'actUnit', '', 1, 0, 1), "
            "('B111', '保存单位', 'F11', 3, '', '', 1, 1, 1), "
            "('B112', '删除单位', 'F11', 3, '', '', 1, 1, 2), "
            "('F12', '人员信息维护', 'F1', 2, 'actPersonEdit', '', 1, 0, 2), "
            "('B121', '增加人员', 'F12', 3, '', '', 1, 1, 1), "
            "('F2', '系统管理', '0', 1, 'actSysManager', '2', 1, 0, 2), "
            "('F21', '操作员管理(O)', 'F2', 2, 'actOperator', '', 1, 0, 1), "
            "('B0', '打印', '0', 1, '', '', 1, 1, 0), "
            "('X9', '停用', '0', 1, '', '', 0, 0, 3), ('X91', '停用下级', 'X9', 2, '', '', 1, 0, 1)"));
        // Pages: the seed's 基本信息 (0000000001) and 简历 (0000000007).
        db.exec(QString::fromUtf8("INSERT INTO xspagenation (ID, pageCode, pageName, type, pageLevel, sort, flag1) VALUES "
                                  "(7, '0000000007', '简历', '1', '2', 7, '3')"));
        db.exec(QStringLiteral("DELETE FROM org_unit"));
        db.exec(QString::fromUtf8("INSERT INTO org_unit (Unit_ID, Parent_ID, sysType, unit_name, unit_code, hasChild) VALUES "
                                  "('%1', '-1', '0', '总单位', '001', 1), ('%2', '%1', '0', '乙单位', '002', 0), "
                                  "('%3', '%1', '0', '丙单位', '003', 0)")
                    .arg(UnitTop, UnitB, UnitC));
        db.exec(QString::fromUtf8("INSERT INTO operator_role (Role_ID, Role_Name, Role_Memo, Fun_Acl) VALUES "
                                  "('%1', '录入员', '录入', 'F1,F11;B111;0000000007;'), "
                                  "('%2', '负责人', '全部', 'F2,F21;B0;0000000001;00000001')")
                    .arg(RoleClerk, RoleBoss));

        saved = SysVar;
        SysVar.ConnectionString = shellConnectionText(db.schema());
        dc = std::make_unique<TMySQLDataCenter>();
        QString error;
        dc->Connect(error);
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        SysVar.DataCenter = dc.get();
        SysVar.DataBaseConnected = true;
        unit.UnitID = UnitTop;
        unit.ParentID = QStringLiteral("-1");
        SysVar.UnitInfo = &unit;
        SysVar.UserCenter = &user;
    }
    ~OperatorWindowsFixture() { SysVar = saved; }

    // An operator written straight through the data centre.
    QString addOperator(const QString &Name, const QString &Password, const QString &UnitID = UnitTop,
                        const QString &RoleID = QString())
    {
        TOperatorClass o;
        o.ManagersID = QStringLiteral("M%1").arg(++m_keys, 35, 10, QLatin1Char('0'));
        o.UnitID = UnitID;
        o.UserName = Name;
        o.PassWord = Password;
        o.Memo = QStringLiteral("memo ") + Name;
        o.FunAcl = QStringLiteral("F1;;;");
        o.RoleID = RoleID;
        QString error;
        if (!dc->InsertOperator(o, error))
            throw std::runtime_error(error.toStdString());
        return o.ManagersID;
    }

    bool canLogIn(const QString &Name, const QString &Password)
    {
        TUserCenter u;
        u.UserLoginName = Name;
        u.UserPassWord = Password;
        return dc->Login(u);
    }

    QString scalar(const QString &Sql) const { return db.scalar(Sql).toString(); }
    int operatorCount() const { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM managers")).toInt(); }

    TestDb db;
    MessageRecorder rec;
    std::unique_ptr<TMySQLDataCenter> dc;
    TUnitInfo unit;
    TUserCenter user;

private:
    TSysVar saved;
    int m_keys = 0;
};

// The main window's shared controls, as plain widgets.
class TestFrameHost : public TFrameHost
{
public:
    TestFrameHost()
    {
        left.resize(300, 500);
        tree = new TMainTreeView(&left);
        tree->resize(280, 400);
        queryPanel = new QWidget(&left);
        new QLineEdit(queryPanel);
        left.show();
    }
    void FitLastColumn() override {}
    void SetStatusPanelText(const QString &, int, const QColor &) override {}
    int StatusPanelCount() const override { return 0; }
    void SetSearchColumn(int) override {}
    int QueryPanelHeight() const override { return 60; }

    TFrameControls controls()
    {
        TFrameControls c;
        c.Host = this;
        c.MainTree = tree;
        c.QueryPanel = queryPanel;
        c.LeftPanel = &left;
        c.SearchPanel = queryPanel;
        return c;
    }

    QWidget left;
    TMainTreeView *tree = nullptr;
    QWidget *queryPanel = nullptr;
};

// Runs Act on the next modal dialog of type T once it is shown (a button that
// opens one returns when Act has closed it). False when none came within 5 s.
template <typename T>
inline std::shared_ptr<bool> onNextModal(std::function<void(T *)> Act)
{
    auto seen = std::make_shared<bool>(false);
    auto *timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, seen, started, Act] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            *seen = true;
            Act(d);
        } else if (started->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return seen;
}

} // namespace qvtest
