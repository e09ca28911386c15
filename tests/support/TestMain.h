// QV_TEST_MAIN(TestClass): QTEST_MAIN for a long test program that ctest runs
// in shares. With QV_TEST_SHARD="k/n" in the environment and no arguments on
// the command line, the program runs the k-th of n shares of its test
// functions (every n-th in declaration order, starting at the k-th), so the
// shares run side by side; with arguments (test functions, options, a worker's
// entry) it runs as QTEST_MAIN would. A function that takes long is given a
// share of its own by naming it in the test class's
// Q_CLASSINFO("QvOwnShare", "functionA functionB"): each such function runs
// alone in one of the last shares, and the others go round the shares before
// them, so the program needs one share more for each.
#pragma once

#include <QStringList>
#include <QTest>

namespace testshard {

// The arguments for QTest::qExec: the command line, plus the functions of
// this share when a share is asked for. Empty when the share has no function.
QStringList Arguments(const QObject* test, int argc, char** argv);

}  // namespace testshard

#define QV_TEST_MAIN(TestObject)                                                  \
    int main(int argc, char* argv[])                                              \
    {                                                                             \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();        \
        QTEST_MAIN_SETUP()                                                        \
        TestObject tc;                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                \
        const QStringList arguments = testshard::Arguments(&tc, argc, argv);      \
        return arguments.isEmpty() ? 0 : QTest::qExec(&tc, arguments);            \
    }
