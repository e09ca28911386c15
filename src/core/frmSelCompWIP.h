// The chooser of the source company and year of a merge: the company and
// year tree of another installation of this program. The choice comes back
// in G.intMrgNewId and G.intMrgOldId (0 when cancelled).
#pragma once

#include "core/EnterTabDialog.h"
#include "platform/db/Database.h"

class QPushButton;
namespace ui { class TreeView; }

class frmSelCompWIP : public EnterTabDialog {
    Q_OBJECT
public:
    explicit frmSelCompWIP(QWidget* parent = nullptr);

    // Opens the system database of the installation in the folder, read only.
    // False, after a message, when the folder holds no installation of this
    // program (the tree then stays empty).
    bool OpenConnection(const QString& StrPath);
    // The folder given to OpenConnection.
    QString sourceFolder() const { return m_folder; }

    // OK: the chosen year and its company into the context, then closes.
    bool cmdOk_Click();
    // Makes sure the current company's masters hold the account with id 29.
    static void EnsureTdsAccount();

    QString rememberedKey() const { return m_key; }

    ui::TreeView* TvwNewOld;
    QPushButton* cmdOk;
    QPushButton* cmdCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    db::ConnPtr m_cn;
    QString m_folder;
    QString m_key;
    bool m_filled = false;
};
