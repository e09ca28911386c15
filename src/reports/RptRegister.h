// The document and rejection registers: one dialog for every layout
// (date-wise, product-wise, party-wise, product-wise by group, product-wise
// party-wise, party-wise product-wise, summary), driven by a table of
// variants registered under each window's class name. The menu item hands
// over the document kind in G.intRptDocId and the caption; the dialog hands
// the report engine the year and masters files, a selection on company,
// year, kind, dates and the chosen product or party, and the title.
#pragma once

#include "reports/RptDlgFrame.h"

class QGroupBox;
class QLabel;
class QRadioButton;

namespace ui {
class ComboBox;
}

class RptRegister : public RptDlgFrame {
    Q_OBJECT
public:
    enum Layout { DateWise, PrdWise, PrtyWise, PrdGrpWise, PrdPrtyWise, PrtyPrdWise, Summary };

    struct Variant {
        const char* className;
        const char* caption;
        Layout layout;
        bool rejection;          // lines with a rejected quantity, one fixed template
        int width, height, left, top;   // twips
    };
    // Every register window, in the order of the menus' layouts.
    static const QList<Variant>& Variants();
    static const Variant* FindVariant(const QString& className);

    explicit RptRegister(const Variant& v, QWidget* parent = nullptr);

    const Variant& variant() const { return m_v; }

    // The kind's name in this window's title ("" for a kind without one).
    static QString KindName(Layout layout, int kind);
    // The template a run of the layout hands over for the kind, with its
    // leading backslash ("" when the layout has none for the kind).
    static QString TemplateFor(const Variant& v, int kind);
    // Every template name any register can hand over.
    static QStringList AllTemplates();

    HandOver ReportHandOver() override;
    void RunReport() override;
    bool OwnChecks() override;

    // Resolves the typed or chosen name of a selection box into its Tag
    // (false, with the message, when the name is not in the masters).
    bool ResolveSelection(ui::ComboBox* box, bool products);

    // Selection controls (null when the layout has none).
    QGroupBox* fraProducts = nullptr;
    QRadioButton* OptAll = nullptr;
    QRadioButton* OptSelected = nullptr;
    ui::ComboBox* CmbSelected = nullptr;
    QGroupBox* fraParties = nullptr;
    QRadioButton* OptAllPrty = nullptr;
    QRadioButton* OptSelPrty = nullptr;
    ui::ComboBox* CmbSelPrty = nullptr;
    QLabel* lblParty = nullptr;
    ui::ComboBox* cboParty = nullptr;

private:
    void FillSelLists();
    void fillProducts(ui::ComboBox* box);
    void fillParties(ui::ComboBox* box);
    void fillAllAccounts();
    ui::ComboBox* addSelection(const QString& title, QGroupBox*& frame, QRadioButton*& all, QRadioButton*& selected,
                               const QString& allName, const QString& selName, const QString& boxName, bool products,
                               bool clearOnAll);
    QString selectionText(int kind) const;
    QString titleText(int kind) const;

    Variant m_v;
    bool m_partyListShown = false;
};

void RegisterRegisterWindows();
