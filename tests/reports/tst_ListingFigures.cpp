// Every layout that prints quantities with their products' decimals (the
// registers, the stock, production and link listings, the documents) prints
// the figures the entry windows accept whole: each layout is filled from
// what it reads, one row per table and figure, and printed to text.
#include "platform/db/Database.h"
#include "platform/ui/Figures.h"
#include "platform/report/Formula.h"
#include "platform/report/ReportControl.h"
#include "platform/report/Template.h"
#include "support/ReportCapture.h"
#include "support/TestMain.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <functional>

using namespace rpt;

namespace {

// What a layout reads of each table it names, by the part each field plays.
struct Reads {
    QHash<QString, QSet<QString>> fields;   // source table -> fields (lower case)
    QSet<QString> quantities;               // "table.field" of a quantity column's figure
    QSet<QString> decimals;                 // "table.field" naming a product's decimals
    QSet<QString> dates;                    // "table.field" printed as a date
    QSet<QString> texts;                    // "table.field" that a text function or "&" takes
};

// The fields of a tree that it takes as texts: the first argument of a text
// function, both sides of "&".
void textFields(const NodePtr& node, bool text, QList<QPair<QString, QString>>& out)
{
    if (!node)
        return;
    if (node->kind == Node::Field) {
        if (text)
            out.append({node->table, node->name});
        return;
    }
    static const QStringList textFunctions = {QStringLiteral("trim"), QStringLiteral("upper"), QStringLiteral("lower"),
                                              QStringLiteral("length"), QStringLiteral("left"), QStringLiteral("mid")};
    for (int i = 0; i < node->args.size(); ++i) {
        const bool argText = (node->kind == Node::Func && i == 0 && textFunctions.contains(node->name.toLower())) ||
                             (node->kind == Node::Binary && node->op == QLatin1String("&"));
        textFields(node->args.at(i), argText, out);
    }
}

QString key(const QString& table, const QString& field) { return (table + QLatin1Char('.') + field).toLower(); }

void collect(const ReportDef& def, Reads& r)
{
    QHash<QString, QString> sourceOf;   // alias (lower case) -> source table
    for (const TableDef& t : def.tables)
        sourceOf.insert(t.name.toLower(), t.source);
    auto add = [&](const NodePtr& node, QSet<QString>* role) {
        if (!node)
            return;
        QList<QPair<QString, QString>> texts;
        textFields(node, false, texts);
        for (const auto& [table, field] : std::as_const(texts))
            if (const QString source = sourceOf.value(table.toLower()); !source.isEmpty())
                r.texts.insert(key(source, field));
        QList<QPair<QString, QString>> fields;
        CollectFields(node, fields);
        for (const auto& [table, field] : std::as_const(fields)) {
            const QString source = sourceOf.value(table.toLower());
            if (source.isEmpty())
                continue;   // a field of the main report in a subreport's link
            r.fields[source].insert(field.toLower());
            if (role)
                role->insert(key(source, field));
        }
    };
    auto addText = [&](const TextTemplate& t) {
        for (const TextPiece& p : t)
            if (p.kind == TextPiece::Field) {
                const QString source = sourceOf.value(p.table.toLower());
                if (source.isEmpty())
                    continue;
                r.fields[source].insert(p.field.toLower());
                if (!p.format.isEmpty())
                    r.dates.insert(key(source, p.field));
                add(p.rowDec, &r.decimals);
            }
    };
    for (const TableDef& t : def.tables) {
        r.fields[t.source];
        add(t.join, nullptr);
        if (!t.firstKey.isEmpty())
            r.fields[t.source].insert(t.firstKey.toLower());
    }
    add(def.link, nullptr);
    add(def.select, nullptr);
    for (const SortDef& s : def.sorts)
        add(s.expr, nullptr);
    for (const GroupDef& g : def.groups) {
        add(g.expr, nullptr);
        addText(g.header);
        addText(g.footer);
        for (const TextLine& l : g.footerBlock)
            for (const TextPart& p : l.parts)
                addText(p.text);
    }
    for (const ColumnDef& c : def.columns) {
        const bool quantity = c.rowDec || c.held;
        add(c.expr, quantity ? &r.quantities : c.dateFormat.isEmpty() ? nullptr : &r.dates);
        add(c.rowDec, &r.decimals);
    }
    for (const auto* lines : {&def.titleLines, &def.headerLines, &def.footerLines, &def.summaryLines})
        for (const TextLine& l : *lines)
            for (const TextPart& p : l.parts)
                addText(p.text);
    for (const ReportDef& sub : def.subreports)
        collect(sub, r);
}

// A product's figure: the quantity and the decimals its product keeps.
struct Figure {
    double qty;
    int decimals;
};

// One data file holding every table the layout reads, row k (from 1) of
// each standing for figure k: each quantity the figure, the product's
// decimals its count, dates a day of the year and every other field k (the
// keys that join the tables, a rate of 1.00 for the first figure, a name).
QString fill(const ScratchFolder& dir, const Reads& r, const QList<Figure>& figures)
{
    static int files = 0;
    const QString path = dir.filePath(QStringLiteral("listing%1.db").arg(++files));
    auto cn = db::Connection::open(path, db::Connection::Mode::CreateIfMissing);
    for (auto it = r.fields.cbegin(); it != r.fields.cend(); ++it) {
        QStringList fields(it.value().cbegin(), it.value().cend());
        fields.sort();
        if (fields.isEmpty())
            fields << QStringLiteral("unused");
        QStringList columns, marks;
        for (const QString& f : std::as_const(fields)) {
            const QString k = key(it.key(), f);
            const bool text = r.decimals.contains(k) || r.dates.contains(k) || r.texts.contains(k) || f.contains(QLatin1String("date"));
            columns << QuoteIdent(f) + (r.quantities.contains(k) ? QStringLiteral(" double precision")
                                        : text                   ? QStringLiteral(" varchar(20)")
                                                                 : QStringLiteral(" bigint"));
            marks << QStringLiteral("?");
        }
        cn->exec(QStringLiteral("create table %1 (%2)").arg(QuoteIdent(it.key()), columns.join(QStringLiteral(", "))));
        for (int i = 0; i < figures.size(); ++i) {
            QVariantList values;
            for (const QString& f : std::as_const(fields)) {
                const QString k = key(it.key(), f);
                if (r.quantities.contains(k))
                    values << figures.at(i).qty;
                else if (r.decimals.contains(k))
                    values << QStringLiteral("01%100000").arg(figures.at(i).decimals);
                else if (r.dates.contains(k) || f.contains(QLatin1String("date")))
                    values << QStringLiteral("2026-04-0%1").arg(i + 1);
                else if (r.texts.contains(k))
                    values << QString::number(i + 1);
                else
                    values << qint64(i + 1);
            }
            cn->exec(QStringLiteral("insert into %1 values (%2)").arg(QuoteIdent(it.key()), marks.join(QStringLiteral(", "))),
                     values);
        }
    }
    return path;
}

// The layout printed to text over the file, every table of it and of its
// subreports read from the file.
QString print(const QString& templatePath, const ReportDef& def, const QString& file)
{
    ReportControl cr;
    cr.setReportFileName(templatePath);
    for (int i = 0; i < def.tables.size(); ++i)
        cr.setDataFiles(i, file);
    for (const ReportDef& sub : def.subreports) {
        cr.setSubreportToChange(sub.name);
        for (int i = 0; i < sub.tables.size(); ++i)
            cr.setDataFiles(i, file);
    }
    cr.setSubreportToChange(QString());
    return cr.RenderText();
}

// The layouts whose columns print quantities with their products' decimals.
QStringList quantityLayouts()
{
    QStringList out;
    const QDir dir(SourceTemplateDir());
    for (const QString& name : dir.entryList({QStringLiteral("*.rpt")}, QDir::Files, QDir::Name)) {
        const ReportDef def = LoadTemplate(dir.filePath(name));
        bool quantities = false;
        std::function<void(const ReportDef&)> look = [&](const ReportDef& d) {
            for (const ColumnDef& c : d.columns)
                quantities = quantities || c.rowDec || c.held;
            for (const ReportDef& s : d.subreports)
                look(s);
        };
        look(def);
        if (quantities)
            out << name;
    }
    return out;
}

// Every quantity layout printed over the figures, one row each: what is
// wrong with each print (a cell marked too narrow, a figure not printed,
// an error), the print itself after it.
QStringList printEach(const QList<Figure>& figures, const QStringList& texts)
{
    QStringList faults;
    ScratchFolder dir;
    for (const QString& name : quantityLayouts()) {
        const QString path = QDir(SourceTemplateDir()).filePath(name);
        try {
            const ReportDef def = LoadTemplate(path);
            Reads r;
            collect(def, r);
            const QString printed = print(path, def, fill(dir, r, figures));
            QStringList wrong;
            if (printed.contains(QStringLiteral("**")))
                wrong << QStringLiteral("a cell marked too narrow");
            // A layout without the products' decimals prints as many as a figure holds, two at least.
            const bool products = !r.decimals.isEmpty();
            for (int i = 0; i < figures.size(); ++i) {
                const QString t = products ? texts.at(i) : QString::number(figures.at(i).qty, 'f', std::max(2, ui::HeldDecimals(figures.at(i).qty)));
                if (timesPrinted(printed, t) < 1)
                    wrong << t + QStringLiteral(" not printed");
            }
            if (!wrong.isEmpty()) {
                faults << name + QStringLiteral(": ") + wrong.join(QStringLiteral(", "));
                qInfo().noquote() << faults.last() << '\n' << printed;
            }
        } catch (const ReportError& e) {
            faults << name + QStringLiteral(": ") + e.description();
        } catch (const db::DbError& e) {
            faults << name + QStringLiteral(": ") + e.description();
        }
    }
    return faults;
}

}  // namespace

class TestListingFigures : public QObject {
    Q_OBJECT
private slots:
    // The registers, listings and documents that print quantities with
    // their products' decimals are all looked at (a layout added later is
    // too): at least the 25 registers, the stock, production and link
    // listings.
    void everyQuantityLayoutIsLookedAt()
    {
        const QStringList layouts = quantityLayouts();
        for (const char* name : {"rptGRNReport.rpt", "RptIsuRecProdBom.rpt", "RptStkPos.rpt", "RptStkLdgr.rpt", "rptStkMnt.rpt",
                                 "rptStkMntDtPrd.rpt", "RptStkVal.rpt", "RptPrdn.rpt", "RptCons.rpt", "RptPrdVar.rpt",
                                 "RptMR1.rpt", "RptPend_NonPend.rpt", "RptPrdMst.rpt", "RptOpStk.rpt"})
            QVERIFY2(layouts.contains(QLatin1String(name)), name);
        QVERIFY(layouts.size() >= 50);
    }

    // The largest quantity a window accepts of a product keeping two, three
    // and nine decimals prints whole in every such layout, in its lines and
    // its totals: no cell is marked too narrow.
    void largestQuantitiesPrintWhole_data()
    {
        QTest::addColumn<double>("qty");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << 9999999999.99 << 2 << "9999999999.99";
        QTest::newRow("three decimals") << 999999999.999 << 3 << "999999999.999";
        QTest::newRow("nine decimals") << 999.999999999 << 9 << "999.999999999";
    }
    void largestQuantitiesPrintWhole()
    {
        QFETCH(double, qty);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        const QStringList faults = printEach({{qty, decimals}}, {text});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Figures of one, three and nine decimals side by side (1,000.00, 0.500
    // and 1.123456789) print as they are in every such layout, and no total
    // of them is marked: it has room for what it sums.
    void mixedDecimalsPrintWholeWithTheirTotals()
    {
        const QStringList faults = printEach({{1000, 2}, {0.5, 3}, {1.123456789, 9}},
                                             {QStringLiteral("1000.00"), QStringLiteral("0.500"), QStringLiteral("1.123456789")});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
};

QV_TEST_MAIN(TestListingFigures)
#include "tst_ListingFigures.moc"
