#include "MessageRecorder.h"
#include "QtPrinters.h"
#include "TFormMain.h"
#include "TFunctionMenu.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QAction>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <gtest/gtest.h>

// The function rows a new installation gets: every action of the main window
// has one, they form a tree, and the rights text of all codes gives a menu in
// which every entry is enabled and shown.
TEST(SeedMenu, EveryActionHasOneFunctionRowInAShownTree)
{
    qvtest::TestDb db(qvtest::TestDb::SchemaAndSeed);
    QSqlQuery q(db.db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "select Fun_Code, Fun_Name, Parent_Code, Fun_Level, Fun_Url, Fun_Icon, Fun_Image from sysfunction"
        " where Flag_Use = 1 and Flag_Type = 0 order by Fun_Level, Flag_Order")));
    QList<TUserFunction> functions;
    QStringList codes;
    while (q.next()) {
        functions.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toString(), q.value(6).toString().trimmed()});
        codes << functions.last().FunCode;
    }
    ASSERT_GT(functions.size(), 50);

    const TSysVar saved = SysVar;
    SysVar.UserCenter = nullptr;
    SysVar.MainMenuType = QStringLiteral("0");
    qvtest::MessageRecorder rec;
    {
        TFormMain w;
        QHash<QString, int> rows;
        QHash<QString, const TUserFunction *> byCode;
        for (const auto &f : functions) {
            QAction *a = w.FindActionByName(f.FunUrl);
            EXPECT_TRUE(a) << f.FunUrl.toStdString();
            if (a)
                rows[a->objectName()]++;
            byCode.insert(f.FunCode, &f);
            EXPECT_FALSE(f.FunName.isEmpty());
        }
        for (QAction *a : w.ActionListMain()) {
            if (a->objectName() == QLatin1String("actDebug")) {
                EXPECT_EQ(rows.value(a->objectName()), 0) << "the program adds Debug itself";
            } else {
                EXPECT_EQ(rows.value(a->objectName()), 1) << a->objectName().toStdString();
            }
        }

        // A tree: parents exist one level up; a code occurs inside another code
        // only where it is that code's ancestor, so the text test of the rights
        // allows no stranger.
        for (const auto &f : functions) {
            if (f.FunLevel == QLatin1String("1")) {
                EXPECT_EQ(f.ParentCode, QStringLiteral("0"));
                continue;
            }
            const TUserFunction *p = byCode.value(f.ParentCode);
            ASSERT_TRUE(p) << f.FunCode.toStdString();
            EXPECT_EQ(p->FunLevel.toInt() + 1, f.FunLevel.toInt());
        }
        auto isAncestor = [&](const QString &a, const QString &b) {
            for (const TUserFunction *n = byCode.value(b); n && n->ParentCode != QLatin1String("0"); n = byCode.value(n->ParentCode))
                if (n->ParentCode == a)
                    return true;
            return false;
        };
        const QString everything = codes.join(u',');
        for (const auto &x : functions) {
            for (const auto &y : functions) {
                if (x.FunCode != y.FunCode && y.FunCode.contains(x.FunCode)) {
                    EXPECT_TRUE(isAncestor(x.FunCode, y.FunCode)) << x.FunCode.toStdString() << " in " << y.FunCode.toStdString();
                }
            }
        }

        TFunctionMenu menu(functions, everything, false, QStringLiteral("0"), false, [&w](const QString &name) {
            QAction *a = w.FindActionByName(name);
            return a ? a->objectName() : QString();
        });
        menu.Build();
        EXPECT_EQ(menu.Items().size(), functions.size());
        for (const auto &it : menu.Items()) {
            EXPECT_TRUE(it.Enabled) << it.Caption.toStdString();
            EXPECT_NE(it.Parent, TFunctionMenu::Unlinked) << it.Caption.toStdString();
        }
        EXPECT_EQ(menu.Children(-1).size(), 10);
        EXPECT_EQ(menu.FunctionPath(menu.HintOf(QStringLiteral("actPersonEdit"))),
                  QStringLiteral("【报表管理】→【人员管理】→【人员信息维护】"));
        EXPECT_EQ(menu.FunctionPath(menu.HintOf(QStringLiteral("actOperator"))), QStringLiteral("【系统管理】→【操作员管理】"));
    }
    SysVar = saved;
}
