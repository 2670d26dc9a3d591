// The window as it grows and as the keyboard drives it: the layout's size as
// the smallest, the size and place kept between runs, menu shortcuts and the
// sample keys.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "ui/main_window.h"
#include "ui/window_geometry.h"
#include "window_env.h"

namespace vorna3::ui {
namespace {

const std::string kPassKss = std::string(VORNA3_SOURCE_DIR) + "/samples/pass.kss";
// The client area at the layout's size (twips 10575 x 9135).
constexpr QSize kLayoutSize{705, 609};

class LayoutTest : public testing::Test {
 protected:
  LayoutTest() {
    window.SetFileChoosers([this] { return kissChoice; }, [] { return std::nullopt; });
  }
  template <class T = QWidget>
  T* Find(const char* name) {
    T* w = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void LoadPass() {
    kissChoice = std::vector<std::string>{kPassKss};
    window.OnOpenKissfile();
  }
  // Every control's geometry, by object name.
  QMap<QString, QRect> Geometries() {
    QMap<QString, QRect> g;
    for (const QWidget* w : window.centralWidget()->findChildren<QWidget*>())
      if (!w->objectName().isEmpty()) g[w->objectName()] = w->geometry();
    return g;
  }
  void GrowClientTo(QSize size) {
    window.resize(window.size() - window.centralWidget()->size() + size);
    ASSERT_EQ(window.centralWidget()->size(), size);
  }

  FreshSettings fresh;
  Session session{QLocale::c()};
  MainWindow window{session};
  std::optional<std::vector<std::string>> kissChoice;
};

TEST_F(LayoutTest, GrowingGivesTheRoomToChartHexAndLogAndKeepsThePanels) {
  window.adjustSize();
  window.show();
  ASSERT_EQ(window.centralWidget()->size(), kLayoutSize);
  const QMap<QString, QRect> base = Geometries();
  // Smaller than the layout is not possible.
  window.resize(300, 200);
  EXPECT_EQ(window.centralWidget()->size(), kLayoutSize);

  const int dw = 400, dh = 300;
  GrowClientTo(kLayoutSize + QSize(dw, dh));
  const QMap<QString, QRect> grown = Geometries();
  const auto grew = [&](const char* name) { return grown[name].size() - base[name].size(); };
  // The channel panels and everything on them stay as they were.
  const QWidget* values = Find<QTabWidget>("SSTab1")->widget(0);
  for (const QWidget* w : values->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    if (name.isEmpty()) continue;
    EXPECT_EQ(grown[name], base[name]) << name.toStdString();
  }

  // The tab control and the chart frame share the extra height.
  const int tabs = grew("SSTab1").height();
  EXPECT_GT(tabs, 0);
  EXPECT_GT(grew("Frame1").height(), tabs);
  EXPECT_EQ(tabs + grew("Frame1").height(), dh);
  for (const char* name : {"SSTab1", "Text3", "List2", "Frame1", "MSChart1"})
    EXPECT_EQ(grew(name).width(), dw) << name;
  for (const char* name : {"Text3", "List2"}) EXPECT_EQ(grew(name).height(), tabs) << name;
  EXPECT_EQ(grew("MSChart1").height(), grew("Frame1").height());
  EXPECT_EQ(grown["Frame1"].top(), base["Frame1"].top() + tabs);
  // "B" keeps its place at the chart frame's bottom right.
  EXPECT_EQ(grown["Check1"].size(), base["Check1"].size());
  const auto fromCorner = [](const QRect& frame, const QRect& check) {
    return QPoint(frame.width(), frame.height()) - check.topLeft();
  };
  EXPECT_EQ(fromCorner(grown["Frame1"], grown["Check1"]),
            fromCorner(base["Frame1"], base["Check1"]));

  // The bottom bar stays at the bottom; the counter and the scroll bar at
  // the right; the status line takes the width between.
  for (const char* name : {"Command1", "Text4", "Text2", "HScroll1"})
    EXPECT_EQ(grown[name].top(), base[name].top() + dh) << name;
  EXPECT_EQ(grown["Command1"].left(), base["Command1"].left());
  EXPECT_EQ(grown["Text4"].width(), base["Text4"].width() + dw);
  for (const char* name : {"Text2", "HScroll1"}) {
    EXPECT_EQ(grown[name].size(), base[name].size()) << name;
    EXPECT_EQ(grown[name].left(), base[name].left() + dw) << name;
  }
  // The controls kept out of sight stay out of it.
  for (const char* name : {"List1", "List3", "Command2"})
    EXPECT_GE(grown[name].left(), window.centralWidget()->width()) << name;

  // Back at the layout's size, every control is where it was.
  GrowClientTo(kLayoutSize);
  EXPECT_EQ(Geometries(), base);
}

TEST_F(LayoutTest, SizeAndPlaceAreKeptForTheNextStart) {
  QSettings settings;
  {
    Session s;
    MainWindow first{s};
    EXPECT_FALSE(RestoreWindowGeometry(&first, settings));  // a first start
  }
  window.adjustSize();
  window.resize(window.size() + QSize(40, 30));
  window.move(60, 40);
  window.show();
  SaveWindowGeometry(&window, settings);
  const QRect saved = window.geometry();

  Session s;
  MainWindow next{s};
  next.adjustSize();
  ASSERT_TRUE(RestoreWindowGeometry(&next, settings));
  next.show();
  EXPECT_EQ(next.geometry(), saved);
  EXPECT_EQ(next.centralWidget()->size(), kLayoutSize + QSize(40, 30));
}

TEST_F(LayoutTest, MenuShortcutsRunTheirCommands) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Exit would end the test program.
  QAction* exit = Find<QAction>("MenuFileExit");
  QObject::disconnect(exit, &QAction::triggered, qApp, nullptr);

  struct Case {
    const char* action;
    QKeySequence keys;
  } cases[] = {
      {"MenuFileOpen", QKeySequence(QStringLiteral("Ctrl+O"))},
      {"MnuOpenServerlog", QKeySequence(QStringLiteral("Ctrl+Shift+O"))},
      {"WriteTLMFile", QKeySequence(QStringLiteral("Ctrl+T"))},
      {"WriteCSVFile", QKeySequence(QStringLiteral("Ctrl+Shift+C"))},
      {"MenuFileExit", QKeySequence(QStringLiteral("Ctrl+Q"))},
  };
  for (const Case& c : cases) {
    QAction* action = Find<QAction>(c.action);
    EXPECT_EQ(action->shortcut(), c.keys) << c.action;  // shown in the menu
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(&window, c.keys);
    EXPECT_EQ(triggered.count(), 1) << c.action;
  }
  // Ctrl+T ran "Write TLM File".
  EXPECT_EQ(Find<QLineEdit>("Text4")->text(), "no input file");
}

TEST_F(LayoutTest, SampleKeysMoveWhereTheValuesOrTheChartHaveTheFocus) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  LoadPass();
  auto* scroll = Find<QScrollBar>("HScroll1");
  const int last = scroll->maximum();
  ASSERT_GT(last, 25);
  EXPECT_TRUE(Find("MSChart1")->focusPolicy() & Qt::ClickFocus);

  struct Case {
    int from;
    Qt::Key key;
    int to;
  } cases[] = {
      {1, Qt::Key_Right, 2},
      {2, Qt::Key_Left, 1},
      {1, Qt::Key_Left, 1},
      {1, Qt::Key_PageDown, 11},
      {11, Qt::Key_PageUp, 1},
      {5, Qt::Key_PageUp, 1},
      {last - 3, Qt::Key_PageDown, last},
      {7, Qt::Key_End, last},
      {7, Qt::Key_Home, 1},
  };
  for (const char* focus : {"Text1_197", "Option1_196", "MSChart1"}) {
    Find(focus)->setFocus();
    for (const Case& c : cases) {
      scroll->setValue(c.from);
      QTest::keyClick(QApplication::focusWidget(), c.key);
      EXPECT_EQ(scroll->value(), c.to) << focus << " " << c.from << " " << c.key;
      // The sample moved as with the scroll bar.
      EXPECT_EQ(Find<QLineEdit>("Text2")->text(), QString("#%1 / %2").arg(c.to).arg(last));
    }
    // Left and Right do not move between the option buttons.
    EXPECT_EQ(session.SelectedChannel(), 197) << focus;
  }

  // In the frame log the keys scroll the list.
  Find<QTabWidget>("SSTab1")->setCurrentIndex(2);
  Find("List2")->setFocus();
  scroll->setValue(5);
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End})
    QTest::keyClick(QApplication::focusWidget(), key);
  EXPECT_EQ(scroll->value(), 5);
  EXPECT_GT(Find<QAbstractItemView>("List2")->currentIndex().row(), 0);
}

}  // namespace
}  // namespace vorna3::ui
