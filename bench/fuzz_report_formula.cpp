// libFuzzer target for the report formula parser, its SQL translation, the
// formula values and the template parser. Not part of the normal build:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC \
//     -I src $(pkg-config --cflags Qt6Core) bench/fuzz_report_formula.cpp \
//     src/platform/report/Formula.cpp src/platform/report/Template.cpp \
//     $(pkg-config --libs Qt6Core) -o /tmp/fuzz_report_formula
//   mkdir -p /tmp/fuzz_corpus && /tmp/fuzz_report_formula -max_total_time=300 /tmp/fuzz_corpus
//
// Every input must end in a result or a ReportError; anything else (a crash,
// a sanitizer report, another exception) is a fault.
#include "platform/report/Formula.h"
#include "platform/report/Template.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        rpt::NodePtr n = rpt::ParseFormula(text);
        rpt::SqlResolver r;
        r.field = [](const QString& t, const QString& f) {
            if (!rpt::IsIdentifier(t) || !rpt::IsIdentifier(f))
                __builtin_trap();   // only identifiers may reach SQL text
            return rpt::QuoteIdent(t) + QLatin1Char('.') + rpt::QuoteIdent(f);
        };
        r.formula = [](const QString&) { return QVariant(1); };
        QVariantList params;
        const QString sql = rpt::ToSql(n, r, params);
        if (sql.count(QLatin1Char('?')) != params.size())
            __builtin_trap();       // every literal is a bound parameter
        if (sql.contains(QLatin1Char('\'')) && !sql.contains(QStringLiteral("coalesce")))
            __builtin_trap();       // no quoted text from the formula in the SQL
    } catch (const rpt::ReportError&) {
    }
    try {
        rpt::ParseTemplate(text, QStringLiteral("fuzz.rpt"));
    } catch (const rpt::ReportError&) {
    }
    return 0;
}
