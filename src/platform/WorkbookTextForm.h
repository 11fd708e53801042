#pragma once

#include <QByteArray>
#include <QString>

// The text form of a workbook, as it is stored in the database: the prefix
// "QVWB1:" and the base-64 text of the workbook's byte form (WorkbookCodec).
// It plays the part of the spreadsheet's web companion: it holds one
// workbook image and hands it out as text or as bytes. Text or bytes that do
// not decode into a whole workbook are refused and the held image stays.
class WorkbookTextForm
{
public:
    static QString prefix() { return QStringLiteral("QVWB1:"); }

    bool SetText(const QString &text);          // 469
    QByteArray GetBytes() const;                // 253
    bool LoadBytes(const QByteArray &bytes);    // 254
    QString GetText() const;                    // 468

    QString errorString() const { return m_error; }

private:
    QByteArray m_bytes;
    QString m_error;
};
