// Where a chart saves a file: the file dialog, starting in the folder of the
// last save, or a chooser put in its place (tests).
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vorna3::ui {

// Asks for the path to save to: dialog title, file filter and a suggested
// file name. An empty answer cancels.
using SavePathChooser = std::function<QString(const QString& title, const QString& filter,
                                              const QString& suggestedName)>;

class SavePathAsker {
 public:
  void SetChooser(SavePathChooser chooser) { chooser_ = std::move(chooser); }
  // `name` ends in `extension` (".png"), which the dialog adds when the user
  // leaves it out.
  QString Ask(QWidget* parent, const QString& title, const QString& filter, const QString& name,
              const QString& extension);

 private:
  SavePathChooser chooser_;
  QString lastDir_;
};

}  // namespace vorna3::ui
