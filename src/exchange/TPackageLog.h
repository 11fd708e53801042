#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

// Where a package operation writes its progress lines: the exchange dialogs
// give a text view (TTextEditLog), tests a recorder. Every package operation
// (person files, unit person packages, data packages, structure files) takes
// one of these, and may be given none.
class TPackageLog
{
public:
    virtual ~TPackageLog() = default;
    virtual void AppendLine(const QString &Line) = 0;
};

// Keeps the lines, for work on another thread whose lines reach the real log
// on the log's own thread afterwards.
class TPackageLogLines : public TPackageLog
{
public:
    void AppendLine(const QString &Line) override { Lines << Line; }
    QStringList Lines;
};

// Appends Line to Log when there is one.
inline void AppendLog(TPackageLog *Log, const QString &Line)
{
    if (Log)
        Log->AppendLine(Line);
}

// Text a sender wrote (a table ID, a unit name, a file name, a person ID) as
// a log line carries it: at most SenderTextChars characters, a longer text
// cut with its length said, so that no log line grows with the file.
inline constexpr qsizetype SenderTextChars = 64;
inline QString SenderText(QStringView Text)
{
    if (Text.size() <= SenderTextChars)
        return Text.toString();
    return Text.left(SenderTextChars).toString() + QStringLiteral("…(共%1字)").arg(Text.size());
}

// The rows and elements a receive passes over, counted by reason (a reason
// names its table, cut as SenderText cuts it): one log line per reason with
// its count, however many rows. Past MaxReasons different reasons the rest
// are counted together, so that what is held stays small whatever the file.
class TSkippedRows
{
public:
    static constexpr int MaxReasons = 100;

    void Add(const QString &Reason)
    {
        ++m_total;
        const auto it = m_counts.find(Reason);
        if (it != m_counts.end()) {
            ++*it;
        } else if (m_order.size() < MaxReasons) {
            m_counts.insert(Reason, 1);
            m_order << Reason;
        } else {
            ++m_others;
        }
    }
    qint64 Count() const { return m_total; }
    // One line per reason, in the order first met, then the others.
    QStringList Lines() const
    {
        QStringList out;
        for (const QString &r : m_order)
            out << QStringLiteral("%1, 共%2行").arg(r).arg(m_counts.value(r));
        if (m_others > 0)
            out << QStringLiteral("未接收: 另有%1行, 其原因超过%2种, 未一一列出").arg(m_others).arg(MaxReasons);
        return out;
    }
    // The line that closes a receive that passed over rows (empty when none).
    QString Summary() const
    {
        return m_total > 0 ? QStringLiteral("注意: 文件中有%1行未接收, 原因见上").arg(m_total) : QString();
    }

private:
    QHash<QString, qint64> m_counts;
    QStringList m_order;
    qint64 m_others = 0;
    qint64 m_total = 0;
};
