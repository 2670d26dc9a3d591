/*
 * Asks for a save path through the chooser when one is set; otherwise a save dialog opens in the
 * folder of the last accepted path. A cancel gives an empty string.
 */
#include "ui/save_path.h"

#include <QFileDialog>
#include <QFileInfo>

namespace vorna3::ui {

QString SavePathAsker::Ask(QWidget* parent, const QString& title, const QString& filter,
                           const QString& name, const QString& extension) {
  // The chooser bypasses the dialog and never updates lastDir_.
  if (chooser_) return chooser_(title, filter, name);
  QFileDialog dialog(parent, title, lastDir_, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // mid(1) drops the dot: ".png" becomes "png".
  dialog.setDefaultSuffix(extension.mid(1));
  dialog.selectFile(name);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = dialog.selectedFiles().first();
  lastDir_ = QFileInfo(path).absolutePath();
  return path;
}

}  // namespace vorna3::ui
