#pragma once

#include "CheckedSaveFile.h"

#include <QString>

// Writes an exchange file's XML line by line in GBK, each line ended by CR LF,
// through the checked save (a failed write leaves no file behind). Lines are
// gathered into blocks before they are encoded and written, so a package of a
// whole database never sits in memory. Values must be escaped already
// (XmlAttributeText), so every character is one GBK holds.
class TPackageXmlWriter
{
public:
    explicit TPackageXmlWriter(const QString &FileName) : m_file(FileName) {}

    bool Open();
    // Appends Line and CR LF (an empty Line writes a blank line).
    bool WriteLine(const QString &Line);
    // Writes what is gathered and puts the file in place.
    bool Commit();
    QString errorString() const { return m_error.isEmpty() ? m_file.errorString() : m_error; }

private:
    bool flush();

    CheckedSaveFile m_file;
    QString m_pending;
    QString m_error;
};
