// The window's whole layout lies inside its inner area, the layout's size
// being the outer one (frame and title bar included): on Qt's offscreen
// platform, where there is no frame, and on a display with a window manager
// (tests/under_window_manager.sh), whose frame the inner area gives up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/form1.h"

namespace brenmoor {
namespace {

TEST(WindowFit, TheWholeLayoutLiesInsideTheInnerArea) {
  ui::Form1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  if (QApplication::platformName() != "offscreen") {
    EXPECT_TRUE(QTest::qWaitFor([&form] { return form.frameGeometry().size() != form.geometry().size(); }))
        << "the window manager never framed the window";
    QApplication::processEvents();  // the inner area shrinks by the frame once it is known
  }
  const QRect inner = form.rect();
  for (const QWidget* control : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!control->isVisibleTo(&form)) continue;
    EXPECT_TRUE(inner.contains(control->geometry()))
        << control->objectName().toStdString() << " at " << control->geometry().right() << ","
        << control->geometry().bottom() << " outside " << inner.width() << "x" << inner.height();
  }
  std::printf("%s: outer %dx%d, inner %dx%d\n", QApplication::platformName().toLocal8Bit().constData(),
              form.frameGeometry().width(), form.frameGeometry().height(), inner.width(), inner.height());
}

}  // namespace
}  // namespace brenmoor
