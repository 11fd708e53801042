// The categories that decide formats and messages become Chinese before the
// application object exists, whatever the machine's language; the character
// type keeps the machine's value.
#include "ChineseLocaleSetup.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <string>

namespace {

// Every variable the test saves, clears and restores; a variable left off this list would carry
// the machine's value into every case.
const char *const Variables[] = {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "LC_NUMERIC", "LC_TIME",
                                 "LC_MONETARY", "LC_MESSAGES", "LC_MEASUREMENT"};

// Restores the environment the test found.
struct SavedEnvironment
{
    // Holds only the variables that were set when the test began, so an absent key means "was
    // unset".
    std::map<std::string, QByteArray> values;
    SavedEnvironment()
    {
        for (const char *v : Variables)
            if (qEnvironmentVariableIsSet(v))
                values[v] = qgetenv(v);
    }
    // A variable missing from the map is unset rather than set to an empty value, so an unset
    // variable and an empty one stay different after the test.
    ~SavedEnvironment()
    {
        for (const char *v : Variables) {
            const auto it = values.find(v);
            if (it == values.end())
                qunsetenv(v);
            else
                qputenv(v, it->second);
        }
    }
};

// Clears every listed variable before setting the given ones, so each case sees exactly the
// machine it describes and nothing left over from the previous case.
void setOnly(std::initializer_list<std::pair<const char *, const char *>> Values)
{
    for (const char *v : Variables)
        qunsetenv(v);
    for (const auto &[name, value] : Values)
        qputenv(name, value);
}

} // namespace

TEST(ChineseLocaleSetup, FormatsAndMessagesBecomeChineseWhateverTheMachineSays)
{
    // Declared before the loop so the real environment comes back only after all cases have
    // changed it.
    SavedEnvironment saved;
    struct Case
    {
        const char *what;
        std::initializer_list<std::pair<const char *, const char *>> machine;
        const char *ctype;
    };
    // The third column is the LC_CTYPE expected afterwards: with LC_ALL=en_US.UTF-8 and
    // LANG=de_DE.UTF-8, LC_ALL decides the character type and is then unset; with nothing set,
    // C.UTF-8 is expected.
    const Case cases[] = {
        {"LC_ALL overrides everything", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "en_US.UTF-8"},
        {"categories of their own", {{"LANG", "fr_FR.UTF-8"}, {"LC_TIME", "en_GB.UTF-8"}, {"LC_CTYPE", "pt_BR.UTF-8"}},
         "pt_BR.UTF-8"},
        {"LANG only", {{"LANG", "en_US.UTF-8"}}, "en_US.UTF-8"},
        {"nothing set", {}, "C.UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setOnly(c.machine);
        // Called afresh for each case, and the results are expected to follow that case's
        // environment.
        SetChineseSystemLocaleOnce();
        SetChineseSystemLocaleOnce(); // a second call changes nothing
        EXPECT_FALSE(qEnvironmentVariableIsSet("LC_ALL"));
        EXPECT_EQ(qgetenv("LC_CTYPE"), QByteArray(c.ctype));
        for (const char *v : {"LANG", "LC_NUMERIC", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_MEASUREMENT"})
            EXPECT_EQ(qgetenv(v), QByteArrayLiteral("zh_CN.UTF-8")) << v;
        EXPECT_EQ(qgetenv("LANGUAGE"), QByteArrayLiteral("zh_CN"));
    }
}
