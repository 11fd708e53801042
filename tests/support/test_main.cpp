#include <gtest/gtest.h>

#include "PasswordHash.h"

#include <QApplication>

// Every test executable gets a QApplication, so widget tests can run next to
// the data tests; without a display the offscreen platform is used.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A private server that a test starts lets its account use the test
    // schemas (TestDb's t_... names), as the run's own server does.
    if (qEnvironmentVariableIsEmpty("QV_DB_SCHEMAS"))
        qputenv("QV_DB_SCHEMAS", "t_%");
    // The suite makes thousands of operator hashes: fewer iterations than the
    // program's own (the program itself always uses the standard count).
    PasswordHash::SetIterationsForTests(1000);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
