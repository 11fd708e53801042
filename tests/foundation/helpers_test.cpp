#include "CommonHelpers.h"
#include "EConvertError.h"
#include "TSysVar.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

TEST(CommonHelpers, NewGuidTextIsUpperCaseWithoutBraces)
{
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString g = NewGuidText();
        EXPECT_EQ(g.size(), 36);
        EXPECT_TRUE(form.match(g).hasMatch()) << g.toStdString();
        seen.insert(g);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(CommonHelpers, NowTextForm)
{
    const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    EXPECT_TRUE(form.match(NowText()).hasMatch()) << NowText().toStdString();
}

TEST(CommonHelpers, TraceSqlOnlyInDebugMode)
{
    const TSysVar saved = SysVar;
    SysVar.SqlRecorder.clear();
    SysVar.VersionType = QStringLiteral("1");
    TraceSql(QStringLiteral("select 1"));
    EXPECT_TRUE(SysVar.SqlRecorder.isEmpty());
    SysVar.VersionType = QStringLiteral("0");
    TraceSql(QStringLiteral("select 2"));
    EXPECT_EQ(SysVar.SqlRecorder, QStringList{QStringLiteral("select 2")});
    SysVar = saved;
}
