// libFuzzer target for the connection text of the settings (ConnectionString):
// its parser, writer, the host replacement of the SQL Server start-up and the
// masked form for logs. Besides the sanitizers' findings a run fails when a
// refusal gives no reason, when a parsed text written again parses to other
// values, when the host replacement and the parser disagree, or when the
// masked form still holds a password.

#include "FuzzCheck.h"
#include "TConnectionText.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace {

void fail(const char *why) { failRun("connection text", why); }

bool same(const TConnectionText &a, const TConnectionText &b)
{
    return a.Driver == b.Driver && a.Host == b.Host && a.Port == b.Port && a.Database == b.Database && a.User == b.User
           && a.Password == b.Password && a.Options == b.Options && a.OdbcDriver == b.OdbcDriver;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TConnectionText parsed;
    QString error;
    const bool ok = TConnectionText::Parse(text, &parsed, &error);
    QString replaced;
    QString replaceError;
    const QString host = QStringLiteral("10.1.2.3");
    const bool replacedOk = TConnectionText::ReplaceHost(text, host, &replaced, &replaceError);
    const QString masked = TConnectionText::Masked(text);
    if (!ok) {
        if (error.isEmpty())
            fail("refused without a reason");
        if (replacedOk)
            fail("the host is replaced in a text the parser refuses");
        if (replaceError.isEmpty())
            fail("the host replacement refused without a reason");
        return 0;
    }
    if (!replacedOk)
        fail("the host replacement refuses a text the parser takes");

    TConnectionText again;
    if (!TConnectionText::Parse(parsed.ToText(), &again, &error))
        fail("a written text does not parse");
    if (!same(parsed, again))
        fail("a written text parses to other values");

    TConnectionText moved;
    if (!TConnectionText::Parse(replaced, &moved, &error))
        fail("the text with its host replaced does not parse");
    TConnectionText expected = parsed;
    expected.Host = host;
    if (!same(moved, expected))
        fail("the host replacement changes more than the host");

    TConnectionText shown;
    if (!TConnectionText::Parse(masked, &shown, &error))
        fail("the masked text does not parse");
    if (!parsed.Password.isEmpty() && shown.Password != QLatin1String("***"))
        fail("the masked text keeps the password");
    parsed.OdbcConnectionString();
    return 0;
}
