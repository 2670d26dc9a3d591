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
#include "ui/object_names.h"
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
  T* Find(const QString& name) {
    T* w = window.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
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
  const QWidget* values = Find<QTabWidget>(names::kSSTab1)->widget(0);
  for (const QWidget* w : values->findChildren<QWidget*>()) {
    const QString name = w->objectName();
    if (name.isEmpty()) continue;
    EXPECT_EQ(grown[name], base[name]) << name.toStdString();
  }

  // The tab control and the chart frame share the extra height.
  const int tabs = grew(names::kSSTab1).height();
  EXPECT_GT(tabs, 0);
  EXPECT_GT(grew(names::kFrame1).height(), tabs);
  EXPECT_EQ(tabs + grew(names::kFrame1).height(), dh);
  for (const char* name :
       {names::kSSTab1, names::kText3, names::kList2, names::kFrame1, names::kMSChart1})
    EXPECT_EQ(grew(name).width(), dw) << name;
  for (const char* name : {names::kText3, names::kList2})
    EXPECT_EQ(grew(name).height(), tabs) << name;
  EXPECT_EQ(grew(names::kMSChart1).height(), grew(names::kFrame1).height());
  EXPECT_EQ(grown[names::kFrame1].top(), base[names::kFrame1].top() + tabs);
  // "B" keeps its place at the chart frame's bottom right.
  EXPECT_EQ(grown[names::kCheck1].size(), base[names::kCheck1].size());
  const auto fromCorner = [](const QRect& frame, const QRect& check) {
    return QPoint(frame.width(), frame.height()) - check.topLeft();
  };
  EXPECT_EQ(fromCorner(grown[names::kFrame1], grown[names::kCheck1]),
            fromCorner(base[names::kFrame1], base[names::kCheck1]));

  // The bottom bar stays at the bottom; the counter and the scroll bar at
  // the right; the status line takes the width between.
  for (const char* name : {names::kCommand1, names::kText4, names::kText2, names::kHScroll1})
    EXPECT_EQ(grown[name].top(), base[name].top() + dh) << name;
  EXPECT_EQ(grown[names::kCommand1].left(), base[names::kCommand1].left());
  EXPECT_EQ(grown[names::kText4].width(), base[names::kText4].width() + dw);
  for (const char* name : {names::kText2, names::kHScroll1}) {
    EXPECT_EQ(grown[name].size(), base[name].size()) << name;
    EXPECT_EQ(grown[name].left(), base[name].left() + dw) << name;
  }
  // The controls kept out of sight stay out of it.
  for (const char* name : {names::kList1, names::kList3, names::kCommand2})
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
  QAction* exit = Find<QAction>(names::kMenuFileExit);
  QObject::disconnect(exit, &QAction::triggered, qApp, nullptr);

  struct Case {
    const char* action;
    QKeySequence keys;
  } cases[] = {
      {names::kMenuFileOpen, QKeySequence(QStringLiteral("Ctrl+O"))},
      {names::kMnuOpenServerlog, QKeySequence(QStringLiteral("Ctrl+Shift+O"))},
      {names::kWriteTLMFile, QKeySequence(QStringLiteral("Ctrl+T"))},
      {names::kWriteCSVFile, QKeySequence(QStringLiteral("Ctrl+Shift+C"))},
      {names::kMenuFileExit, QKeySequence(QStringLiteral("Ctrl+Q"))},
  };
  for (const Case& c : cases) {
    QAction* action = Find<QAction>(c.action);
    EXPECT_EQ(action->shortcut(), c.keys) << c.action;  // shown in the menu
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(&window, c.keys);
    EXPECT_EQ(triggered.count(), 1) << c.action;
  }
  // Ctrl+T ran "Write TLM File".
  EXPECT_EQ(Find<QLineEdit>(names::kText4)->text(), "no input file");
}

TEST_F(LayoutTest, SampleKeysMoveWhereTheValuesOrTheChartHaveTheFocus) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  LoadPass();
  auto* scroll = Find<QScrollBar>(names::kHScroll1);
  const int last = scroll->maximum();
  ASSERT_GT(last, 25);
  EXPECT_TRUE(Find(names::kMSChart1)->focusPolicy() & Qt::ClickFocus);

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
  for (const QString& focus :
       {names::Text1(197), names::Option1(196), QString::fromLatin1(names::kMSChart1)}) {
    Find(focus)->setFocus();
    for (const Case& c : cases) {
      scroll->setValue(c.from);
      QTest::keyClick(QApplication::focusWidget(), c.key);
      EXPECT_EQ(scroll->value(), c.to) << focus.toStdString() << " " << c.from << " " << c.key;
      // The sample moved as with the scroll bar.
      EXPECT_EQ(Find<QLineEdit>(names::kText2)->text(), QString("#%1 / %2").arg(c.to).arg(last));
    }
    // Left and Right do not move between the option buttons.
    EXPECT_EQ(session.SelectedChannel(), 197) << focus.toStdString();
  }

  // In the frame log the keys scroll the list.
  Find<QTabWidget>(names::kSSTab1)->setCurrentIndex(2);
  Find(names::kList2)->setFocus();
  scroll->setValue(5);
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_PageDown, Qt::Key_End})
    QTest::keyClick(QApplication::focusWidget(), key);
  EXPECT_EQ(scroll->value(), 5);
  EXPECT_GT(Find<QAbstractItemView>(names::kList2)->currentIndex().row(), 0);
}

}  // namespace
}  // namespace vorna3::ui
