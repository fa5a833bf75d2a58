// Modules without a module view: the records are whole, the controls absent.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/connections.h"
#include "core/module_lifecycle.h"
#include "core/module_view.h"
#include "core_fixture.h"
#include "widgets/value_exchange.h"

namespace {

using coretest::CoreTest;

// Takes the widgets' view away for one test and puts it back after.
class WithoutView : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    tes::install_ModuleView(nullptr);
  }
  void TearDown() override {
    tes::install_WidgetView();
    CoreTest::TearDown();
  }
};

TEST_F(WithoutView, ModulesHaveRecordsAndNoControls) {
  ASSERT_FALSE(tes::module_ViewInstalled());
  const int a = tes::create_Module(100, 200, 5, 0);   // Constant: a Cycle, 1 in, 1 out
  const int b = tes::create_Module(300, 200, 36, 0);  // Add: 2 in, 1 out
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const auto& m = rec(a);
  // The same place and ports as with controls; no control, no port button.
  EXPECT_EQ((plat::Rect{m.x0, m.y0, m.x1, m.y1}), (plat::Rect{100, 250, 177, 284}));
  EXPECT_NE(m.wids[0], 0);
  EXPECT_EQ(m.wids[3], 0);
  EXPECT_EQ(m.ipNum, 1);
  EXPECT_EQ(m.opNum, 1);
  EXPECT_EQ(m.wids[m.ipW], 0);
  EXPECT_EQ(m.wids[m.opW], 0);
  EXPECT_GE(m.bp[0], 0);

  ASSERT_EQ(tes::connect_Port(a, 0, b, 1), 0);
  EXPECT_EQ(rec(b).ipP[1], tes::make_Link(a, 0));

  // The exchange reads and writes nothing and shows no text.
  std::array<std::int32_t, 10> values{7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  const auto before = rec(a).wvals;
  tes::collect_Values(a, values);
  EXPECT_EQ(values[0], 7);
  tes::apply_Values(a, values);
  EXPECT_EQ(rec(a).wvals, before);
  EXPECT_EQ(tes::widget_Letter(m.wids[0]), 0);
  EXPECT_EQ(tes::get_WidgetText(m.wids[0]), "");
  char text[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(tes::get_WidgetText(m.wids[0], text), 0);
  EXPECT_EQ(text[0], 0);

  tes::destroy_Module(a);
  EXPECT_EQ(rec(b).ipP[1], tes::kNoLink);
}

TEST_F(WithoutView, TheWidgetsBringTheControlsBack) {
  tes::install_WidgetView();
  const int a = tes::create_Module(100, 200, 5, 0);
  ASSERT_GE(a, 0);
  EXPECT_EQ(tes::widget_Letter(rec(a).wids[3]), 'C');
  EXPECT_NE(rec(a).wids[rec(a).ipW], 0);
}

}  // namespace
