// The line lists alone: a model over lines [first, end) whose ends both grow,
// as the frame log and hex dump of a decoder that forgets its oldest frames,
// and a view that keeps the lines in view while rows go at the top.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "ui/line_list_model.h"

namespace vorna3::ui {
namespace {

// Lines "line <n>" for n in [first, end).
class LineListTest : public testing::Test {
 protected:
  LineListTest() {
    model.SetFirstLine([this] { return first; });
  }

  QString Row(int row) { return model.index(row, 0).data().toString(); }
  static QString Line(int n) { return QStringLiteral("line %1").arg(n); }

  int first = 0;
  int end = 0;
  LineListModel model{[this] { return end; }, [](int n) { return Line(n); }};
};

TEST_F(LineListTest, SyncDropsRowsAtTheTopAndAddsRowsAtTheBottomInOneBatchEach) {
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  struct Range {
    int from = -1, to = -1;  // rows; none: -1
  };
  struct Case {
    int first, end;
    Range removed, inserted;
    bool reset = false;
  } cases[] = {
      {0, 100, {}, {0, 99}},
      {30, 150, {0, 29}, {70, 119}},
      {30, 150, {}, {}},  // nothing new
      {60, 150, {0, 29}, {}},
      {60, 170, {}, {90, 109}},
      // Forgotten beyond the rows shown: all of them go, the new ones come.
      {200, 250, {0, 109}, {0, 49}},
      // An end or a first line that went back is new data: shown afresh.
      {200, 240, {}, {}, true},
      {0, 10, {}, {}, true},
  };
  for (const Case& c : cases) {
    const std::string trace = std::to_string(c.first) + ".." + std::to_string(c.end);
    first = c.first;
    end = c.end;
    removed.clear();
    inserted.clear();
    reset.clear();
    model.Sync();
    const auto expect = [&](QSignalSpy& spy, const Range& r) {
      if (r.from < 0) {
        EXPECT_EQ(spy.count(), 0) << trace;
        return;
      }
      ASSERT_EQ(spy.count(), 1) << trace;
      EXPECT_EQ(spy[0][1].toInt(), r.from) << trace;
      EXPECT_EQ(spy[0][2].toInt(), r.to) << trace;
    };
    expect(removed, c.removed);
    expect(inserted, c.inserted);
    EXPECT_EQ(reset.count(), c.reset ? 1 : 0) << trace;
    ASSERT_EQ(model.rowCount(), c.end - c.first) << trace;
    EXPECT_EQ(Row(0), Line(c.first)) << trace;
    EXPECT_EQ(Row(model.rowCount() - 1), Line(c.end - 1)) << trace;
  }
}

TEST_F(LineListTest, SelectionAndTheLinesInViewStayWhenRowsGoAtTheTop) {
  // The scroll bar counts rows or pixels, as the style has it.
  for (const auto mode : {QAbstractItemView::ScrollPerItem, QAbstractItemView::ScrollPerPixel}) {
    SCOPED_TRACE(mode);
    first = end = 0;
    model.Reload();
    LineListView view;
    view.SetLineModel(&model, QApplication::font());
    view.setVerticalScrollMode(mode);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.AtEnd());  // nothing to show
    end = 100;
    model.Sync();

    view.setCurrentIndex(model.index(50, 0));
    view.scrollTo(model.index(60, 0), QAbstractItemView::PositionAtTop);
    const auto top = [&] { return view.indexAt(QPoint(2, 2)).data().toString(); };
    ASSERT_EQ(top(), Line(60));
    EXPECT_FALSE(view.AtEnd());

    first = 20;
    end = 130;
    model.Sync();
    QApplication::processEvents();
    EXPECT_EQ(view.currentIndex().data().toString(), Line(50));
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0].data().toString(), Line(50));
    EXPECT_EQ(top(), Line(60));

    // At the end, the view says so; new rows leave it behind until it scrolls.
    view.scrollToBottom();
    EXPECT_TRUE(view.AtEnd());
    end = 160;
    model.Sync();
    EXPECT_FALSE(view.AtEnd());

    // Lines forgotten past the top line shown: the first line kept is on top.
    view.scrollTo(model.index(0, 0), QAbstractItemView::PositionAtTop);
    first = 40;
    model.Sync();
    QApplication::processEvents();
    EXPECT_EQ(top(), Line(40));
  }
}

// A view on a tab page not shown follows as it was left: at its end, it shows
// the end when shown again, even when it became smaller in between.
TEST_F(LineListTest, AHiddenViewShowsItsEndWhenShownAgain) {
  LineListView view;
  view.SetLineModel(&model, QApplication::font());
  view.resize(300, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  end = 100;
  model.Sync();
  view.ScrollToEnd();
  view.hide();
  EXPECT_TRUE(view.AtEnd());

  end = 150;
  model.Sync();
  view.ScrollToEnd();
  view.resize(300, 100);
  view.show();
  QApplication::processEvents();
  EXPECT_TRUE(view.AtEnd());
  EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());

  // Scrolled away before it was hidden, it stays away.
  view.verticalScrollBar()->setValue(10);
  view.hide();
  EXPECT_FALSE(view.AtEnd());
  // New data (the lines went back) is followed again.
  end = 120;
  model.Sync();
  EXPECT_TRUE(view.AtEnd());
}

}  // namespace
}  // namespace vorna3::ui
