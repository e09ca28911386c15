// The seventeen note window classes: each is the one note window (frmNote)
// under its own class name, for its kind. frmDCSale serves 128 and 209 and
// frmDCProcess 130, told by the opener (intLocDocId); frmGRNNonRet serves 125
// and 199 and loads when AssignId tells it its kind.
#pragma once

#include "documents/frmNote.h"

namespace notes {

class frmDCSale : public frmNote {
    Q_OBJECT
public:
    explicit frmDCSale(int docId = 128, QWidget* parent = nullptr) : frmNote(QStringLiteral("frmDCSale"), docId, parent) {}
};

class frmDCProcess : public frmNote {
    Q_OBJECT
public:
    explicit frmDCProcess(int docId = 130, QWidget* parent = nullptr) : frmNote(QStringLiteral("frmDCProcess"), docId, parent) {}
};

class frmGDNReturn : public frmNote {
    Q_OBJECT
public:
    explicit frmGDNReturn(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGDNReturn"), 158, parent) {}
};

class frmGDNPrRet : public frmNote {
    Q_OBJECT
public:
    explicit frmGDNPrRet(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGDNPrRet"), 173, parent) {}
};

class frmGDNCharge : public frmNote {
    Q_OBJECT
public:
    explicit frmGDNCharge(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGDNCharge"), 157, parent) {}
};

class frmGDNRej : public frmNote {
    Q_OBJECT
public:
    explicit frmGDNRej(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGDNRej"), 156, parent) {}
};

class frmGDNLineRej : public frmNote {
    Q_OBJECT
public:
    explicit frmGDNLineRej(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGDNLineRej"), 152, parent) {}
};

class frmGDNOnLoan : public frmNote {
    Q_OBJECT
public:
    explicit frmGDNOnLoan(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGDNOnLoan"), 159, parent) {}
};

class frmDCReSale : public frmNote {
    Q_OBJECT
public:
    explicit frmDCReSale(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmDCReSale"), 131, parent) {}
};

class frmGRNNonRet : public frmNote {
    Q_OBJECT
public:
    explicit frmGRNNonRet(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGRNNonRet"), 0, parent) {}
};

class FrmGRNProcess : public frmNote {
    Q_OBJECT
public:
    explicit FrmGRNProcess(QWidget* parent = nullptr) : frmNote(QStringLiteral("FrmGRNProcess"), 172, parent) {}
};

class frmGRNReturn : public frmNote {
    Q_OBJECT
public:
    explicit frmGRNReturn(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGRNReturn"), 126, parent) {}
};

class frmGRNReSale : public frmNote {
    Q_OBJECT
public:
    explicit frmGRNReSale(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGRNReSale"), 127, parent) {}
};

class frmGRNSalRet : public frmNote {
    Q_OBJECT
public:
    explicit frmGRNSalRet(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGRNSalRet"), 168, parent) {}
};

class frmGRNVendor : public frmNote {
    Q_OBJECT
public:
    explicit frmGRNVendor(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGRNVendor"), 166, parent) {}
};

class frmGRNNonMst : public frmNote {
    Q_OBJECT
public:
    explicit frmGRNNonMst(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGRNNonMst"), 169, parent) {}
};

class frmGRNOnLoan : public frmNote {
    Q_OBJECT
public:
    explicit frmGRNOnLoan(QWidget* parent = nullptr) : frmNote(QStringLiteral("frmGRNOnLoan"), 167, parent) {}
};

// A new window of a note class; kind: the opener's intLocDocId (frmDCSale,
// frmDCProcess; 0 for the class's first kind). nullptr for another class.
frmNote* CreateNoteWindow(const QString& className, int kind = 0);

// Registers the seventeen classes by their class names, so that the menu
// items of the nineteen kinds open them.
void RegisterNoteWindows();

}  // namespace notes
