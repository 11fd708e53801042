#pragma once

// A login against a test schema: a program folder with its own config.dat,
// the shared objects of a run (data centre not yet connected) and a message
// recorder; the settings record is put back afterwards.

#include "DataCenterTestSupportShell.h"
#include "MessageRecorder.h"
#include "SysConfig.h"
#include "TMainControl.h"
#include "TSysVar.h"
#include "TestDb.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

class LoginFixture : public ::testing::Test
{
protected:
    explicit LoginFixture(TestDb::Content Content = TestDb::SchemaAndSeed) : db(Content) {}

    void SetUp() override
    {
        saved = SysVar;
        savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", program.filePath(QStringLiteral("cfg")).toLocal8Bit());
        SetProgramPathOverride(program.filePath(QStringLiteral("qorvel")));
        writeConfig(QStringLiteral("[sys]\nIsInited=1\nDataBaseType=0\nConnectionString=")
                    + shellConnectionText(db.schema()) + u'\n');
        ASSERT_TRUE(LoadSysConfig().isEmpty());
        control = std::make_unique<TMainControl>(QString());
    }
    void TearDown() override
    {
        control.reset();
        SetProgramPathOverride(QString());
        qputenv("XDG_CONFIG_HOME", savedConfigHome);
        SysVar = saved;
    }

    void writeConfig(const QString &Text)
    {
        QFile f(program.filePath(QStringLiteral("config.dat")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text.toUtf8());
    }
    static QString sys(const char *Key)
    {
        return ReadConfigString(QStringLiteral("sys"), QLatin1String(Key), QStringLiteral("<none>"));
    }

    TestDb db;
    QTemporaryDir program;
    MessageRecorder rec;
    std::unique_ptr<TMainControl> control;
    TSysVar saved;
    QByteArray savedConfigHome;
};

} // namespace qvtest
