#pragma once

#include "CheckedSaveFile.h"
#include "TCompressClass.h"

#include <QByteArray>
#include <QString>

// Writes an exchange file's XML line by line in GBK, each line ended by CR LF,
// through the checked save (a failed write leaves no file behind), or into a
// TPackedFileWriter, which deflates it for the pack as it comes. Lines are
// gathered into blocks before they are written, so a package of a whole
// database never sits in memory. Values must be escaped already
// (XmlAttributeText, AppendXmlAttributeGbk), so every character is one GBK
// holds.
class TPackageXmlWriter
{
public:
    explicit TPackageXmlWriter(const QString &FileName) : m_file(FileName) {}
    TPackageXmlWriter(TPackedFileWriter &Packed, const QString &FileName)
        : m_file(FileName), m_packed(&Packed), m_packedName(FileName)
    {
    }

    bool Open();
    // Appends Line and CR LF (an empty Line writes a blank line).
    bool WriteLine(const QString &Line);
    // The same for a line already in GBK.
    bool WriteGbkLine(const QByteArray &Line);
    // Writes what is gathered and puts the file in place (into the packed
    // writer: its Finish tells whether it was written).
    bool Commit();
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    bool flush();

    CheckedSaveFile m_file;
    TPackedFileWriter *m_packed = nullptr;
    QString m_packedName;
    TPackedFileWriter::File *m_packedFile = nullptr;
    QByteArray m_pending;
    QString m_error;
};
