/*
 * Gives the next table, field and page IDs from the IDs already stored. Each function scans its
 * list, keeps the highest number of its own form, adds one and zero-pads the result. When no ID
 * can be given, Error holds the reason and an empty text comes back. NextTableID falls back to the
 * type's first ID and refuses a result that is already taken.
 */
#include "TMetadataNumbering.h"

#include "TrimText.h"

#include <QRegularExpression>

QString TMetadataNumbering::FirstTableID(const QString &TableType)
{
    const QString t = TrimText(TableType);
    // Only the trimmed texts "1" to "4" are known; any other type gives an empty text, which
    // NextTableID reports as an error.
    if (t == u'1')
        return QStringLiteral("a01");
    if (t == u'2')
        return QStringLiteral("c01");
    if (t == u'3')
        return QStringLiteral("org_unit");
    if (t == u'4')
        return QStringLiteral("xspictures");
    return QString();
}

namespace {

const QRegularExpression &numberedTableID()
{
    // "org_unit" and "xspictures" do not match, so a type 3 list holding only "org_unit" gives
    // "org_unit" again, and the AllIDs check then refuses it.
    static const QRegularExpression numbered(QStringLiteral("^([A-Za-z])([0-9]{2,9})$"));
    return numbered;
}

} // namespace

bool TMetadataNumbering::IsDesignerTableID(const QString &ID)
{
    return numberedTableID().match(ID).hasMatch();
}

QString TMetadataNumbering::NextTableID(const QString &TableType, const QStringList &TypeIDs,
                                        const QStringList &AllIDs, QString &Error)
{
    Error.clear();
    const QRegularExpression &numbered = numberedTableID();
    QChar letter;
    // -1 means no numbered ID was seen; "c00" counts as 0 and leads to "c01".
    qint64 highest = -1;
    for (const QString &raw : TypeIDs) {
        const QRegularExpressionMatch m = numbered.match(TrimText(raw));
        if (!m.hasMatch())
            continue;
        const qint64 n = m.captured(2).toLongLong();
        if (n > highest) {
            highest = n;
            // The letter comes from the ID with the highest number, and on a tie the first one
            // keeps it: "c09" and "C10" give "C11".
            letter = m.captured(1).at(0);
        }
    }
    QString id;
    // The padding is only a minimum: "c99" is followed by "c100".
    if (highest >= 0)
        id = letter + QString::number(highest + 1).rightJustified(2, u'0');
    else
        id = FirstTableID(TableType);
    if (id.isEmpty()) {
        Error = QStringLiteral("不能识别的表类型: ") + TrimText(TableType);
        return QString();
    }
    for (const QString &taken : AllIDs) {
        // The comparison ignores case, so "A05" blocks "a05".
        if (TrimText(taken).compare(id, Qt::CaseInsensitive) == 0) {
            Error = QStringLiteral("表标识 %1 已经存在，不能再增加此类型的表").arg(id);
            return QString();
        }
    }
    return id;
}

QString TMetadataNumbering::NextFieldID(const QString &TableID, const QStringList &FieldIDs, QString &Error)
{
    Error.clear();
    const QString table = TrimText(TableID);
    int highest = 0;
    for (const QString &raw : FieldIDs) {
        const QString f = TrimText(raw);
        // Only IDs exactly two characters longer than the table ID and starting with it count;
        // "c0105dateSign" fails on length.
        if (f.size() != table.size() + 2 || !f.startsWith(table, Qt::CaseInsensitive))
            continue;
        const QChar d1 = f.at(table.size());
        const QChar d2 = f.at(table.size() + 1);
        if (d1 < u'0' || d1 > u'9' || d2 < u'0' || d2 > u'9')
            continue;
        highest = qMax(highest, (d1.unicode() - u'0') * 10 + (d2.unicode() - u'0'));
    }
    // Gaps are never reused: a list holding only "c0103" gives "c0104", and a list holding "c0199"
    // is full.
    if (highest >= 99) {
        Error = QStringLiteral("表 %1 已有 99 个指标项，不能再增加").arg(table);
        return QString();
    }
    return table + QString::number(highest + 1).rightJustified(2, u'0');
}

QString TMetadataNumbering::NextPageCode(const QStringList &PageCodes, QString &Error)
{
    Error.clear();
    // Codes longer than ten digits do not match, so they never raise the highest.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    qint64 highest = 0;
    for (const QString &raw : PageCodes) {
        const QString c = TrimText(raw);
        if (digits.match(c).hasMatch())
            highest = qMax(highest, c.toLongLong());
    }
    if (highest >= 9999999999LL) {
        Error = QStringLiteral("页面编码已用尽，不能再增加页面");
        return QString();
    }
    // An empty list gives "0000000001".
    return QString::number(highest + 1).rightJustified(10, u'0');
}
