/*
 * Keeps file views from opening files to choose their icons. The provider fetches three icons when
 * it is built and then picks among them by QFileInfo's root and directory tests; MakeFileDialog
 * and UseNameOnlyIcons hand the same static instance to dialogs and models.
 */
#include "platform/ui/FileViews.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>

namespace ui {

NameOnlyIconProvider::NameOnlyIconProvider()
    : m_drive(QFileIconProvider::icon(Drive)), m_folder(QFileIconProvider::icon(Folder)), m_file(QFileIconProvider::icon(File))
{
}

QIcon NameOnlyIconProvider::icon(IconType type) const
{
    switch (type) {
    case Drive:
        return m_drive;
    case File:
        return m_file;
    default:
        return m_folder;
    }
}

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const
{
    // A root is a directory too, so it has to be tested first.
    if (info.isRoot())
        return m_drive;
    return info.isDir() ? m_folder : m_file;
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const
{
    if (info.isRoot())
        return QStringLiteral("Drive");
    if (info.isDir())
        return QStringLiteral("Folder");
    const QString suffix = info.suffix();
    // The suffix is what follows the last dot: a.tar.gz gives "GZ File".
    return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
}

NameOnlyIconProvider* nameOnlyIcons()
{
    static NameOnlyIconProvider provider;
    return &provider;
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const QString& caption, const QString& folder)
{
    // Made at the first call, shared by later dialogs and removed when the program ends normally.
    static QTemporaryDir empty;
    auto dialog = std::make_unique<QFileDialog>(parent, caption, empty.isValid() ? empty.path() : QDir::rootPath());
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setIconProvider(nameOnlyIcons());
    dialog->setDirectory(folder.isEmpty() ? QDir::currentPath() : folder);
    return dialog;
}

void UseNameOnlyIcons(QFileSystemModel* model) { model->setIconProvider(nameOnlyIcons()); }

}  // namespace ui
