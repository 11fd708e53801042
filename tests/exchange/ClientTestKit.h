/*
 * A gtest fixture and fakes for client tests. Each test gets the settings record with its program
 * folder in a temporary directory, and a fake host resolver that knows only 127.0.0.1. Message
 * boxes are recorded instead of shown. SetUp saves what it replaces (the whole settings record,
 * the installed resolver and the message box handler), and TearDown puts them back in reverse
 * order. FakeResolver and RecordingLog record the thread of each call, so tests can check where
 * work ran.
 */
#pragma once

#include "FakeReportingServer.h"
#include "HostResolver.h"
#include "MessageRecorder.h"
#include "TClientLogTarget.h"
#include "TSysVar.h"
#include "UnitClientPublic.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

// Declared at global scope, beside QString, so gtest uses it to print QString values in failed
// assertions as quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace clientkit {

// Answers from a table and records the thread of every lookup.
class FakeResolver : public HostResolver
{
public:
    QStringList lookupIPv4(const QString &host) override
    {
        // Lookups may come from worker threads, so one lock guards the table and both records.
        QMutexLocker lock(&mutex);
        calls.append(host);
        threads.append(QThread::currentThread());
        // A host with no row in the table gets an empty list.
        return answers.value(host);
    }
    QMutex mutex;
    QHash<QString, QStringList> answers;
    QStringList calls;
    QList<QThread *> threads;
};

// A log window that keeps its lines and the thread each arrived on.
class RecordingLog : public TClientLogTarget
{
public:
    // There is no lock here, so the two lists grow together and threads[i] is the thread that line
    // i arrived on.
    void AppendLine(const QString &Line) override
    {
        lines.append(Line);
        threads.append(QThread::currentThread());
    }
    // Also true when no line has arrived.
    bool allOnMainThread() const
    {
        for (QThread *t : threads)
            if (t != QCoreApplication::instance()->thread())
                return false;
        return true;
    }
    QStringList lines;
    QList<QThread *> threads;
};

// Settings in a private folder, the fake resolver, a message recorder and a
// recorded client message box for each test.
class ClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The whole record is copied so TearDown can undo every field a test changes, not only the
        // ones set here.
        savedSysVar = SysVar;
        SysVar.SysPath = dir.path() + u'/';
        SysVar.LastServerIP.clear();
        resolver.answers.insert(QStringLiteral("127.0.0.1"), {QStringLiteral("127.0.0.1")});
        previousResolver = HostResolver::install(&resolver);
        // Each box is kept with its text and kind and an empty third field, and the handler
        // answers false to every box.
        previousBox = SetClientMessageBox([this](const QString &Text, int Kind) {
            boxes.append({Text, Kind, QString()});
            return false;
        });
    }
    void TearDown() override
    {
        SetClientMessageBox(previousBox);
        HostResolver::install(previousResolver);
        SysVar = savedSysVar;
    }

    QTemporaryDir dir;
    TSysVar savedSysVar;
    FakeResolver resolver;
    HostResolver *previousResolver = nullptr;
    TClientMessageBox previousBox;
    qvtest::MessageRecorder messages;
    QList<qvtest::MessageRecorder::Message> boxes;
};

inline QByteArray u8(const char *Text)
{
    return QByteArray(Text);
}

} // namespace clientkit
