/*
 * Keeps the character type the environment already names (LC_ALL, then LC_CTYPE, then LANG, else
 * C.UTF-8), and sets LANG, the format and message categories and LANGUAGE to Simplified Chinese.
 */
#include "ChineseLocaleSetup.h"

#include <QByteArray>
#include <QtGlobal>

void SetChineseSystemLocaleOnce()
{
    QByteArray ctype = qgetenv("LC_ALL");
    if (ctype.isEmpty())
        ctype = qgetenv("LC_CTYPE");
    if (ctype.isEmpty())
        ctype = qgetenv("LANG");
    if (ctype.isEmpty())
        ctype = QByteArrayLiteral("C.UTF-8");
    qunsetenv("LC_ALL");
    qputenv("LC_CTYPE", ctype);
    for (const char *category : {"LANG", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_MEASUREMENT"})
        qputenv(category, QByteArrayLiteral("zh_CN.UTF-8"));
    qputenv("LANGUAGE", QByteArrayLiteral("zh_CN"));
}
