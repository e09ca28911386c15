/*
 * Works out what a test program is to run and turns a stray exception into a test failure.
 * Arguments passes the command line through unless a share is asked for; then it reads the
 * object's test functions from its meta-object, sets apart those named in the class info and picks
 * the names for this share. A bad request becomes an option that qExec refuses, so it shows as a
 * failure and not as an empty run. FailWithException is called from the catch blocks of Guarded
 * while the test function is still current.
 */
#include "support/TestMain.h"

#include <QMetaMethod>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>

namespace testshard {

namespace {

// The test functions of the object as QtTest finds them: private slots
// without parameters, less the data functions and the set-up and clean-up.
QStringList TestFunctions(const QObject* test)
{
    static const QStringList kNotTests = {QStringLiteral("initTestCase"), QStringLiteral("initTestCase_data"),
                                          QStringLiteral("cleanupTestCase"), QStringLiteral("init"),
                                          QStringLiteral("cleanup")};
    QStringList out;
    const QMetaObject* mo = test->metaObject();
    // Starting at methodOffset leaves out slots inherited from base classes; the order is that of
    // declaration, which the shares rely on.
    for (int i = mo->methodOffset(); i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        const QString name = QString::fromLatin1(m.name());
        if (m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Private && m.parameterCount() == 0
            && !name.endsWith(QLatin1String("_data")) && !kNotTests.contains(name))
            out << name;
    }
    return out;
}

// The functions that the class names to run alone (Q_CLASSINFO "QvOwnShare").
QStringList OwnShareFunctions(const QObject* test)
{
    const QMetaObject* mo = test->metaObject();
    const int i = mo->indexOfClassInfo("QvOwnShare");
    if (i < 0)
        return {};
    return QString::fromLatin1(mo->classInfo(i).value()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

// Example: ten functions, two of them named to run alone, and n = 5 leave 3 shared shares. Share 1
// takes indexes 0, 3 and 6 of the other eight, share 3 takes 2 and 5, and share 4 runs alone.at(4
// - 3 - 1), the first one named.
QStringList Arguments(const QObject* test, int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString shard = qEnvironmentVariable("QV_TEST_SHARD");
    if (shard.isEmpty() || argc > 1)
        return args;
    static const QRegularExpression form(QStringLiteral("^(\\d+)/(\\d+)$"));
    const auto m = form.match(shard);
    // Without a match, or with a number too large for int, toInt gives 0, which the range check
    // below refuses.
    const int k = m.captured(1).toInt(), n = m.captured(2).toInt();
    if (!m.hasMatch() || n < 1 || k < 1 || k > n) {
        fprintf(stderr, "QV_TEST_SHARD must read k/n with 1 <= k <= n, not \"%s\"\n", qPrintable(shard));
        return {args.first(), QStringLiteral("-no-such-share")};   // qExec refuses it and fails
    }
    QStringList functions = TestFunctions(test);
    const QStringList alone = OwnShareFunctions(test);
    for (const QString& f : alone) {
        if (!functions.contains(f)) {
            fprintf(stderr, "QvOwnShare names %s, which is no test function\n", qPrintable(f));
            return {args.first(), QStringLiteral("-no-such-share")};
        }
        // A name listed twice is refused too, since its first turn has removed it from the list.
        functions.removeAll(f);
    }
    // The last shares run one function each; the others go round the rest.
    const int shared = n - int(alone.size());
    if (shared < 1) {
        fprintf(stderr, "%d shares leave none beside the %d functions that run alone\n", n, int(alone.size()));
        return {args.first(), QStringLiteral("-no-such-share")};
    }
    QStringList mine;
    if (k > shared)
        mine << alone.at(k - shared - 1);
    else
        for (int i = k - 1; i < functions.size(); i += shared)
            mine << functions.at(i);
    // With more shares than functions some get nothing. Passing on the bare program name would
    // make qExec run all the functions, so the list is left empty and main() returns 0.
    if (mine.isEmpty()) {
        printf("share %d of %d has no test function\n", k, n);
        return {};
    }
    return QStringList{args.first()} + mine;
}

void FailWithException(const std::exception* e)
{
    QByteArray what = "an exception of no known type";
    if (e) {
        int status = 0;
        // typeid on the dereferenced exception gives its dynamic type. The demangled name is
        // allocated with malloc and is ours to free; when demangling fails the raw name is used.
        char* type = abi::__cxa_demangle(typeid(*e).name(), nullptr, nullptr, &status);
        what = QByteArray(status == 0 && type ? type : typeid(*e).name()) + ": " + e->what();
        std::free(type);
    }
    QTest::qFail(QByteArray("an exception left the test function: ") + what, __FILE__, __LINE__);
}

}  // namespace testshard
