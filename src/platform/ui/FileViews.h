// Icons for every file dialog and folder view the program shows. Qt's own
// icon provider asks the system which kind a file is, and that reads the
// start of any file whose name does not tell: an open and a close of the
// program's own database files, which drops every lock SQLite holds on them
// in this process (locks belong to the process, not to the open file).
// This provider decides from names and the file system's entry only.
#pragma once

#include <QFileIconProvider>

#include <memory>

class QFileDialog;
class QFileSystemModel;
class QWidget;

namespace ui {

class NameOnlyIconProvider : public QFileIconProvider {
public:
    // Made in the program's main thread: the icons are taken from the style
    // there once; a folder view's gatherer thread only hands out copies.
    NameOnlyIconProvider();
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;

private:
    QIcon m_drive, m_folder, m_file;
};

// The one provider of the process.
NameOnlyIconProvider* nameOnlyIcons();

// A file dialog that reads no file's contents, turned to `folder` (the
// current folder when empty). It is made on an empty folder and its
// provider replaced before it lists another: a dialog lists its first folder
// as it is made, too early for a provider set afterwards. Qt's own dialog,
// never the desktop's (which would read files in this process too).
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, const QString& caption, const QString& folder = QString());

// A file system model that reads no file's contents; call before its root is set.
void UseNameOnlyIcons(QFileSystemModel* model);

}  // namespace ui
