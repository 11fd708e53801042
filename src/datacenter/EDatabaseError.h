#pragma once

#include <QString>

#include <stdexcept>

// A failed database operation of the data centre: the server's (or our own)
// message, the statement that failed and the driver's native error code. The
// subject methods of the data centre catch it and report it their own way.
class EDatabaseError : public std::runtime_error
{
public:
    explicit EDatabaseError(const QString &message, const QString &statement = QString(),
                            const QString &nativeCode = QString())
        : std::runtime_error(message.toStdString()), Message(message), Statement(statement), NativeCode(nativeCode)
    {
    }

    QString Message;
    QString Statement;
    QString NativeCode;
};

// A write refused because the row it changes, or the row it is written
// under, is gone: another clerk deleted it since the window read it. Nothing
// of the write stays; Message says what is gone, for the clerk.
class ERowGone : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// A value refused by its column before anything was written (more places, a
// larger number or a longer text than the column holds); Message names the
// field and the value, for the clerk.
class EValueRefused : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
