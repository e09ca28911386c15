// Printing a list view under the company header and the heading lines of
// its Tag (each line ended by "~"): text mode writes an 80-column text file
// for a dot-matrix printer, LvwPrint.txt in the program's folder, with the
// printer's codes for normal (18), condensed (15) and expanded (14) print,
// and sends it to the company's printer (PrintSet.PrintName) or, for "LPT1"
// and a printer that is not installed, to the default raw queue; a printer
// port (a path) that does not exist is reported and nothing is sent. Printer
// mode draws the same content on the system printer.
#pragma once

#include <QString>
#include <QStringList>

namespace ui {
class ListView;
}

// What printing reads of a list view.
struct LvwColumn {
    int width = 0;   // twips; 0 hides the column
    QString title;
    int align = 0;   // 0 left, 1 right, 2 centre
};
struct LvwItem {
    QString text;
    bool bold = false;
    QStringList subItems;   // the cells after the first; missing ones print empty
};
struct LvwContent {
    QList<LvwColumn> columns;
    QList<LvwItem> items;
    QString tag;
};
LvwContent LvwContentOf(const ui::ListView* list);

// The company header lines of a print.
struct LvwCompany {
    QString name, add1, add2, city, pin, state, country, phone, phone2;
};
LvwCompany CurrentCompany();

// The lines of the text print (without line ends), pages of pageLines
// lines counted as the dot-matrix printer counts them.
QStringList LvwTextLines(const LvwContent& c, const LvwCompany& company, int pageLines);

// The printer of the company for text prints: the name stored in PrintSet
// when it is "LPT1" (any case, blanks around it) or names an installed
// printer, else "".
QString GetPrinterName(int newId);

// Mode 0: text print into LvwPrint.txt, sent unless noSend is not 0; mode
// 1: the system printer; any other mode prints nothing. pageLines 0 takes
// the page length from the system printer. False when the print failed
// (reported under "Information Message").
bool PrintLvw(ui::ListView* list, int mode, int noSend, int pageLines = 0);
bool PrintLvw(const LvwContent& content, int mode, int noSend, int pageLines = 0);
