#pragma once

#include <QString>

#include <stdexcept>

// Raised by a member of the Excel stand-in that fails (a file that cannot be
// read or written, a range in bad letters, a sheet that does not exist); its
// text says what failed. Callers treat it as the failure of their own
// operation.
class EExcelError : public std::runtime_error
{
public:
    explicit EExcelError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }

private:
    QString m_message;
};
