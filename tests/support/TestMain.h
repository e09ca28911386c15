// The main() of every test program: QV_TEST_MAIN(TestClass) in place of
// QTEST_MAIN, QV_TEST_GUILESS_MAIN(TestClass) in place of QTEST_GUILESS_MAIN
// (a QCoreApplication, no GUI). A program that writes its own main() (an
// application object of its own, a child process's entry) runs its test
// object as testshard::Guarded<TestClass>. The build (CMakeLists.txt) refuses
// a test program without one of these.
//
// An exception that leaves a test function (a database error of a helper, a
// statement that failed after an earlier failure) fails that function, or
// that row of its data, naming the exception, and the program goes on to
// the next: Qt Test itself would rethrow it and abort the whole program.
//
// A long program that ctest runs in shares: with QV_TEST_SHARD="k/n" in the
// environment (ctest sets it for the programs it runs in shares, and for no
// other) and no arguments on the command line, the program runs the k-th of
// n shares of its test functions (every n-th in declaration order, starting
// at the k-th), so the shares run side by side; with arguments (test
// functions, options, a worker's entry), or without QV_TEST_SHARD, it runs
// as QTEST_MAIN would. A function that takes long is given a share of its
// own by naming it in the test class's Q_CLASSINFO("QvOwnShare", "functionA
// functionB"): each such function runs alone in one of the last shares, and
// the others go round the shares before them, so the program needs one share
// more for each.
#pragma once

#include <QStringList>
#include <QTest>

#include <exception>

namespace testshard {

// The arguments for QTest::qExec: the command line, plus the functions of
// this share when a share is asked for. Empty when the share has no function.
QStringList Arguments(const QObject* test, int argc, char** argv);

// Fails the test function under way with the exception that left it.
void FailWithException(const std::exception* e);

// The test object as Qt Test sees it: its own functions, each call of one
// caught (Qt Test calls a test function through the meta-object's static
// call, which this object's meta-object wraps).
template <class TestObject>
class Guarded : public TestObject {
public:
    const QMetaObject* metaObject() const override
    {
        static const QMetaObject guarded = [] {
            QMetaObject m = TestObject::staticMetaObject;
            m.d.static_metacall = &call;
            return m;
        }();
        return &guarded;
    }

private:
    static void call(QObject* o, QMetaObject::Call c, int id, void** a)
    {
        try {
            TestObject::staticMetaObject.d.static_metacall(o, c, id, a);
        } catch (const std::exception& e) {
            FailWithException(&e);
        } catch (...) {
            FailWithException(nullptr);
        }
    }
};

}  // namespace testshard

// The application object is made by `setup`, as Qt Test's own mains make it.
#define QV_TEST_MAIN_WITH(TestObject, setup)                                      \
    int main(int argc, char* argv[])                                              \
    {                                                                             \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();        \
        setup                                                                     \
        testshard::Guarded<TestObject> tc;                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                \
        const QStringList arguments = testshard::Arguments(&tc, argc, argv);      \
        return arguments.isEmpty() ? 0 : QTest::qExec(&tc, arguments);            \
    }

#define QV_TEST_MAIN(TestObject) QV_TEST_MAIN_WITH(TestObject, QTEST_MAIN_SETUP())
#define QV_TEST_GUILESS_MAIN(TestObject) QV_TEST_MAIN_WITH(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
