// A list view filled with rows grouped by levels (for instance main group and
// group): a header row when a group starts, a total row when it ends, a blank
// separator row before a new group, and a grand total. Each level has its
// header text, its total label and its colour; the columns say which carry
// totals and which of those are bold and coloured. Group keys are compared
// trimmed and without regard to case, each level by itself: a level's total
// is written when the next row's key of that level differs.
//
//   GroupedList g(lvw, {{"Main group Total", Qt::blue, ""}, {"  Sub group Total", Qt::magenta, "  "}});
//   g.setTotals(figureColumns, styledColumns);
//   g.addRow({main, sub}, cells, figures);   // figures by column; only the total columns are read
//   g.finish("Grand Total");
//
// A list may put its group names and total labels into another column than
// the first (setLabelColumn), give a level a header text of its own beside
// its key (a product keyed by its id, headed by its name), write no grand
// total (finish with an empty label), and count the end of the list as an
// empty key, so that a last group without a name ends without its total.
#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <optional>

class QLabel;
class QPushButton;
namespace ui {
class ListView;
}

// The window of the grouped list viewers: a bold, boxed heading label
// lblHdng above the list lvwLedger and the button cmdClose "C&lose", which
// Escape presses too; placed at left 10, top 1000, 11880 by 7200 twips.
class GroupedListViewer : public QDialog {
    Q_OBJECT
public:
    explicit GroupedListViewer(QWidget* parent = nullptr);

    QLabel* lblHdng = nullptr;
    ui::ListView* lvwLedger = nullptr;
    QPushButton* cmdClose = nullptr;
};

class GroupedList {
public:
    struct Level {
        QString totalLabel;    // "Main group Total"
        QColor colour;
        QString headerIndent;  // put before the group's name on its header row
        bool bold = true;      // header and total cells bold
    };
    GroupedList(ui::ListView* list, QList<Level> levels);

    // The columns that carry totals, and those whose total cells are bold and coloured.
    void setTotals(const QSet<int>& totalColumns, const QSet<int>& styledColumns);

    // The column of the group names and total labels (0 unless set).
    void setLabelColumn(int column) { m_label = column; }
    // The end of the list counts as an empty key (no total for a last group
    // whose key is empty); otherwise every open group ends with its total.
    void setEndAsEmptyKey(bool on) { m_endEmpty = on; }

    // headers: the header text of each level when it differs from its key.
    void addRow(const QStringList& keys, const QStringList& cells, const QVector<double>& figures,
                const QStringList& headers = {});
    // Ends the last groups and writes the grand total (black); no grand
    // total for an empty label.
    void finish(const QString& grandLabel);

    // Numbers as the lists show them: two decimals, no thousands separator.
    static QString Figure(double v);

private:
    struct Pending {
        QStringList keys, cells, headers;
        QVector<double> figures;
    };
    void process(const Pending& row, const QStringList* nextKeys);
    int addLine(const QString& label, const QColor& colour, bool bold);
    void totalLine(const QString& label, const QVector<double>& sums, const QColor& colour, bool bold);

    ui::ListView* m_list;
    QList<Level> m_levels;
    QSet<int> m_total, m_styled;
    QList<bool> m_new;               // a new group starts at this level
    QList<QString> m_current;        // the remembered name of each level
    QList<QVector<double>> m_sums;   // per level, then the grand total last
    bool m_anyRow = false;
    int m_label = 0;
    bool m_endEmpty = false;
    std::optional<Pending> m_pending;
};
