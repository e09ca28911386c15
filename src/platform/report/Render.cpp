#include "platform/report/Render.h"

#include "platform/ui/Figures.h"
#include "platform/db/FigureSum.h"
#include "platform/db/FastRows.h"
#include "platform/db/Server.h"
#include "platform/fs/MachineLoad.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace rpt {

// ------------------------------------------------------------ page set-up

QPageSize::PageSizeId PaperFromCode(int code, const QString& templatePaper)
{
    switch (code) {
    case 1: return QPageSize::Letter;
    case 5: return QPageSize::Legal;
    case 8: return QPageSize::A3;
    case 9: return QPageSize::A4;
    case 11: return QPageSize::A5;
    default: break;
    }
    const QString t = templatePaper.toLower();
    if (t == QLatin1String("a3"))
        return QPageSize::A3;
    if (t == QLatin1String("a5"))
        return QPageSize::A5;
    if (t == QLatin1String("letter"))
        return QPageSize::Letter;
    if (t == QLatin1String("legal"))
        return QPageSize::Legal;
    return QPageSize::A4;
}

QSizeF PageGeometry::pageMm() const
{
    const QSizeF s = QPageSize(paper).size(QPageSize::Millimeter);
    return landscape ? s.transposed() : s;
}

void PageGeometry::fitToPaper()
{
    const QSizeF s = pageMm();
    const double h = s.height() - margins.top() - margins.bottom();
    const double w = s.width() - margins.left() - margins.right();
    // A small allowance, so that a page that holds a whole line holds it.
    unitsPerPage = std::max(16, int((h + 0.01) / kLineMm));
    charsAcross = std::max(20, int((w + 0.01) / kCharMm));
}

QPageLayout PageGeometry::pageLayout() const
{
    return QPageLayout(QPageSize(paper), landscape ? QPageLayout::Landscape : QPageLayout::Portrait, margins,
                       QPageLayout::Millimeter);
}

// ------------------------------------------------------------ numbers

namespace {

// 10^0 to 10^10, exact in the x87 extended type, and as whole numbers.
constexpr long double kScale[] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L, 1e8L, 1e9L, 1e10L};
constexpr qint64 kPow10[] = {1,         10,         100,         1000,         10000,      100000,
                             1000000,   10000000,   100000000,   1000000000,   10000000000};

// |d| x 10^decimals, r, and the whole number nearest it, worked out in the
// x87 extended type: r is exact for 10^4 or less (53 + 14 bits of
// mantissa), within 2^-64 of it beyond, far inside the margins the readings
// below allow. False where the decimal digits must decide: no extended
// type, a value not finite, or 15 digits or more at these places.
struct Places {
    long double r = 0;
    quint64 nearest = 0;    // r to the nearest whole number, a half to the even one
    long double off = 0;    // r - nearest, -0.5 to 0.5
};
inline bool placesOf(double d, int decimals, Places& p)
{
    if constexpr (std::numeric_limits<long double>::digits < 64)
        return false;
    if (decimals < 0 || decimals > 10 || !std::isfinite(d))
        return false;
    p.r = std::fabs(static_cast<long double>(d)) * kScale[decimals];
    if (!(p.r < 1e15L))
        return false;
    if constexpr (std::numeric_limits<long double>::digits == 64) {
        // Added to 2^63 the value keeps no fraction: its 64-bit mantissa is
        // 2^63 plus r rounded, read without a conversion (a truncating one
        // changes the x87 control word on every call).
        constexpr long double kTwo63 = 9223372036854775808.0L;
        const long double m = p.r + kTwo63;
        quint64 mantissa = 0;
        std::memcpy(&mantissa, &m, sizeof mantissa);
        p.nearest = mantissa & ~(quint64(1) << 63);
        p.off = p.r - (m - kTwo63);
    } else {
        const long double n = std::nearbyint(p.r);
        p.nearest = static_cast<quint64>(n);
        p.off = p.r - n;
    }
    return true;
}

// The digits at those places rounded half away from zero, as the number's
// 15 significant digits give them; false when the fraction lies within a
// few units of the 15th digit below a half (the decimal reading decides).
inline bool roundedDigits(const Places& p, quint64& n)
{
    if (p.off < 0.5L && p.off > 0.5L - p.r * 1e-13L)
        return false;
    n = p.nearest + (p.off >= 0.5L ? 1 : 0);
    return true;
}

// Whether the figure holds no more decimals than the places: within a few
// units of its 17th digit of a whole number of them.
inline bool holdsNoMore(const Places& p)
{
    return std::fabs(p.off) <= p.r * 4e-16L;
}

// The text of `n` units of 10^-decimals, with a minus for a negative value.
QString digitsText(quint64 n, int decimals, bool negative)
{
    char16_t buf[40];
    int at = 40;
    for (int k = 0; k < decimals; ++k) {
        buf[--at] = char16_t(u'0' + n % 10);
        n /= 10;
    }
    if (decimals > 0)
        buf[--at] = u'.';
    do {
        buf[--at] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    if (negative)
        buf[--at] = u'-';
    return QString(reinterpret_cast<const QChar*>(buf + at), 40 - at);
}

QString slowFixedNumber(double d, int decimals)
{
    if (!std::isfinite(d))
        return QString::number(d, 'f', decimals);
    const QString t = ui::RoundedDigits(d, std::max(0, decimals));
    return d < 0 ? QLatin1Char('-') + t : t;
}

}  // namespace

QString FixedNumber(double d, int decimals)
{
    // The number is read on its 15 significant digits, as the entry windows
    // and the screen read it (ui::RoundedDigits): 3 x 0.835 prints 2.51 as
    // it shows, not the 2.50 of its binary form.
    Places p;
    quint64 n = 0;
    if (decimals <= 10 && placesOf(d, decimals, p) && roundedDigits(p, n))
        return digitsText(n, decimals, d < 0);
    return slowFixedNumber(d, decimals);
}

double PrintedFigure(double d, int decimals)
{
    if (!std::isfinite(d) || decimals < 0)
        return d;
    Places p;
    quint64 n = 0;
    if (placesOf(d, decimals, p) && roundedDigits(p, n)) {
        // n and 10^decimals are exact, and the division is rounded once: the
        // double nearest the printed decimal, as reading the text gives.
        const double v = double(n) / double(kPow10[decimals]);
        return d < 0 ? -v : v;
    }
    return FixedNumber(d, decimals).toDouble();
}

int RowFigureDecimals(double d, int decimals)
{
    // A figure a window saved holds no more than its row's count: tried
    // first on the binary value, else read on its digits.
    if (decimals < 0)
        return decimals;
    Places p;
    if (placesOf(d, decimals, p) && holdsNoMore(p))
        return decimals;
    return ui::ShownDecimals(d, decimals);
}

QString PrintedNumber::text() const
{
    return fromDigits ? digitsText(digits, decimals, negative) : decimalText;
}

PrintedNumber PrintNumber(double d, int decimals, bool held)
{
    PrintedNumber out;
    out.decimals = decimals;
    if (decimals < 0)
        return out;
    decimals = std::min(decimals, db::kFigureDecimals);
    out.decimals = decimals;
    Places p;
    bool placed = placesOf(d, decimals, p);
    if (held && !(placed && holdsNoMore(p))) {
        // More decimals than the count: as many as the figure holds.
        out.decimals = std::min(ui::ShownDecimals(d, decimals), db::kFigureDecimals);
        placed = out.decimals == decimals ? placed : placesOf(d, out.decimals, p);
    }
    quint64 n = 0;
    if (placed && roundedDigits(p, n)) {
        out.digits = n;
        out.negative = d < 0;
        out.fromDigits = true;
        const __int128 nanos = __int128(n) * kPow10[db::kFigureDecimals - out.decimals];
        out.nanos = d < 0 ? -nanos : nanos;
        out.exact = true;
        return out;
    }
    out.decimalText = slowFixedNumber(d, out.decimals);
    // The printed digits themselves, in billionths.
    __int128 whole = 0;
    int places = -1, digits = 0;
    for (const QChar ch : std::as_const(out.decimalText)) {
        if (ch == QLatin1Char('.')) {
            places = 0;
        } else if (ch.isDigit() && digits < 38) {
            whole = whole * 10 + (ch.unicode() - u'0');
            ++digits;
            if (places >= 0)
                ++places;
        }
    }
    places = std::max(places, 0);
    // Beyond 10^28 a sum of figures keeps them no more (db::FigureSum).
    if (!std::isfinite(d) || digits == 0 || digits - places > 28)
        return out;
    for (int k = places; k < db::kFigureDecimals; ++k)
        whole *= 10;
    out.nanos = d < 0 ? -whole : whole;
    out.exact = true;
    return out;
}

// A date in a format of day, month and year numbers (d, dd, M, MM, yy,
// yyyy) between separators, written by hand as every date cell of a long
// report passes here; any other format goes to QDate.
QString DateText(int y, int m, int d, const QString& format)
{
    const qsizetype n = format.size();
    char16_t buf[64];
    if (y < 1000 || y > 9999 || n > 32)
        return QDate(y, m, d).toString(format);
    int len = 0;
    auto two = [&](int v) {
        buf[len++] = char16_t(u'0' + v / 10);
        buf[len++] = char16_t(u'0' + v % 10);
    };
    for (qsizetype i = 0; i < n;) {
        const char16_t c = format.at(i).unicode();
        qsizetype run = 1;
        while (i + run < n && format.at(i + run).unicode() == c)
            ++run;
        if (c == u'd' || c == u'M') {
            const int v = c == u'd' ? d : m;
            if (run == 1 && v < 10)
                buf[len++] = char16_t(u'0' + v);
            else if (run <= 2)
                two(v);
            else
                return QDate(y, m, d).toString(format);
        } else if (c == u'y') {
            if (run == 2) {
                two(y % 100);
            } else if (run == 4) {
                two(y / 100);
                two(y % 100);
            } else {
                return QDate(y, m, d).toString(format);
            }
        } else if (c >= 0x7f || c == u'\'' || QChar(c).isLetter()) {
            return QDate(y, m, d).toString(format);
        } else {
            for (qsizetype k = 0; k < run; ++k)
                buf[len++] = c;
        }
        i += run;
    }
    return QString(reinterpret_cast<const QChar*>(buf), len);
}

// ------------------------------------------------------------ preparation

struct PreparedReport::Part {
    const ReportDef* def = nullptr;
    ReportSettings settings;
    QHash<QString, FormulaValue> formulas;   // key: lower-case name
    QList<ColumnDef> columns;                // the visible ones
    std::shared_ptr<const QList<ColumnDef>> shownColumns;   // the same, for laid-out lines
    db::ConnPtr cn;
    QString sql;
    QVariantList params;
    QList<int> columnItem;                   // select item of each visible column
    QList<int> rowDecItem;                   // select item of a column's "rowdec", -1 for none
    QHash<const TextPiece*, int> textRowDecItem;   // select item of a text field's "rowdec"
    // Columns summed per the text of another column ("sum per"): the select
    // item of that column's value and its definition (to format the text),
    // -1 and null for the other columns.
    QList<int> perItem;
    QList<const ColumnDef*> perKey;
    QStringList files;                       // the data file of each table
    QList<int> groupItem;
    QHash<QString, int> fieldItem;           // "table.field" (lower case) -> select item
    int itemCount = 0;
    bool hasSums = false;
    // A subreport placed in a group: the bound values of its link that take
    // the main report's fields, as (parameter index, main report select item).
    QList<QPair<int, int>> linkSlots;
    // The rows' reader, kept for the next run of the part (a subreport
    // placed in a group runs once for each group).
    std::unique_ptr<db::RowReader> rows;

    QVariant formulaParam(const QString& name) const
    {
        const FormulaValue v = formulas.value(name.toLower());
        if (!v.quoted) {
            bool ok = false;
            const double d = v.value.trimmed().toDouble(&ok);
            if (ok) {
                if (std::floor(d) == d && std::abs(d) < 9.0e15)
                    return qint64(d);
                return d;
            }
        }
        return v.value;
    }
};

namespace {

QString fieldKey(const QString& table, const QString& field) { return (table + QLatin1Char('.') + field).toLower(); }

void addFormulaValues(QHash<QString, FormulaValue>& into, const QMap<int, QString>& list)
{
    for (const QString& text : list) {
        if (text.trimmed().isEmpty())
            continue;
        const FormulaValue v = ParseFormulaValue(text);
        into.insert(v.name.toLower(), v);
    }
}

bool formulaShows(const QHash<QString, FormulaValue>& f, const QString& name)
{
    const QString v = f.value(name.toLower()).value.trimmed();
    return !v.isEmpty() && v != QLatin1String("0");
}

}  // namespace

PreparedReport::PreparedReport(const ReportControl& control, const JobRecord& job)
{
    Q_UNUSED(control);
    m_def = LoadTemplate(job.reportFileName);
    const QDir templateDir = QFileInfo(job.reportFileName).absoluteDir();

    for (const ReportSettings& s : job.subreports)
        if (!m_def.subreport(s.name))
            throw ReportError(ErrUsage, QStringLiteral("The report %1 has no subreport named %2.")
                                            .arg(QFileInfo(job.reportFileName).fileName(), s.name));

    auto makePart = [&](const ReportDef* def, const ReportSettings& settings, const Part* parent) {
        auto p = std::make_unique<Part>();
        p->def = def;
        p->settings = settings;
        if (parent)
            p->formulas = parent->formulas;
        for (auto it = def->formulaDefaults.cbegin(); it != def->formulaDefaults.cend(); ++it) {
            FormulaValue v;
            v.name = it.key();
            v.value = it.value();
            v.quoted = true;
            p->formulas.insert(it.key(), v);
        }
        addFormulaValues(p->formulas, settings.formulas);
        for (const ColumnDef& c : def->columns)
            if (c.showIf.isEmpty() || formulaShows(p->formulas, c.showIf))
                p->columns.append(c);
        if (p->columns.isEmpty())
            throw ReportError(ErrUsage, QStringLiteral("The report %1 shows no column with these formulas.")
                                            .arg(def->name));
        for (const ColumnDef& c : p->columns)
            p->hasSums = p->hasSums || c.sum;
        p->shownColumns = std::make_shared<const QList<ColumnDef>>(p->columns);

        // Data files, one per table in the template's order: the job's, else
        // the template's file, else the file of the table it names ("file of";
        // a table of this report or of the main report), else (a subreport)
        // the main report's file of the same place.
        std::function<QString(int, int)> fileOf = [&](int i, int depth) -> QString {
            const TableDef& t = def->tables.at(i);
            QString f = settings.dataFiles.value(i).trimmed();
            if (f.isEmpty() && !t.defaultFile.isEmpty())
                f = templateDir.filePath(t.defaultFile);
            if (f.isEmpty() && !t.fileOf.isEmpty()) {
                const int j = def->tableIndex(t.fileOf);
                if (j >= 0 && j != i && depth < def->tables.size())
                    f = fileOf(j, depth + 1);
                else if ((j == i || j < 0) && parent && parent->def->tableIndex(t.fileOf) >= 0)
                    f = parent->files.value(parent->def->tableIndex(t.fileOf));
            }
            if (f.isEmpty() && parent)
                f = parent->settings.dataFiles.value(i).trimmed();
            return f;
        };
        QStringList files;
        for (int i = 0; i < def->tables.size(); ++i) {
            const QString f = fileOf(i, 0);
            if (f.isEmpty())
                throw ReportError(ErrDataFile, QStringLiteral("No data file is given for the table %1 (%2) of %3.")
                                                   .arg(def->tables.at(i).name)
                                                   .arg(i)
                                                   .arg(def->name));
            files.append(QFileInfo(f).absoluteFilePath());
        }
        p->files = files;
        // The engine's own connection: the first file read-only, the others
        // made readable through it (attached files on files, the other
        // schemas of the same database on a server), each table read under
        // its database's qualifier.
        QStringList distinct;
        QStringList schemaOf;
        try {
            for (const QString& f : files) {
                if (!db::databaseExists(f))
                    throw ReportError(ErrDataFile, QStringLiteral("The data file %1 cannot be opened.").arg(f));
                if (!distinct.contains(f))
                    distinct.append(f);
            }
        } catch (const db::DbError& e) {
            throw ReportError(ErrDataFile, QStringLiteral("The data files cannot be opened: %1").arg(e.description()));
        }
        if (distinct.size() > 10)
            throw ReportError(ErrDataFile, QStringLiteral("A report reads at most 10 different data files."));
        try {
            p->cn = db::Connection::open(distinct.at(0), db::Connection::Mode::ReadOnly);
        } catch (const db::DbError& e) {
            throw ReportError(ErrDataFile, QStringLiteral("The data files cannot be opened: %1").arg(e.description()));
        }
        try {
            for (const QString& f : files)
                schemaOf.append(p->cn->attach(f));
        } catch (const db::DbError& e) {
            throw ReportError(ErrDataFile,
                              QStringLiteral("The data files of %1 are not all in one installation's database: %2")
                                  .arg(def->name, e.description()));
        }

        // The connection reads each file once for this report; its rows look
        // up products and parties page by page all over their tables, which
        // SQLite's default cache of 2 MB per file keeps reading again. The
        // connection's own file gets half as much: its cache also sets how
        // much of a sort SQLite holds in memory (as much again) before the
        // sort goes on in temporary files, and a long run read in another
        // order than its table's is read through the cache either way.
        QStringList schemas = schemaOf;
        schemas.removeDuplicates();
        for (const QString& schema : std::as_const(schemas))
            db::setPageCache(p->cn, schema == QLatin1String("main") ? 32 : 64, schema);

        // Select items: groups, sorts, columns, then fields named in texts.
        // The keys come first: a server reaches the sort's keys of each row
        // without stepping over the texts before them.
        QStringList items;
        QVariantList itemParams;
        SqlResolver res;
        res.field = [def](const QString& table, const QString& field) {
            const int i = def->tableIndex(table);
            if (i < 0)
                throw ReportError(ErrFormula, QStringLiteral("The table %1 is not in the report %2.").arg(table, def->name));
            return QuoteIdent(def->tables.at(i).name) + QLatin1Char('.') + QuoteIdent(field);
        };
        // An expression read twice (a group's field that a column or a text
        // shows too, the product's decimals of several columns) is selected
        // once: every row is decoded and sorted with fewer values. An item
        // with bound values is the same only with the same values, whose
        // second copy is dropped with it.
        QHash<QString, int> itemOf;
        auto addItem = [&](const QString& sql, qsizetype paramsBefore) {
            QString key = sql;
            for (qsizetype i = paramsBefore; i < itemParams.size(); ++i) {
                const QVariant& v = itemParams.at(i);
                key += QLatin1Char('\x1f') + QString::number(v.typeId()) + QLatin1Char(':') + v.toString();
            }
            const auto it = itemOf.constFind(key);
            if (it != itemOf.cend()) {
                itemParams.resize(paramsBefore);
                return it.value();
            }
            itemOf.insert(key, int(items.size()));
            items.append(sql);
            return int(items.size() - 1);
        };
        auto addField = [&](const QString& table, const QString& field) {
            const QString key = fieldKey(table, field);
            if (p->fieldItem.contains(key))
                return;
            p->fieldItem.insert(key, addItem(res.field(table, field), itemParams.size()));
        };
        const Part* self = p.get();
        res.formula = [self](const QString& name) { return self->formulaParam(name); };
        for (const GroupDef& g : def->groups) {
            const qsizetype before = itemParams.size();
            p->groupItem.append(addItem(ToSql(g.expr, res, itemParams), before));
        }
        // The job's sort fields, else the template's sorts: (item, descending).
        QList<QPair<int, bool>> sortItems;
        for (const QString& sf : settings.sortFields) {
            QString t = sf.trimmed();
            if (t.isEmpty())
                continue;
            bool desc = false;
            if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
                desc = t.startsWith(QLatin1Char('-'));
                t = t.mid(1);
            }
            const qsizetype before = itemParams.size();
            sortItems.append({addItem(ToSql(ParseFormula(t), res, itemParams), before), desc});
        }
        if (sortItems.isEmpty())
            for (const SortDef& sd : def->sorts) {
                const qsizetype before = itemParams.size();
                sortItems.append({addItem(ToSql(sd.expr, res, itemParams), before), sd.descending});
            }
        for (const ColumnDef& c : p->columns) {
            const qsizetype before = itemParams.size();
            p->columnItem.append(addItem(ToSql(c.expr, res, itemParams), before));
        }
        for (const ColumnDef& c : p->columns) {
            const qsizetype before = itemParams.size();
            p->rowDecItem.append(c.rowDec ? addItem(ToSql(c.rowDec, res, itemParams), before) : -1);
        }
        // The column whose text keeps a "sum per" column's sums apart: a
        // shown one's item, or the hidden one's expression read for it.
        for (const ColumnDef& c : p->columns) {
            int item = -1;
            const ColumnDef* key = nullptr;
            if (!c.sumPer.isEmpty()) {
                for (int k = 0; k < p->columns.size() && !key; ++k)
                    if (!p->columns.at(k).sum && p->columns.at(k).heading.compare(c.sumPer, Qt::CaseInsensitive) == 0) {
                        key = &p->columns.at(k);
                        item = p->columnItem.at(k);
                    }
                for (int k = 0; k < def->columns.size() && !key; ++k)
                    if (!def->columns.at(k).sum && def->columns.at(k).heading.compare(c.sumPer, Qt::CaseInsensitive) == 0) {
                        key = &def->columns.at(k);
                        const qsizetype before = itemParams.size();
                        item = addItem(ToSql(key->expr, res, itemParams), before);
                    }
            }
            p->perItem.append(item);
            p->perKey.append(key);
        }
        auto addTextFields = [&](const TextTemplate& t) {
            for (const TextPiece& piece : t)
                if (piece.kind == TextPiece::Field) {
                    addField(piece.table, piece.field);
                    if (piece.rowDec) {
                        const qsizetype before = itemParams.size();
                        p->textRowDecItem.insert(&piece, addItem(ToSql(piece.rowDec, res, itemParams), before));
                    }
                }
        };
        // The main report's fields that its placed subreports link on.
        for (const ReportDef& sd : def->subreports) {
            if (!sd.link)
                continue;
            QList<QPair<QString, QString>> f;
            CollectFields(sd.link, f);
            for (const auto& x : f)
                if (sd.tableIndex(x.first) < 0)
                    addField(x.first, x.second);
        }
        for (const GroupDef& g : def->groups) {
            addTextFields(g.header);
            addTextFields(g.footer);
            for (const TextLine& l : g.footerBlock)
                for (const TextPart& tp : l.parts)
                    addTextFields(tp.text);
        }
        for (const auto* lines : {&def->titleLines, &def->headerLines, &def->footerLines, &def->summaryLines})
            for (const TextLine& l : *lines)
                for (const TextPart& tp : l.parts)
                    addTextFields(tp.text);
        addTextFields(def->totalLabel);
        p->itemCount = int(items.size());

        QString sql = QStringLiteral("SELECT ");
        for (int i = 0; i < items.size(); ++i)
            sql += (i ? QStringLiteral(", ") : QString()) + items.at(i);
        QVariantList params = itemParams;
        sql += QStringLiteral(" FROM ");
        for (int i = 0; i < def->tables.size(); ++i) {
            const TableDef& t = def->tables.at(i);
            const QString src = QuoteIdent(schemaOf.at(i)) + QLatin1Char('.') + QuoteIdent(t.source) +
                                QStringLiteral(" AS ") + QuoteIdent(t.name);
            if (i == 0)
                sql += src;
            else if (!t.join)
                // A server binds a later JOIN only to the table just before
                // it when the list is written with commas; CROSS JOIN keeps
                // every table above in reach. SQLite keeps the commas, whose
                // order its planner is free to choose.
                sql += (p->cn->crossJoinFixesOrder() ? QStringLiteral(", ") : QStringLiteral(" CROSS JOIN ")) + src;
            else if (t.firstKey.isEmpty())
                // A table read after the ones above: SQLite keeps the tables
                // of a CROSS JOIN in their written order.
                sql += (t.leftJoin                                      ? QStringLiteral(" LEFT JOIN ")
                        : t.after && p->cn->crossJoinFixesOrder() ? QStringLiteral(" CROSS JOIN ")
                                                                  : QStringLiteral(" JOIN ")) +
                       src + QStringLiteral(" ON ") + ToSql(t.join, res, params);
            else {
                // Only the matching row with the smallest key: the condition
                // is asked of the table once more under the name "q".
                SqlResolver inner = res;
                inner.field = [&](const QString& table, const QString& field) {
                    return table.compare(t.name, Qt::CaseInsensitive) == 0 ? QStringLiteral("\"q\".") + QuoteIdent(field)
                                                                          : res.field(table, field);
                };
                const QString key = QuoteIdent(t.firstKey);
                sql += (t.leftJoin ? QStringLiteral(" LEFT JOIN ") : QStringLiteral(" JOIN ")) + src + QStringLiteral(" ON ") +
                       QuoteIdent(t.name) + QLatin1Char('.') + key + QStringLiteral(" = (SELECT min(\"q\".") + key +
                       QStringLiteral(") FROM ") + QuoteIdent(schemaOf.at(i)) + QLatin1Char('.') + QuoteIdent(t.source) +
                       QStringLiteral(" AS \"q\" WHERE ") + ToSql(t.join, inner, params) + QLatin1Char(')');
            }
        }
        QStringList where;
        const QString own = settings.replaceSelection ? settings.replacedSelection : def->selectText;
        if (!own.trimmed().isEmpty())
            where.append(ToSql(ParseFormula(own), res, params));
        if (!settings.selectionFormula.trimmed().isEmpty())
            where.append(ToSql(ParseFormula(settings.selectionFormula), res, params));
        if (def->link) {
            // The main report's fields become bound values, set for each group.
            SqlResolver linkRes = res;
            linkRes.field = [&](const QString& table, const QString& field) {
                if (def->tableIndex(table) >= 0)
                    return res.field(table, field);
                const int item = parent ? parent->fieldItem.value(fieldKey(table, field), -1) : -1;
                if (item < 0)
                    throw ReportError(ErrFormula, QStringLiteral("The link of %1 names %2.%3, which the main report does not read.")
                                                      .arg(def->name, table, field));
                p->linkSlots.append({int(params.size()), item});
                params.append(QVariant());
                return QStringLiteral("?");
            };
            where.append(ToSql(def->link, linkRes, params));
        }
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        QStringList order;
        for (int g = 0; g < def->groups.size(); ++g)
            order.append(QString::number(p->groupItem.at(g) + 1));
        for (const auto& [item, desc] : std::as_const(sortItems))
            order.append(QString::number(item + 1) + (desc ? QStringLiteral(" DESC") : QString()));
        if (!order.isEmpty())
            sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        p->sql = sql;
        p->params = params;
        // Prepare now, so a wrong field or table stops the run before any output.
        try {
            p->cn->query(QStringLiteral("EXPLAIN ") + sql, params);
        } catch (const db::DbError& e) {
            throw ReportError(ErrDatabase, QStringLiteral("The report %1 cannot read its data: %2")
                                               .arg(def->name, e.description()));
        }
        return p;
    };

    m_parts.push_back(makePart(&m_def, job.main, nullptr));
    for (const ReportDef& sd : m_def.subreports) {
        ReportSettings s;
        s.name = sd.name;
        for (const ReportSettings& js : job.subreports)
            if (js.name.compare(sd.name, Qt::CaseInsensitive) == 0)
                s = js;
        m_parts.push_back(makePart(&sd, s, m_parts.front().get()));
    }

    // Page set-up: the job's paper and orientation (the installation's print
    // settings) when given, else the template's.
    m_geometry.landscape = job.orientation == 2 ? true : job.orientation == 1 ? false : m_def.landscape;
    m_geometry.paper = PaperFromCode(job.paperSize, m_def.paper);
    if (m_def.margins[0] >= 0)
        m_geometry.margins = QMarginsF(m_def.margins[0], m_def.margins[1], m_def.margins[2], m_def.margins[3]);
    m_geometry.fitToPaper();
    int width = 60;
    for (const auto& p : m_parts) {
        int w = -1;
        for (const ColumnDef& c : p->columns)
            w += c.width + 1;
        width = std::max(width, w);
    }
    m_geometry.textWidth = width;

    auto usesPages = [](const QList<TextLine>& lines) {
        for (const TextLine& l : lines)
            for (const TextPart& tp : l.parts)
                for (const TextPiece& piece : tp.text)
                    if (piece.kind == TextPiece::Formula && piece.text.compare(QLatin1String("Pages"), Qt::CaseInsensitive) == 0)
                        return true;
        return false;
    };
    m_needsPages = usesPages(m_def.headerLines) || usesPages(m_def.footerLines) || usesPages(m_def.titleLines);
    for (const GroupDef& g : m_def.groups)
        m_needsPages = m_needsPages || usesPages(g.footerBlock);
    // A sum line's label decides by its length whether it stands on a line
    // of its own: a total there must be known before the layout.
    auto labelUsesPages = [](const TextTemplate& t) {
        return std::any_of(t.cbegin(), t.cend(), [](const TextPiece& piece) {
            return piece.kind == TextPiece::Formula && piece.text.compare(QLatin1String("Pages"), Qt::CaseInsensitive) == 0;
        });
    };
    std::function<bool(const ReportDef&)> labelsUsePages = [&](const ReportDef& d) {
        if (labelUsesPages(d.totalLabel))
            return true;
        for (const GroupDef& g : d.groups)
            if (labelUsesPages(g.footer))
                return true;
        return std::any_of(d.subreports.cbegin(), d.subreports.cend(), labelsUsePages);
    };
    m_totalLater = m_needsPages && !labelsUsePages(m_def);
}

const QString& PageTotalMark()
{
    // A character that no text of a report holds (a Unicode noncharacter).
    static const QString mark(QChar(0xFDD0));
    return mark;
}

void FillPageTotal(Page& page, const QString& total)
{
    const QString& mark = PageTotalMark();
    for (PlacedLine& pl : page.lines) {
        for (auto& part : pl.line.parts)
            if (part.second.contains(mark))
                part.second.replace(mark, total);
        for (QString& cell : pl.line.cells)
            if (cell.contains(mark))
                cell.replace(mark, total);
    }
}

PreparedReport::~PreparedReport() = default;

QString PreparedReport::mainSql() const { return m_parts.front()->sql; }
QVariantList PreparedReport::mainParams() const { return m_parts.front()->params; }
QString PreparedReport::readsWhat() const
{
    const db::ConnPtr& cn = m_parts.front()->cn;
    return cn ? cn->readWords() : QString();
}

// ------------------------------------------------------------ rows read ahead

namespace {

struct ReadAheadWatch {
    std::mutex mutex;
    ReadAheadObserver observer;
    std::atomic_bool any{false};
    std::atomic_int running{0};
};

ReadAheadWatch& readAheadWatch()
{
    static ReadAheadWatch* w = new ReadAheadWatch;   // never destroyed: a read-ahead may end after main
    return *w;
}

void tellReadAhead(ReadAheadNews::Kind kind, const db::RowReader& reader, int fetched)
{
    ReadAheadWatch& w = readAheadWatch();
    if (!w.any.load())
        return;
    ReadAheadObserver observer;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        observer = w.observer;
    }
    if (observer)
        observer(ReadAheadNews{kind, reader.connection(), fetched});
}

}  // namespace

ReadAheadObserver setReadAheadObserver(ReadAheadObserver observer)
{
    ReadAheadWatch& w = readAheadWatch();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.any = bool(observer);
    return std::exchange(w.observer, std::move(observer));
}

int readAheadsRunning() { return readAheadWatch().running.load(); }

namespace {

// The rows of a report's statement, handed to the layout one by one. The
// first rows are read as the layout asks for them; a long report's further
// rows are read ahead on a helper thread, in batches, so that the back end's
// stepping and the decoding of the values go on while the rows before are
// laid out and written. The reading is the slower half (the layout waits for
// nearly every batch, on a quiet machine and a busy one alike), so the
// batches are small: the layout starts on each one as soon as it is read,
// and a batch is still in the processor's cache when it is laid out (batches
// of thousands of rows were slower on a busy machine). On a busy machine the
// helper adds a second thread to the process's share of the processors.
// When the process may use no more than one processor (fs::CoreToSpare),
// the rows go on being read here. The reader is the part's own and is used by one
// thread at a time: the helper from its start to its end, which comes before
// the feed is gone. A failure of the reader reaches the layout at the row
// where it happened.
//
// The layout's wait for a batch is a wait for the server: told and left as
// a statement's (db::awaitServerWork; on the windows' thread the notice,
// elsewhere the thread's leave flag). The helper's own waits for the server
// look at a leave flag of the feed's, set when the layout leaves its wait
// and when the feed stops, so the helper is joined within a slice of its
// wait however the server fares.
class RowFeed {
public:
    // `reader` stands on its first row when `have` is true.
    RowFeed(db::RowReader& reader, int items, bool have, bool ahead)
        : m_rs(reader), m_items(items), m_have(have), m_ahead(ahead)
    {
    }
    ~RowFeed() { stop(); }
    RowFeed(const RowFeed&) = delete;
    RowFeed& operator=(const RowFeed&) = delete;

    // Moves the next row's values into `row` (resized to the items); false
    // after the last row. Throws the reader's db::DbError.
    bool next(QVariantList& row)
    {
        if (m_worker.joinable())
            return fromBatch(row);
        if (m_stepDue) {
            m_have = m_rs.next();
            m_stepDue = false;
        }
        if (!m_have)
            return false;
        row.resize(m_items);
        for (int i = 0; i < m_items; ++i)
            row[i] = m_rs.value(i);
        m_stepDue = true;
        if (m_ahead && ++m_read == kReadHere && fs::CoreToSpare())
            start();
        return true;
    }

private:
    // Rows read here before the helper starts: a short report never starts it.
    static constexpr int kReadHere = 2000;
    static constexpr int kBatchRows = 256;
    static constexpr size_t kBatchesAhead = 16;

    struct Batch {
        std::vector<QVariant> values;   // rows one after another, `m_items` values each
        int rows = 0;
    };

    void start()
    {
        m_worker = std::thread([this] {
            db::setThreadWaitLeaveFlag(&m_leave);
            readAhead();
        });
        ++readAheadWatch().running;
    }

    void stop()
    {
        if (!m_worker.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_leave = true;
        m_room.notify_all();
        m_worker.join();
        --readAheadWatch().running;
    }

    // The helper: steps the reader and fills batches until the last row,
    // a failure or the stop.
    void readAhead()
    {
        for (;;) {
            Batch b;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_room.wait(lock, [this] { return m_stop || m_full.size() < kBatchesAhead; });
                if (m_stop)
                    return;
                if (!m_spare.empty()) {
                    b = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            b.values.resize(size_t(kBatchRows) * size_t(m_items));
            b.rows = 0;
            bool end = false;
            std::exception_ptr error;
            try {
                while (b.rows < kBatchRows) {
                    if (!m_rs.next()) {
                        end = true;
                        break;
                    }
                    QVariant* v = b.values.data() + size_t(b.rows) * size_t(m_items);
                    for (int i = 0; i < m_items; ++i)
                        v[i] = m_rs.value(i);
                    ++b.rows;
                }
            } catch (...) {
                error = std::current_exception();
                end = true;
            }
            const bool read = b.rows > 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (read)
                    m_full.push_back(std::move(b));
                m_end = end;
                m_error = error;
            }
            m_rows.notify_one();
            if (read)
                tellReadAhead(ReadAheadNews::BatchRead, m_rs, m_rs.batchesFetched());
            if (end)
                return;
        }
    }

    bool fromBatch(QVariantList& row)
    {
        if (m_at >= m_current.rows) {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_current.rows > 0) {
                m_spare.push_back(std::move(m_current));
                m_current = Batch();
            }
            const auto there = [this] { return !m_full.empty() || m_end; };
            if (!there()) {
                tellReadAhead(ReadAheadNews::LayoutWaits, m_rs, 0);
                if (!m_rs.connection()->isServer()) {
                    m_rows.wait(lock, there);   // a file's rows come without a wait for anyone
                } else {
                    lock.unlock();
                    const bool ready = db::awaitServerWork([&](int ms) {
                        std::unique_lock<std::mutex> slice(m_mutex);
                        return m_rows.wait_for(slice, std::chrono::milliseconds(ms), there);
                    });
                    if (!ready) {
                        // Left: the helper leaves its own wait and is joined.
                        stop();
                        throw db::leftWaitError(m_rs.connection()->readWords());
                    }
                    lock.lock();
                }
            }
            if (m_full.empty()) {
                if (m_error) {
                    const std::exception_ptr e = std::exchange(m_error, nullptr);
                    lock.unlock();
                    std::rethrow_exception(e);
                }
                return false;
            }
            m_current = std::move(m_full.front());
            m_full.pop_front();
            m_at = 0;
            lock.unlock();
            m_room.notify_one();
        }
        row.resize(m_items);
        QVariant* v = m_current.values.data() + size_t(m_at) * size_t(m_items);
        for (int i = 0; i < m_items; ++i)
            row[i].swap(v[i]);
        ++m_at;
        return true;
    }

    db::RowReader& m_rs;
    const int m_items;
    bool m_have;
    const bool m_ahead;
    bool m_stepDue = false;
    int m_read = 0;

    std::thread m_worker;
    std::atomic_bool m_leave{false};   // the helper's waits for the server are left
    std::mutex m_mutex;
    std::condition_variable m_room, m_rows;
    std::deque<Batch> m_full;
    std::vector<Batch> m_spare;
    bool m_stop = false;
    bool m_end = false;
    std::exception_ptr m_error;
    Batch m_current;   // the layout's batch, read from m_at
    int m_at = 0;
};

}  // namespace

// ------------------------------------------------------------ layout

class Layouter {
public:
    Layouter(PreparedReport& r, PageSink& sink, int totalPages)
        : m_r(r), m_sink(sink), m_total(totalPages), m_now(QDateTime::currentDateTime())
    {
        int footer = 0;
        for (const TextLine& l : r.m_def.footerLines)
            footer += l.size > 0 ? 2 : 1;
        m_capacity = std::max(8, r.m_geometry.unitsPerPage - footer);
    }

    int run()
    {
        PreparedReport::Part* main = m_r.m_parts.front().get();
        m_cur = main;
        // The first page starts once the main report's first row is read,
        // so that its header and title show that row's fields.
        body(*main);
        for (size_t i = 1; i < m_r.m_parts.size(); ++i) {
            PreparedReport::Part* sub = m_r.m_parts.at(i).get();
            if (sub->def->placeGroup > 0 || sub->def->placeTitle)
                continue;   // printed inside the main report's groups or below its title
            m_cur = sub;
            OutLine blank;
            addLine(blank);
            addTextLines(sub->def->titleLines, *sub, 2);
            emitHeadings(*sub, 1);
            body(*sub);
        }
        m_cur = main;
        addTextLines(main->def->summaryLines, *main);
        finishPage();
        return m_pageNo;
    }

private:
    using Part = PreparedReport::Part;

    // What a {@Formula} or {Table.Field} place of a text stands for, worked
    // out at its first use (names are looked up once, not on every line).
    struct Place {
        enum Kind { Page, Pages, PrintDate, Count, PrintTime, Value, Item };
        Kind kind = Value;
        int item = -1;    // Item: the select item
        QString value;    // Value: the formula's value
        int decimals = -1;     // Item: a number's decimals (-1: as it comes)
        int rowDecItem = -1;   // Item: the select item of its row's count
    };

    const Place& place(const TextPiece& piece, const Part& p) const
    {
        auto it = m_places.constFind(&piece);
        if (it != m_places.cend())
            return it.value();
        Place pl;
        if (piece.kind == TextPiece::Field) {
            pl.kind = Place::Item;
            pl.item = p.fieldItem.value(fieldKey(piece.table, piece.field), -1);
            pl.decimals = piece.decimals;
            pl.rowDecItem = p.textRowDecItem.value(&piece, -1);
        } else {
            const QString n = piece.text.toLower();
            if (n == QLatin1String("page"))
                pl.kind = Place::Page;
            else if (n == QLatin1String("pages"))
                pl.kind = Place::Pages;
            else if (n == QLatin1String("printdate"))
                pl.kind = Place::PrintDate;
            else if (n == QLatin1String("count"))
                pl.kind = Place::Count;
            else if (n == QLatin1String("printtime"))
                pl.kind = Place::PrintTime;
            else
                pl.value = p.formulas.value(n).value;
        }
        return m_places.insert(&piece, pl).value();
    }

    // empty: set to true when the text's field places are all empty (its
    // formula places when it has no field place; false when it has neither),
    // so a caption formula beside an empty field leaves the text empty.
    QString substitute(const TextTemplate& t, const Part& p, bool* empty = nullptr) const
    {
        QString out;
        int places = 0, filled = 0, fields = 0, fieldsFilled = 0;
        for (const TextPiece& piece : t) {
            if (piece.kind == TextPiece::Literal) {
                out += piece.text;
                continue;
            }
            const Place& pl = place(piece, p);
            switch (pl.kind) {
            case Place::Page:
                out += QString::number(m_pageNo);
                break;
            case Place::Pages:
                if (m_total == kPageTotalLater)
                    out += PageTotalMark();
                else
                    out += m_total > 0 ? QString::number(m_total) : QString::number(m_pageNo);
                break;
            case Place::PrintDate:
                out += m_now.date().toString(QStringLiteral("dd/MM/yyyy"));
                break;
            case Place::Count:
                out += QString::number(m_count);
                break;
            case Place::PrintTime:
                out += m_now.time().toString(QStringLiteral("HH:mm"));
                break;
            case Place::Value:
                out += pl.value;
                ++places;
                filled += pl.value.trimmed().isEmpty() ? 0 : 1;
                break;
            case Place::Item: {
                // The row of the part whose text this is: a page header
                // printed on a subreport's page shows the main report's last row.
                const QVariantList& row = &p == m_rowPart ? m_row : m_mainRow;
                QString v;
                if (pl.item >= 0 && pl.item < row.size()) {
                    const QVariant& value = row.at(pl.item);
                    bool number = false;
                    const double x = value.isNull() ? 0 : value.toDouble(&number);
                    if (pl.decimals >= 0 && number) {
                        // A figure as a column with its decimals prints it.
                        const int count = pl.rowDecItem >= 0 && pl.rowDecItem < row.size()
                                              ? rowCount(pl.decimals, row.at(pl.rowDecItem))
                                              : pl.decimals;
                        v = PrintNumber(x, count, true).text();
                    } else {
                        v = plain(value);
                    }
                }
                int y = 0, m = 0, d = 0;
                if (!piece.format.isEmpty() && isoDate(v, y, m, d))
                    v = DateText(y, m, d, piece.format);
                ++fields;
                fieldsFilled += v.trimmed().isEmpty() ? 0 : 1;
                out += v;
                break;
            }
            }
        }
        if (empty)
            *empty = fields > 0 ? fieldsFilled == 0 : places > 0 && filled == 0;
        return out;
    }

    static QString plain(const QVariant& v)
    {
        if (v.isNull() || !v.isValid())
            return QString();
        if (v.typeId() == QMetaType::Double)
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }

    // "yyyy-MM-dd" (with or without a time after it); parsed by hand, as
    // every date cell of a long report passes here.
    static bool isoDate(const QString& s, int& y, int& m, int& d)
    {
        if (s.size() < 10 || s.at(4) != QLatin1Char('-') || s.at(7) != QLatin1Char('-'))
            return false;
        const QChar* t = s.constData();
        auto digit = [t](int i) { return t[i].unicode() >= u'0' && t[i].unicode() <= u'9' ? t[i].unicode() - u'0' : -1; };
        const int y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3), m0 = digit(5), m1 = digit(6), d0 = digit(8),
                  d1 = digit(9);
        if ((y0 | y1 | y2 | y3 | m0 | m1 | d0 | d1) >= 0) {
            y = ((y0 * 10 + y1) * 10 + y2) * 10 + y3;
            m = m0 * 10 + m1;
            d = d0 * 10 + d1;
            return QDate::isValid(y, m, d);
        }
        bool a = false, b = false, c = false;
        y = QStringView(s).mid(0, 4).toInt(&a);
        m = QStringView(s).mid(5, 2).toInt(&b);
        d = QStringView(s).mid(8, 2).toInt(&c);
        return a && b && c && QDate::isValid(y, m, d);
    }

    // A number's text with thousands separators where the column asks for them.
    static QString grouped(const ColumnDef& c, QString s)
    {
        if (c.thousands) {
            const int sign = s.startsWith(QLatin1Char('-')) ? 1 : 0;
            int dot = int(s.indexOf(QLatin1Char('.')));
            if (dot < 0)
                dot = int(s.size());
            for (int i = dot - 3; i > sign; i -= 3)
                s.insert(i, QLatin1Char(','));
        }
        return s;
    }

    // A number with the decimals given and, when the column asks,
    // thousands separators.
    static QString formatNumber(const ColumnDef& c, double d, int decimals)
    {
        return grouped(c, FixedNumber(d, decimals));
    }

    // The count of decimals a column gives a row's value: the count its
    // "rowdec" gives when it is 1 or more (at most 9), else (0, none, not
    // a number) its "dec". A product's digit, one character, is read
    // without a conversion.
    static int rowCount(int decimals, const QVariant& rowDec)
    {
        if (rowDec.typeId() == QMetaType::QString) {
            const QString& t = *static_cast<const QString*>(rowDec.constData());
            if (t.size() == 1) {
                const char16_t ch = t.at(0).unicode();
                return ch >= u'1' && ch <= u'9' ? int(ch - u'0') : decimals;
            }
        }
        bool ok = false;
        const double n = rowDec.isNull() ? 0 : rowDec.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(n) && n >= 1 ? std::min(int(n), db::kFigureDecimals) : decimals;
    }

    // A row's value of a column as a number: whether it is one, and when
    // the column prints it with decimals (a count of its own, or
    // thousands separators) what it prints and adds to the sums.
    struct CellNumber {
        bool number = false;      // a number (a text or none adds nothing)
        bool formatted = false;   // printed with `printed`'s decimals
        int count = -1;           // the decimals the column gave the row
        double value = 0;
        PrintedNumber printed;
    };
    // count: the row's (see rowCount); held: a value that holds more
    // decimals prints them all (rowdec and held columns).
    static CellNumber numberOf(const ColumnDef& c, const QVariant& v, int count, bool held)
    {
        CellNumber out;
        out.count = count;
        // A text column that is not summed is never read as a number.
        const bool numeric = count >= 0 || c.thousands || c.sum;
        if (!numeric || !c.dateFormat.isEmpty() || v.isNull() || !v.isValid())
            return out;
        bool ok = true;
        const double d = v.typeId() == QMetaType::Double ? *static_cast<const double*>(v.constData()) : v.toDouble(&ok);
        if (!ok)
            return out;
        out.number = true;
        out.value = d;
        if (count < 0 && c.thousands)
            count = std::floor(d) == d ? 0 : 2;
        if (count >= 0) {
            out.formatted = true;
            out.printed = PrintNumber(d, count, held);
        }
        return out;
    }

    // A value as its column prints it with the decimals given (below 0: as it comes).
    // figure: set when the text is a number (not a text or a date).
    static QString formatValue(const ColumnDef& c, const QVariant& v, int decimals, bool* figure = nullptr)
    {
        if (figure)
            *figure = false;
        if (v.isNull() || !v.isValid())
            return QString();
        if (!c.dateFormat.isEmpty()) {
            const QString text = v.toString();
            int y = 0, m = 0, d = 0;
            return isoDate(text, y, m, d) ? DateText(y, m, d, c.dateFormat) : text;
        }
        if (decimals >= 0 || c.thousands || c.blankZero) {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                return v.toString();
            if (c.blankZero && d == 0.0)
                return QString();
            if (figure)
                *figure = true;
            if (decimals < 0 && !c.thousands)
                return plain(v);
            return formatNumber(c, d, decimals >= 0 ? decimals : (std::floor(d) == d ? 0 : 2));
        }
        if (figure)
            *figure = isNumber(v);
        return plain(v);
    }

    static bool isNumber(const QVariant& v)
    {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            return true;
        default:
            return false;
        }
    }

    // A figure wider than its column is never cut (a cut figure reads as
    // another number): its cell is filled with '*' instead. Texts are cut
    // to the column by the outputs.
    static QString fitted(const QString& text, bool figure, int width)
    {
        if (!figure || text.size() <= width)
            return text;
        return QString(std::max(0, width), QLatin1Char('*'));
    }

    // A value's cell: its text, or the mark of a figure too wide for the column.
    static QString cellText(const ColumnDef& c, const QVariant& v, const CellNumber& n)
    {
        if (n.formatted) {
            if (c.blankZero && n.value == 0.0)
                return QString();
            return fitted(grouped(c, n.printed.text()), true, c.width);
        }
        bool figure = false;
        const QString text = formatValue(c, v, -1, &figure);
        return fitted(text, figure, c.width);
    }

    // A text cut into pieces of at most `width` characters, at blanks where
    // it can be; the pieces after the first stand `indent` blanks in (none
    // when that would leave them less than half the width). The first piece
    // keeps the blanks it begins with.
    static QStringList wrapText(const QString& text, int width, int indent = 0)
    {
        if (indent * 2 > width)
            indent = 0;
        QStringList out;
        QString rest = text;
        int room = width;
        while (rest.size() > room) {
            int cut = int(rest.lastIndexOf(QLatin1Char(' '), room));
            if (cut <= 0)
                cut = room;
            QString piece = rest.left(cut);
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            out.append(out.isEmpty() ? piece : QString(indent, QLatin1Char(' ')) + piece);
            rest = rest.mid(cut).trimmed();
            room = width - indent;
        }
        out.append(out.isEmpty() ? rest : QString(indent, QLatin1Char(' ')) + rest);
        return out;
    }

    // The lines of a text that holds line breaks (a narration typed over
    // several lines), without the breaks; a break at the end gives no line.
    static QStringList textRows(const QString& text)
    {
        auto isBreak = [](QChar c) {
            return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
        };
        if (std::none_of(text.begin(), text.end(), isBreak))
            return {text};
        QStringList rows;
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!isBreak(text.at(i)))
                continue;
            rows.append(text.mid(start, i - start));
            // A carriage return and its line feed are one break.
            if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
        rows.append(text.mid(start));
        while (rows.size() > 1 && rows.last().trimmed().isEmpty())
            rows.removeLast();
        return rows;
    }

    // Where a text's values begin: the length of the literal text before
    // its first field or formula. Its later lines stand in by as much.
    static int valueColumn(const TextTemplate& t)
    {
        int n = 0;
        for (const TextPiece& piece : t) {
            if (piece.kind != TextPiece::Literal)
                return n;
            n += int(piece.text.size());
        }
        return 0;
    }

    // A free line as printed: none for a "hideempty" line whose texts are
    // all left out; a line for each line of a value that holds line breaks,
    // its later lines under the value's start; and a "wrap" line whose
    // texts all stand left goes on over further lines where it is longer
    // than the page's line.
    QList<OutLine> textLine(const TextLine& l, const Part& p) const
    {
        OutLine o;
        o.kind = l.rule ? OutLine::Rule : (l.parts.isEmpty() ? OutLine::Blank : OutLine::Text);
        o.bold = l.bold;
        o.italic = l.italic;
        o.size = l.size;
        struct Rows {
            int align = AlignLeft;
            QStringList rows;
            int indent = 0;
        };
        QList<Rows> parts;
        qsizetype count = 1;
        bool allLeft = true;
        for (const TextPart& tp : l.parts) {
            bool empty = false;
            const QString text = substitute(tp.text, p, &empty);
            if (l.hideEmpty && empty)
                continue;
            parts.append({tp.align, textRows(text), tp.align == AlignLeft ? valueColumn(tp.text) : 0});
            count = std::max(count, parts.last().rows.size());
            allLeft = allLeft && tp.align == AlignLeft;
        }
        if (l.hideEmpty && !l.parts.isEmpty() && parts.isEmpty())
            return {};
        QList<OutLine> out;
        for (qsizetype r = 0; r < count; ++r) {
            OutLine line = o;
            for (const Rows& part : parts)
                if (r < part.rows.size())
                    line.parts.append({part.align, r == 0 ? part.rows.at(r)
                                                          : QString(part.indent, QLatin1Char(' ')) + part.rows.at(r)});
            const int width = m_r.m_geometry.textWidth;
            if (!(l.wrap && allLeft && !parts.isEmpty())) {
                out.append(std::move(line));
                continue;
            }
            // The texts as one, as the writers join texts of one alignment.
            QString joined;
            for (const auto& part : line.parts) {
                if (!joined.isEmpty() && !part.second.isEmpty())
                    joined += QLatin1Char(' ');
                joined += part.second;
            }
            if (joined.size() <= width) {
                out.append(std::move(line));
                continue;
            }
            for (const QString& piece : wrapText(joined, width, parts.first().indent)) {
                OutLine w = o;
                w.parts.append({AlignLeft, piece});
                out.append(std::move(w));
            }
        }
        return out;
    }
    QList<OutLine> textLines(const QList<TextLine>& lines, const Part& p) const
    {
        QList<OutLine> out;
        for (const TextLine& l : lines)
            out += textLine(l, p);
        return out;
    }
    // Free lines added in the body, each kept on a page with the lines of
    // its own that follow it and `keepWith` units more.
    void addTextLines(const QList<TextLine>& lines, const Part& p, int keepWith = 0)
    {
        for (const TextLine& l : lines) {
            QList<OutLine> rows = textLine(l, p);
            int after = 0;
            for (const OutLine& o : rows)
                after += o.units();
            for (OutLine& o : rows) {
                after -= o.units();
                addLine(std::move(o), after + keepWith);
            }
        }
    }

    void put(OutLine l)
    {
        const int y = m_y;
        m_y += l.units();
        m_page.lines.append(PlacedLine{y, std::move(l)});
    }

    // keepWith: units that must fit on the same page after this line.
    // withLastDetail: a line that starts a new page takes the page's last
    // detail line (with its continuation lines) along, so that a sum line
    // never stands under the column headings alone.
    void addLine(OutLine l, int keepWith = 0, bool withLastDetail = false)
    {
        if (m_y + l.units() + keepWith > m_capacity && m_y > m_bodyTop) {
            // A blank that only spaces what stands above it starts no page.
            if (l.kind == OutLine::Blank && keepWith == 0)
                return;
            QList<OutLine> carried;
            if (withLastDetail) {
                qsizetype n = m_page.lines.size();
                while (n > 0) {
                    const PlacedLine& last = m_page.lines.at(n - 1);
                    if (last.line.kind != OutLine::Cells || last.line.bold || last.y < m_bodyTop)
                        break;
                    --n;
                    if (!last.line.cells.value(0).isEmpty())
                        break;   // the detail line itself, above its continuation lines
                }
                // Only when the page keeps lines of its own.
                if (n < m_page.lines.size() && m_page.lines.at(n).y > m_bodyTop) {
                    for (qsizetype i = n; i < m_page.lines.size(); ++i)
                        carried.append(m_page.lines.at(i).line);
                    m_y = m_page.lines.at(n).y;
                    m_page.lines.resize(n);
                }
            }
            finishPage();
            startPage();
            for (OutLine& c : carried)
                put(std::move(c));
        }
        put(std::move(l));
    }

    void emitHeadings(const Part& p, int keepWith)
    {
        if (!p.def->headings)
            return;
        OutLine h;
        h.kind = OutLine::Cells;
        h.bold = true;
        h.columns = p.shownColumns;
        for (const ColumnDef& c : p.columns)
            h.cells.append(c.heading);
        OutLine rule;
        rule.kind = OutLine::Rule;
        addLine(h, 1 + keepWith);
        addLine(rule, keepWith);
    }

    void startPage()
    {
        ++m_pageNo;
        m_page = Page();
        m_page.number = m_pageNo;
        m_y = 0;
        m_pageOpen = true;
        const Part& main = *m_r.m_parts.front();
        for (OutLine& l : textLines(main.def->headerLines, main))
            put(std::move(l));
        if (m_pageNo == 1)
            for (OutLine& l : textLines(main.def->titleLines, main))
                put(std::move(l));
        m_bodyTop = m_y;
        if (m_inBody && m_cur->def->headings) {
            m_bodyTop = m_y + 2;
            OutLine h;
            h.kind = OutLine::Cells;
            h.bold = true;
            h.columns = m_cur->shownColumns;
            for (const ColumnDef& c : m_cur->columns)
                h.cells.append(c.heading);
            put(h);
            OutLine rule;
            rule.kind = OutLine::Rule;
            put(rule);
        }
    }

    void finishPage()
    {
        const Part& main = *m_r.m_parts.front();
        int y = m_r.m_geometry.unitsPerPage;
        for (const TextLine& l : main.def->footerLines)
            y -= l.size > 0 ? 2 : 1;
        m_y = std::max(m_y, y);
        for (const TextLine& l : main.def->footerLines) {
            QList<OutLine> rows = textLine(l, main);
            if (rows.isEmpty()) {
                m_y += l.size > 0 ? 2 : 1;   // the footer keeps its place at the bottom
                continue;
            }
            // A footer line has its one place: a value's later lines go on in it.
            OutLine o = rows.takeFirst();
            for (const OutLine& more : std::as_const(rows))
                for (const auto& part : more.parts)
                    o.parts.append({part.first, part.second.trimmed()});
            put(std::move(o));
        }
        m_sink.page(m_page);
        m_pageOpen = false;
    }

    // A column's sum, exact, of its rows' figures as printed, and the most
    // and fewest decimals they printed with (-1: none given by a row).
    struct Sum {
        db::FigureSum value;
        int most = -1;
        int fewest = -1;
        void add(const CellNumber& n)
        {
            const int d = n.formatted ? n.printed.decimals : n.count;
            if (n.formatted && n.printed.exact)
                value.addNanos(n.printed.nanos);
            else if (n.number)
                value.add(n.value);
            if (d >= 0) {
                most = std::max(most, d);
                fewest = fewest < 0 ? d : std::min(fewest, d);
            }
        }
    };

    // A sum as its column prints it: with the most decimals of its rows (at
    // least the column's "dec", two when it names none). A sum too wide for
    // its column at those takes fewer, as many as fit, down to the fewest
    // its rows printed with: a total of 1,000.00 and 1.123456789 is whole
    // at two decimals and prints as many more as its column holds. Only a
    // sum that does not fit even then is marked.
    static QString sumText(const ColumnDef& c, const Sum& s)
    {
        const int base = c.decimals >= 0 ? c.decimals : 2;
        const int most = std::max(base, s.most);
        const int fewest = std::min(most, std::max(base, s.fewest < 0 ? most : s.fewest));
        for (int k = most; k >= fewest; --k) {
            const QString t = grouped(c, s.value.text(k));
            if (t.size() <= c.width)
                return t;
        }
        return fitted(QString(c.width + 1, QLatin1Char('0')), true, c.width);
    }

    // Sums of a "sum per" column: one per text of its key column, in the
    // order the texts first came; `shown` is the key's cell.
    struct PerSum {
        QString key;
        QString shown;
        Sum sum;
    };
    using PerSums = QList<PerSum>;

    // The sum lines of a group or of the report: the label and the sums, and
    // for columns summed per the text of another column one more line for
    // each further text (that column showing the text beside its sum).
    QList<OutLine> sumLines(const Part& p, const QString& label, const QVector<Sum>& sums,
                            const QVector<PerSums>* per) const
    {
        int firstSum = int(p.columns.size());
        for (int i = 0; i < p.columns.size(); ++i)
            if (p.columns.at(i).sum) {
                firstSum = i;
                break;
            }
        int count = 1;
        if (per)
            for (int i = 0; i < p.columns.size(); ++i)
                if (p.perItem.at(i) >= 0)
                    count = std::max(count, int(per->at(i).size()));
        QList<OutLine> out;
        for (int k = 0; k < count; ++k) {
            OutLine o;
            o.kind = OutLine::Cells;
            o.bold = true;
            o.columns = p.shownColumns;
            o.ruleAbove = k == 0;
            o.spanFirst = std::max(1, firstSum);
            for (int i = 0; i < p.columns.size(); ++i)
                o.cells.append(QString());
            if (k == 0 && !p.columns.isEmpty() && !p.columns.at(0).sum)
                o.cells[0] = label;
            for (int i = 0; i < p.columns.size(); ++i) {
                const ColumnDef& c = p.columns.at(i);
                if (!c.sum)
                    continue;
                if (!per || p.perItem.at(i) < 0) {
                    if (k == 0)
                        o.cells[i] = sumText(c, sums.at(i));
                    continue;
                }
                const PerSums& ps = per->at(i);
                if (k >= ps.size()) {
                    if (k == 0)
                        o.cells[i] = sumText(c, Sum());
                    continue;
                }
                o.cells[i] = sumText(c, ps.at(k).sum);
                // The key column, when shown, names what was summed.
                for (int at = o.spanFirst; at < p.columns.size(); ++at)
                    if (&p.columns.at(at) == p.perKey.at(i))
                        o.cells[at] = ps.at(k).shown;
            }
            out.append(std::move(o));
        }
        return out;
    }

    // The sum lines; a label wider than the columns before the first sum
    // goes on a line of its own above the sums. keepAfter: units that must
    // stand on the page of the sums after them (a group's footer block).
    // plain: a summary form's innermost group, whose sum lines stand for the
    // detail lines (not bold, no rule above).
    void addSumLine(const Part& p, const QString& label, const QVector<Sum>& sums, bool plain = false,
                    const QVector<PerSums>* per = nullptr, int keepAfter = 0)
    {
        QList<OutLine> lines = sumLines(p, label, sums, per);
        if (plain)
            for (OutLine& o : lines) {
                o.bold = false;
                o.ruleAbove = false;
            }
        int room = -1;
        for (int i = 0; i < lines.first().spanFirst && i < p.columns.size(); ++i)
            room += p.columns.at(i).width + 1;
        const bool labelFits = !p.columns.isEmpty() && !p.columns.at(0).sum && label.size() <= room;
        int rest = keepAfter;
        for (const OutLine& o : lines)
            rest += o.units();
        if (!labelFits && !label.trimmed().isEmpty()) {
            OutLine l;
            l.kind = OutLine::Text;
            l.bold = true;
            l.parts.append({AlignLeft, label});
            addLine(l, rest, !plain);
            if (!p.columns.at(0).sum)
                lines.first().cells[0].clear();
        }
        bool first = !plain && (labelFits || label.trimmed().isEmpty());
        for (OutLine& o : lines) {
            rest -= o.units();
            addLine(std::move(o), rest, first);
            first = false;
        }
    }

    // The same value to the last detail: of one type, and for a text the
    // very same characters (a text read again shares them; another text
    // with equal characters is formatted anew, which gives the same cell).
    static inline bool sameValue(const QVariant& a, const QVariant& b)
    {
        const int type = a.metaType().id();
        if (type != b.metaType().id() || type == QMetaType::UnknownType)
            return false;
        switch (type) {
        case QMetaType::QString: {
            const QString& x = *static_cast<const QString*>(a.constData());
            const QString& y = *static_cast<const QString*>(b.constData());
            return x.size() == y.size() && x.constData() == y.constData();
        }
        case QMetaType::LongLong:
            return *static_cast<const qlonglong*>(a.constData()) == *static_cast<const qlonglong*>(b.constData());
        case QMetaType::Double: {
            const double x = *static_cast<const double*>(a.constData()), y = *static_cast<const double*>(b.constData());
            return x == y && std::signbit(x) == std::signbit(y);
        }
        case QMetaType::Nullptr:
            return true;
        default:
            return false;
        }
    }

    static bool sameKey(const QVariant& a, const QVariant& b)
    {
        if (a.isNull() != b.isNull())
            return false;
        if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
            // Equal texts (the usual case within a group) are found without
            // the slower comparison that ignores case.
            const QString& x = *static_cast<const QString*>(a.constData());
            const QString& y = *static_cast<const QString*>(b.constData());
            return x == y || x.compare(y, Qt::CaseInsensitive) == 0;
        }
        return a == b;
    }

    // Runs the subreports placed in the header or footer of group level g
    // (0-based) for the group whose row is m_row; g -1: those placed below
    // the title, for the main report's first row.
    void placedSubreports(int g, bool header)
    {
        const bool wasInBody = m_inBody;
        for (size_t i = 1; i < m_r.m_parts.size(); ++i) {
            Part* sub = m_r.m_parts.at(i).get();
            if (g < 0 ? !sub->def->placeTitle : (sub->def->placeGroup != g + 1 || sub->def->placeHeader != header))
                continue;
            QVariantList params = sub->params;
            for (const auto& slot : sub->linkSlots)
                params[slot.first] = slot.second < m_row.size() ? m_row.at(slot.second) : QVariant();
            // The main report's place is kept while the subreport prints.
            const QVariantList row = m_row;
            const Part* rowPart = m_rowPart;
            Part* cur = m_cur;
            m_cur = sub;
            body(*sub, &params);
            m_cur = cur;
            m_row = row;
            m_rowPart = rowPart;
            m_inBody = wasInBody;
        }
    }

    // Lays out the rows of a report or subreport. placedParams: the bound
    // values of a subreport placed in a group; it prints nothing when the
    // group has no rows of it.
    void body(Part& p, const QVariantList* placedParams = nullptr)
    {
        const ReportDef& def = *p.def;
        const bool isMain = &p == m_r.m_parts.front().get();
        const int ng = int(def.groups.size());
        const int nc = int(p.columns.size());
        QVector<QVector<Sum>> sums(ng + 1, QVector<Sum>(nc));
        QVector<QVector<PerSums>> per(ng + 1, QVector<PerSums>(nc));
        QList<int> perColumns;   // columns summed per the text of another one
        for (int c = 0; c < nc; ++c)
            if (p.perItem.at(c) >= 0)
                perColumns.append(c);
        QVector<qint64> counts(ng + 1, 0);
        QList<int> wrapped;   // columns whose long texts go on over further lines
        for (int c = 0; c < nc; ++c)
            if (p.columns.at(c).wrap)
                wrapped.append(c);
        // Typed reads: on files no QVariant is made twice for a text that
        // repeats the one of the row before (a group's fields).
        bool have = false;
        try {
            const QVariantList& params = placedParams ? *placedParams : p.params;
            if (p.rows)
                p.rows->restart(params);
            else
                // A server hands the main report's rows over in batches; a
                // subreport's, read again for each group, in one round trip.
                p.rows = std::make_unique<db::RowReader>(p.cn, p.sql, params,
                                                         isMain ? db::RowReader::Fetch::InBatches : db::RowReader::Fetch::Whole);
            have = p.rows->next();
        } catch (const db::DbError& e) {
            throw ReportError(ErrDatabase, e.description());
        }
        if (placedParams && !have)
            return;
        const int items = p.itemCount;
        if (isMain && !m_pageOpen) {
            // The first page: its header and title show the first row, and
            // the subreports placed below the title print that row's rows.
            if (have) {
                m_row.resize(items);
                for (int i = 0; i < items; ++i)
                    m_row[i] = p.rows->value(i);
            }
            m_rowPart = &p;
            startPage();
            if (have)
                placedSubreports(-1, true);
        }
        // Page headers printed while another part reads show the main report's row.
        if (m_rowPart == m_r.m_parts.front().get())
            m_mainRow = m_row;
        if (placedParams) {
            m_inBody = false;
            addTextLines(def.titleLines, p, 2);
            emitHeadings(p, 1);
        }
        m_inBody = true;
        if (isMain)
            emitHeadings(p, 1);
        m_rowPart = &p;
        m_row.clear();
        QVariantList prev;
        QVariantList lastValue(nc);   // invalid: no cell formatted yet
        QStringList lastCell(nc);
        QList<int> lastCount(nc, -1);
        QList<CellNumber> numbers(nc);   // each column's value in the current row
        bool any = false;
        auto openGroups = [&](int from) {
            for (int g = from; g < ng; ++g) {
                const GroupDef& gd = def.groups.at(g);
                if (gd.newPage && any && m_y > m_bodyTop) {
                    finishPage();
                    startPage();
                }
                if (gd.hasHeader) {
                    OutLine h;
                    h.kind = OutLine::Text;
                    h.bold = true;
                    h.parts.append({AlignLeft, substitute(gd.header, p)});
                    addLine(h, 1);
                }
                if (isMain)
                    placedSubreports(g, true);
                sums[g].fill(Sum());
                per[g].fill(PerSums());
                counts[g] = 0;
            }
        };
        auto closeGroups = [&](int downTo) {
            const QVariantList keep = m_row;
            m_row = prev;
            for (int g = ng - 1; g >= downTo; --g) {
                const GroupDef& gd = def.groups.at(g);
                m_count = counts[g];
                // The footer block stands on the page of the sums.
                QList<OutLine> block = textLines(gd.footerBlock, p);
                int blockUnits = 0;
                for (const OutLine& o : block)
                    blockUnits += o.units();
                if (p.hasSums || gd.hasFooter) {
                    const QString label = substitute(gd.footer, p);
                    const bool plain = !def.details && g == ng - 1;
                    if (p.hasSums)
                        addSumLine(p, label, sums[g], plain, &per[g], blockUnits);
                    else {
                        OutLine f;
                        f.kind = OutLine::Text;
                        f.bold = !plain;
                        f.parts.append({AlignLeft, label});
                        addLine(f, blockUnits);
                    }
                }
                for (OutLine& o : block) {
                    blockUnits -= o.units();
                    addLine(std::move(o), blockUnits);
                }
                if (isMain)
                    placedSubreports(g, false);
                if (g == 0 && (def.details || ng > 1)) {
                    OutLine blank;
                    addLine(blank);
                }
            }
            m_row = keep;
        };
        try {
            // A part read once is read ahead; a subreport placed in a group
            // reads a few rows each time.
            RowFeed feed(*p.rows, items, have, !placedParams);
            while (feed.next(m_row)) {
                ++m_r.m_rows;
                if (!any) {
                    any = true;
                    openGroups(0);
                } else {
                    int level = ng;
                    for (int g = 0; g < ng; ++g)
                        if (!sameKey(m_row.at(p.groupItem.at(g)), prev.at(p.groupItem.at(g)))) {
                            level = g;
                            break;
                        }
                    if (level < ng) {
                        closeGroups(level);
                        openGroups(level);
                    }
                }
                // Each value as a number once: its decimals, its cell's text
                // and what it adds to the sums. A value that repeats the
                // row before with the same count (a base's number and date
                // on each of its lines) is the same number and keeps its
                // cell text.
                for (int c = 0; c < nc; ++c) {
                    const ColumnDef& col = p.columns.at(c);
                    const QVariant& v = m_row.at(p.columnItem.at(c));
                    const bool rowDec = p.rowDecItem.at(c) >= 0;
                    const int count = rowDec ? rowCount(col.decimals, m_row.at(p.rowDecItem.at(c))) : col.decimals;
                    if (sameValue(v, lastValue[c]) && count == lastCount[c])
                        continue;
                    lastValue[c] = v;
                    lastCount[c] = count;
                    numbers[c] = numberOf(col, v, count, rowDec || col.held);
                    if (def.details)
                        lastCell[c] = cellText(col, v, numbers[c]);
                }
                if (def.details) {
                    OutLine d;
                    d.kind = OutLine::Cells;
                    d.columns = p.shownColumns;
                    d.cells = lastCell;
                    addDetail(p, std::move(d), wrapped);
                }
                for (int c = 0; c < nc; ++c)
                    if (p.columns.at(c).sum && p.perItem.at(c) < 0)
                        for (int g = 0; g <= ng; ++g)
                            sums[g][c].add(numbers[c]);
                for (int c : std::as_const(perColumns)) {
                    const ColumnDef& keyColumn = *p.perKey.at(c);
                    bool figure = false;
                    const QString key = formatValue(keyColumn, m_row.at(p.perItem.at(c)), keyColumn.decimals, &figure);
                    for (int g = 0; g <= ng; ++g) {
                        PerSums& ps = per[g][c];
                        auto it = std::find_if(ps.begin(), ps.end(), [&](const PerSum& e) { return e.key == key; });
                        if (it == ps.end()) {
                            ps.append({key, fitted(key, figure, keyColumn.width), Sum()});
                            it = ps.end() - 1;
                        }
                        it->sum.add(numbers[c]);
                    }
                }
                for (int g = 0; g <= ng; ++g)
                    ++counts[g];
                // The next row is read into the older list, which nothing
                // else holds: no list is copied for a row.
                prev.swap(m_row);
            }
        } catch (const db::DbError& e) {
            throw ReportError(ErrDatabase, e.description());
        }
        if (any) {
            m_row = prev;
            closeGroups(0);
        }
        m_count = counts[ng];
        if (def.grandTotal && (p.hasSums || def.totalExplicit))
            addSumLine(p, substitute(def.totalLabel, p), sums[ng], false, &per[ng]);
        if (!any) {
            OutLine none;
            none.kind = OutLine::Text;
            none.italic = true;
            none.parts.append({AlignLeft, QStringLiteral("No records.")});
            addLine(none);
        }
        m_inBody = false;
        if (!isMain)
            addTextLines(def.summaryLines, p);
    }

    // A detail line; the texts of wrapping columns that are longer than the
    // column go on over further lines, kept on the same page.
    void addDetail(const Part& p, OutLine d, const QList<int>& wrapped)
    {
        if (wrapped.isEmpty()) {
            addLine(std::move(d));
            return;
        }
        QList<QStringList> pieces;
        int extra = 0;
        for (int c : wrapped) {
            const int w = p.columns.at(c).width;
            if (d.cells.at(c).size() <= w) {
                pieces.append(QStringList());
                continue;
            }
            QStringList parts = wrapText(d.cells.at(c), w);
            d.cells[c] = parts.takeFirst();
            extra = std::max(extra, int(parts.size()));
            pieces.append(parts);
        }
        addLine(d, extra);
        for (int k = 0; k < extra; ++k) {
            OutLine more;
            more.kind = OutLine::Cells;
            more.columns = p.shownColumns;
            for (int c = 0; c < d.cells.size(); ++c)
                more.cells.append(QString());
            for (int i = 0; i < wrapped.size(); ++i)
                if (k < pieces.at(i).size())
                    more.cells[wrapped.at(i)] = pieces.at(i).at(k);
            addLine(std::move(more));
        }
    }

    PreparedReport& m_r;
    PageSink& m_sink;
    int m_total;
    QDateTime m_now;
    int m_capacity = 60;
    int m_pageNo = 0;
    int m_y = 0;
    int m_bodyTop = 0;
    bool m_inBody = false;
    bool m_pageOpen = false;
    Page m_page;
    Part* m_cur = nullptr;
    QVariantList m_row;          // the current row of m_rowPart
    const Part* m_rowPart = nullptr;
    QVariantList m_mainRow;      // the main report's last row, once a subreport reads
    qint64 m_count = 0;   // rows of the group whose footer is being written
    mutable QHash<const TextPiece*, Place> m_places;
};

int PreparedReport::layout(PageSink& sink, int totalPages)
{
    m_rows = 0;
    Layouter l(*this, sink, totalPages);
    return l.run();
}

// ------------------------------------------------------------ text

QString TextSink::lineText(const OutLine& l, int width)
{
    QString out;
    appendLineText(out, l, width);
    return out;
}

void TextSink::appendLineText(QString& out, const OutLine& l, int width)
{
    const qsizetype start = out.size();
    auto spaces = [&out](qsizetype n) {
        if (n > 0)
            out.resize(out.size() + n, QLatin1Char(' '));
    };
    switch (l.kind) {
    case OutLine::Blank:
        return;
    case OutLine::Rule:
        if (width > 0)
            out.resize(start + width, QLatin1Char('-'));
        return;
    case OutLine::Text: {
        QString byAlign[3];
        for (const auto& part : l.parts) {
            QString& s = byAlign[part.first];
            if (!s.isEmpty() && !part.second.isEmpty())
                s += QLatin1Char(' ');
            s += part.second;
        }
        spaces(width);
        QChar* buf = out.data() + start;
        auto place = [&](const QString& s, int at) {
            for (int i = 0; i < s.size(); ++i)
                if (at + i >= 0 && at + i < width)
                    buf[at + i] = s.at(i);
        };
        place(byAlign[AlignCenter], std::max(0, (width - int(byAlign[AlignCenter].size())) / 2));
        place(byAlign[AlignRight], std::max(0, width - int(byAlign[AlignRight].size())));
        place(byAlign[AlignLeft], 0);
        break;
    }
    case OutLine::Cells: {
        // Written into room made once for the whole line: no cell is longer
        // than its columns, blanks between them included.
        const QList<ColumnDef>& cols = *l.columns;
        qsizetype room = 0;
        for (const ColumnDef& c : cols)
            room += std::max(0, c.width) + 1;
        out.resize(start + room);
        QChar* const begin = out.data() + start;
        QChar* at = begin;
        auto blanks = [&at](int n) {
            for (; n > 0; --n)
                *at++ = QLatin1Char(' ');
        };
        int i = 0;
        int cell = 0;
        while (i < cols.size() && cell < l.cells.size()) {
            int w = cols.at(i).width;
            const int span = cell == 0 ? l.spanFirst : 1;
            for (int k = 1; k < span && i + k < cols.size(); ++k)
                w += cols.at(i + k).width + 1;
            QStringView t(l.cells.at(cell));
            if (t.size() > w)
                t = t.left(std::max(0, w));
            const int align = span > 1 ? AlignLeft : cols.at(i).align;
            const int pad = w - int(t.size());
            if (i > 0)
                *at++ = QLatin1Char(' ');
            const int before = align == AlignRight ? pad : align == AlignCenter ? pad / 2 : 0;
            blanks(before);
            at = std::copy(t.begin(), t.end(), at);
            blanks(pad - before);
            i += span;
            cell += span;
        }
        out.truncate(start + (at - begin));
        break;
    }
    }
    // No blanks at the end of a line.
    qsizetype end = out.size();
    while (end > start && out.at(end - 1) == QLatin1Char(' '))
        --end;
    out.truncate(end);
}

void TextSink::page(const Page& p)
{
    // One text for the page, its room kept from page to page.
    QString& out = m_buf;
    out.resize(0);
    if (!m_first)
        out += QLatin1Char('\f');
    m_first = false;
    int y = 0;
    for (const PlacedLine& pl : p.lines) {
        while (y < pl.y) {
            out += QLatin1Char('\n');
            ++y;
        }
        appendLineText(out, pl.line, m_g.textWidth);
        out += QLatin1Char('\n');
        ++y;
        if (pl.line.units() > 1) {
            out += QLatin1Char('\n');
            ++y;
        }
    }
    m_out->write(out.toUtf8());
}

// ------------------------------------------------------------ word processor (RTF)

RtfSink::RtfSink(QIODevice* out, const PageGeometry& g) : m_out(out), m_g(g)
{
    // Twips: 1440 an inch, 56.7 a millimetre.
    const QSizeF mm = g.pageMm();
    const int pw = int(std::lround(mm.width() * 56.693));
    const int ph = int(std::lround(mm.height() * 56.693));
    auto tw = [](double v) { return int(std::lround(v * 56.693)); };
    const int ml = tw(g.margins.left()), mt = tw(g.margins.top()), mr = tw(g.margins.right()), mb = tw(g.margins.bottom());
    // Courier is 0.6 em wide: the largest size that fits the text width.
    const double pt = std::min(10.0, (pw - ml - mr) / 20.0 / (g.textWidth * 0.6));
    const int halfPoints = std::max(8, int(pt * 2));
    const int lineTwips = (ph - mt - mb) / g.unitsPerPage;
    QString head = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}");
    head += QStringLiteral("\\paperw%1\\paperh%2\\margl%3\\margr%4\\margt%5\\margb%6").arg(pw).arg(ph).arg(ml).arg(mr).arg(mt).arg(mb);
    if (g.landscape)
        head += QStringLiteral("\\landscape");
    head += QStringLiteral("\\f0\\fs%1\\sl-%2\\slmult0\n").arg(halfPoints).arg(lineTwips);
    m_out->write(head.toLatin1());
}

static QString rtfEscape(const QString& s)
{
    const bool plain = std::all_of(s.cbegin(), s.cend(), [](QChar c) {
        return c.unicode() <= 127 && c != QLatin1Char('\\') && c != QLatin1Char('{') && c != QLatin1Char('}');
    });
    if (plain)
        return s;
    QString out;
    for (const QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            out += QLatin1Char('\\') + QString(c);
        else if (c.unicode() > 127)
            out += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
        else
            out += c;
    }
    return out;
}

void RtfSink::page(const Page& p)
{
    QString out;
    if (!m_first)
        out += QStringLiteral("\\page\n");
    m_first = false;
    int y = 0;
    for (const PlacedLine& pl : p.lines) {
        while (y < pl.y) {
            out += QStringLiteral("\\par\n");
            ++y;
        }
        const QString text = rtfEscape(TextSink::lineText(pl.line, m_g.textWidth));
        out += pl.line.bold ? QStringLiteral("{\\b ") + text + QStringLiteral("}") : text;
        out += QStringLiteral("\\par\n");
        y += pl.line.units();
        if (pl.line.units() > 1)
            out += QStringLiteral("\\par\n");
    }
    m_out->write(out.toLatin1());
}

void RtfSink::finish() { m_out->write("}\n"); }

// ------------------------------------------------------------ painting

namespace {

struct Fonts {
    QFont normal, bold, italic, large;
    QFontMetricsF fmNormal{QFont()}, fmBold{QFont()}, fmItalic{QFont()}, fmLarge{QFont()};
    double unitH = 0, charW = 0;
};

Fonts makeFonts(QPainter& painter, const QRectF& area, const PageGeometry& g)
{
    Fonts f;
    f.unitH = area.height() / g.unitsPerPage;
    // A line holds charsAcross characters of the normal type; wider columns
    // make the type smaller.
    f.charW = area.width() / std::max(g.textWidth, g.charsAcross);
    QFont base(QStringLiteral("DejaVu Sans"));
    base.setStyleHint(QFont::SansSerif);
    // The em follows the column width so that a bold digit (0.7 em) still
    // fits one character of a column, and never outgrows the line.
    const double px = std::max(1.0, std::min(f.unitH * 0.72, f.charW * 1.4));
    base.setPixelSize(std::max(1, int(px)));
    f.normal = base;
    f.bold = base;
    f.bold.setBold(true);
    f.italic = base;
    f.italic.setItalic(true);
    f.large = f.bold;
    f.large.setPixelSize(std::max(1, int(std::min(f.unitH * 1.3, px * 1.5))));
    QPaintDevice* dev = painter.device();
    f.fmNormal = QFontMetricsF(f.normal, dev);
    f.fmBold = QFontMetricsF(f.bold, dev);
    f.fmItalic = QFontMetricsF(f.italic, dev);
    f.fmLarge = QFontMetricsF(f.large, dev);
    return f;
}

// The glyphs of one font, for drawing texts without shaping each of them:
// a character's glyph and advance, and what a pair of characters does to
// the place of the second (kerning), are measured once by the same shaping
// that drawText uses; a report's cells repeat few characters. Texts with
// characters outside the plain Latin ranges or outside the font, or with
// a pair that the font joins into one glyph, are not taken.
class GlyphCache {
public:
    GlyphCache(const QFont& font, QPaintDevice* dev) : m_font(font, dev), m_fm(font, dev) {}

    // The text's glyphs, their places from its start on its base line, and
    // its width; false when the text needs the full shaping.
    bool shape(const QString& t, QList<quint32>& glyphs, QList<QPointF>& positions, double& width)
    {
        const qsizetype n = t.size();
        glyphs.resize(n);
        positions.resize(n);
        double x = 0;
        char16_t prev = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = t.at(i).unicode();
            if (!plain(c))
                return false;
            const Glyph& g = glyph(c);
            if (g.state < 0)
                return false;
            if (i > 0) {
                const double k = kern(prev, c);
                if (std::isnan(k))
                    return false;
                x += k;
            }
            glyphs[i] = g.index;
            positions[i] = QPointF(x, 0);
            x += g.advance;
            prev = c;
        }
        width = x;
        return true;
    }
    const QRawFont& rawFont() const { return m_raw; }

private:
    struct Glyph {
        quint32 index = 0;
        double advance = 0;
        qint8 state = 0;   // 0 not yet measured, 1 drawn glyph by glyph, -1 not
    };
    static constexpr char16_t kPlainEnd = 0x300;   // combining marks start here

    static bool plain(char16_t c) { return c >= 0x20 && c < kPlainEnd && !(c >= 0x7f && c < 0xa0) && c != 0xad; }

    bool runOf(const QString& s, QGlyphRun& run) const
    {
        QTextLayout tl(s, m_font);
        tl.beginLayout();
        tl.createLine();
        tl.endLayout();
        const QList<QGlyphRun> runs = tl.glyphRuns();
        if (runs.size() != 1)
            return false;
        run = runs.first();
        return true;
    }

    const Glyph& glyph(char16_t c)
    {
        Glyph& g = m_glyphs[c];
        if (g.state != 0)
            return g;
        g.state = -1;
        QGlyphRun r;
        const QString s(QChar{c});
        if (runOf(s, r) && r.glyphIndexes().size() == 1 && r.glyphIndexes().first() != 0) {
            if (m_raw.isValid() || (m_raw = r.rawFont()).isValid()) {
                if (r.rawFont() == m_raw) {
                    g.index = r.glyphIndexes().first();
                    g.advance = m_fm.horizontalAdvance(s);
                    g.state = 1;
                }
            }
        }
        return g;
    }

    double kern(char16_t a, char16_t b)
    {
        const quint32 key = quint32(a) << 16 | b;
        const auto it = m_kern.constFind(key);
        if (it != m_kern.cend())
            return it.value();
        double k = std::numeric_limits<double>::quiet_NaN();
        QGlyphRun r;
        const QChar pair[2] = {QChar{a}, QChar{b}};
        if (runOf(QString(pair, 2), r) && r.rawFont() == m_raw) {
            const QList<quint32> gi = r.glyphIndexes();
            const QList<QPointF> pos = r.positions();
            if (gi.size() == 2 && pos.size() == 2 && gi.at(0) == m_glyphs[a].index && gi.at(1) == m_glyphs[b].index &&
                pos.at(0).y() == pos.at(1).y())
                k = pos.at(1).x() - pos.at(0).x() - m_glyphs[a].advance;
        }
        m_kern.insert(key, k);
        return k;
    }

    QFont m_font;
    QFontMetricsF m_fm;
    QRawFont m_raw;
    Glyph m_glyphs[kPlainEnd];
    QHash<quint32, double> m_kern;
};

}  // namespace

// What a painter sink keeps from page to page: its fonts and their glyphs.
struct PaintCache {
    PaintCache(QPainter& painter, const QRectF& area, const PageGeometry& g)
        : fonts(makeFonts(painter, area, g)),
          normal(fonts.normal, painter.device()),
          bold(fonts.bold, painter.device()),
          italic(fonts.italic, painter.device()),
          large(fonts.large, painter.device())
    {
    }
    Fonts fonts;
    GlyphCache normal, bold, italic, large;
};

namespace {

void paintPageWith(QPainter& painter, const QRectF& area, const Fonts& f, PaintCache* cache, const Page& page)
{
    const QPen textPen(Qt::black);
    QPen rulePen(Qt::black);
    rulePen.setWidthF(std::max(1.0, f.unitH / 20));
    painter.setPen(textPen);
    const QFont* current = nullptr;
    GlyphCache* glyphs = nullptr;
    auto use = [&](const OutLine& l) -> const QFontMetricsF& {
        const QFont* want = l.size > 0 ? &f.large : l.bold ? &f.bold : l.italic ? &f.italic : &f.normal;
        if (want != current) {
            painter.setFont(*want);
            current = want;
            if (cache)
                glyphs = l.size > 0 ? &cache->large : l.bold ? &cache->bold : l.italic ? &cache->italic : &cache->normal;
        }
        return l.size > 0 ? f.fmLarge : l.bold ? f.fmBold : l.italic ? f.fmItalic : f.fmNormal;
    };
    const double gap = f.charW * 0.9;
    QList<quint32> glyphIndexes;
    QList<QPointF> positions;
    auto drawIn = [&](const QFontMetricsF& fm, double x, double w, double top, double h, int align, const QString& text) {
        if (text.isEmpty())
            return;
        QString t = text;
        double adv = 0;
        bool asGlyphs = glyphs && glyphs->shape(t, glyphIndexes, positions, adv);
        if (!asGlyphs)
            adv = fm.horizontalAdvance(t);
        // A right-aligned figure may use the gap before its column rather than lose digits.
        if (align == AlignRight && adv > w && adv <= w + gap) {
            x -= adv - w;
            w = adv;
        }
        if (adv > w) {
            t = fm.elidedText(t, Qt::ElideRight, w);
            adv = fm.horizontalAdvance(t);
            asGlyphs = false;
        }
        const double tx = align == AlignRight ? x + w - adv : align == AlignCenter ? x + (w - adv) / 2 : x;
        const double base = top + (h + fm.ascent() - fm.descent()) / 2;
        if (asGlyphs) {
            QGlyphRun run;
            run.setRawFont(glyphs->rawFont());
            run.setGlyphIndexes(glyphIndexes);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(tx, base), run);
        } else {
            painter.drawText(QPointF(tx, base), t);
        }
    };
    for (const PlacedLine& pl : page.lines) {
        const OutLine& l = pl.line;
        const double top = area.top() + pl.y * f.unitH;
        const double h = l.units() * f.unitH;
        switch (l.kind) {
        case OutLine::Blank:
            break;
        case OutLine::Rule: {
            painter.setPen(rulePen);
            const double y = top + h / 2;
            painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            painter.setPen(textPen);
            break;
        }
        case OutLine::Text: {
            const QFontMetricsF& fm = use(l);
            QString byAlign[3];
            for (const auto& part : l.parts) {
                QString& s = byAlign[part.first];
                if (!s.isEmpty() && !part.second.isEmpty())
                    s += QLatin1Char(' ');
                s += part.second;
            }
            for (int a = 0; a < 3; ++a)
                drawIn(fm, area.left(), area.width(), top, h, a, byAlign[a]);
            break;
        }
        case OutLine::Cells: {
            const QFontMetricsF& fm = use(l);
            const QList<ColumnDef>& cols = *l.columns;
            double x = area.left();
            int i = 0, cell = 0;
            while (i < cols.size() && cell < l.cells.size()) {
                const int span = cell == 0 ? l.spanFirst : 1;
                int chars = cols.at(i).width;
                for (int k = 1; k < span && i + k < cols.size(); ++k)
                    chars += cols.at(i + k).width + 1;
                const double w = chars * f.charW;
                const int align = span > 1 ? AlignLeft : cols.at(i).align;
                if (l.ruleAbove && span == 1 && cols.at(i).sum) {
                    painter.setPen(rulePen);
                    painter.drawLine(QPointF(x, top + 1), QPointF(x + w, top + 1));
                    painter.setPen(textPen);
                }
                drawIn(fm, x, w, top, h, align, l.cells.at(cell));
                x += w + f.charW;
                i += span;
                cell += span;
            }
            break;
        }
        }
    }
}

}  // namespace

PainterSink::PainterSink(QPainter* p, const QRectF& area, const PageGeometry& g, std::function<void()> newPage)
    : m_p(p), m_area(area), m_g(g), m_newPage(std::move(newPage))
{
}

PainterSink::~PainterSink() = default;

void PainterSink::page(const Page& p)
{
    if (!m_first && m_newPage)
        m_newPage();
    m_first = false;
    if (!m_cache)
        m_cache = std::make_unique<PaintCache>(*m_p, m_area, m_g);
    paintPageWith(*m_p, m_area, m_cache->fonts, m_cache.get(), p);
}

void PainterSink::paintPage(QPainter& painter, const QRectF& area, const PageGeometry& g, const Page& page)
{
    paintPageWith(painter, area, makeFonts(painter, area, g), nullptr, page);
}

namespace {

// Qt's PDF engine builds each page's content stream in a buffer that it frees
// once the page is written, and the C library by default hands buffers of
// that size back to the kernel (unmapped, or trimmed off the heap's top):
// every page then grows its buffer anew from fresh pages, each one faulted
// in and zeroed. The process keeps freed memory for the next page instead
// (set once; it holds for the process's later work too, at the cost of
// keeping up to the thresholds below mapped).
void keepPageBuffers()
{
#ifdef __GLIBC__
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TOP_PAD, 16 * 1024 * 1024);
        return true;
    }();
    (void)kept;
#endif
}

}  // namespace

void WritePdf(QIODevice* out, const PageGeometry& g, const std::function<void(PageSink&)>& produce,
              const QString& title)
{
    keepPageBuffers();
    QPdfWriter w(out);
    w.setResolution(300);
    w.setTitle(title);
    w.setCreator(QStringLiteral("Quorvel report engine"));
    w.setPageLayout(g.pageLayout());
    QPainter p(&w);
    const QRectF area(QPointF(0, 0), QSizeF(w.width(), w.height()));
    PainterSink sink(&p, area, g, [&w] { w.newPage(); });
    produce(sink);
    p.end();
}

}  // namespace rpt
