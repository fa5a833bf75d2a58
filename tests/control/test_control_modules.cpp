// The modules that steer the program: continuous firing, the Escape key,
// network switches, and the size display.
#include <gtest/gtest.h>

#include "control/module_fixture.h"
#include "platform/window.h"

using namespace tes;

namespace {

// Fires single modules and checks the shared state they leave behind: contFire, stopFlag and
// networkToLoad in fireState, the global escapeMode, and the text of a window. Each test makes a
// module, puts control values straight into it with set_Values and then calls fire, since the
// values take effect only when the module runs. The fixture resets escapeMode around each test,
// while the tests set the fireState fields they compare themselves.
constexpr int TypeAutoFire = 1;
constexpr int TypeEscapeKey = 7;
constexpr int TypeHowBig = 77;
constexpr int TypeNewNetwork = 79;
constexpr int TypeRandNetwork = 80;

class ControlModules : public ctltest::ModuleTest {};

TEST_F(ControlModules, AutoFireStartsAndStopsContinuousFiring) {
  struct Case {
    int value;
    std::int16_t contBefore;
    std::int16_t contAfter;
    std::int16_t stopAfter;
  };
  // Value 2 turns continuous firing on and leaves stopFlag alone. Values 0 and 1 turn it off, and
  // raise stopFlag only if it was on: with contFire 1, value 1 gives 0 and 1, but with contFire 0
  // both stay 0.
  const Case cases[] = {
      {2, 0, 1, 0},  // Continuous
      {2, 1, 1, 0},
      {1, 1, 0, 1},  // leaving Continuous ends the current fire
      {0, 1, 0, 1},
      {1, 0, 0, 0},
      {0, 0, 0, 0},
  };
  const int slot = make(TypeAutoFire);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value << " contFire " << c.contBefore);
    // One module serves all cases, so both fields are set anew; otherwise the previous case would
    // decide the result.
    fireState.contFire = c.contBefore;
    fireState.stopFlag = 0;
    set_Values(slot, {c.value});
    ASSERT_EQ(fire(slot), 0);
    EXPECT_EQ(fireState.contFire, c.contAfter);
    EXPECT_EQ(fireState.stopFlag, c.stopAfter);
  }
}

TEST_F(ControlModules, EscapeKeyModeOutlivesItsModule) {
  const int none = make(TypeEscapeKey);
  set_Values(none, {2});  // "None"
  ASSERT_EQ(fire(none), 0);
  EXPECT_EQ(escapeMode, 2);
  destroy_Module(none);
  EXPECT_EQ(escapeMode, 2);

  const int exitKey = make(TypeEscapeKey);
  set_Values(exitKey, {0});  // "Exit"
  EXPECT_EQ(escapeMode, 2);  // not before it runs
  ASSERT_EQ(fire(exitKey), 0);
  EXPECT_EQ(escapeMode, 0);
}

TEST_F(ControlModules, NetworkSwitchesAskForTheNextNetwork) {
  struct Case {
    int type;
    std::initializer_list<std::int32_t> values;
    bool asks;
  };
  // The first type is decided by its second value, where 0 means off. The other has a single
  // value, where 1 means off and both 0 and 2 ask for a network.
  const Case cases[] = {
      {TypeNewNetwork, {0, 0}, false},  // Disabled
      {TypeNewNetwork, {0, 1}, true},   // Enabled
      {TypeNewNetwork, {0, 2}, true},   // Enab/NoFire
      {TypeRandNetwork, {1}, false},    // Disabled
      {TypeRandNetwork, {0}, true},     // Enab/NoFire
      {TypeRandNetwork, {2}, true},     // Enabled
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << *(c.values.end() - 1));
    make(TypeHowBig);  // so that the switch is not in slot 0
    const int slot = make(c.type);
    set_Values(slot, c.values);
    fireState.networkToLoad = 0;
    ASSERT_EQ(fire(slot), 0);
    // One type stores its slot plus 1, so slot 3 gives 4 and 0 stays free to mean no request. The
    // other stores -1 whatever its slot.
    const int expected = !c.asks ? 0 : c.type == TypeNewNetwork ? slot + 1 : -1;
    EXPECT_EQ(fireState.networkToLoad, expected);
  }
}

TEST_F(ControlModules, HowBigShowsTheInputSize) {
  const int unconnected = make(TypeHowBig);
  ASSERT_EQ(fire(unconnected), 0);
  EXPECT_EQ(plat::get_WindowText(module(unconnected).wids[3]), "0");

  // The parentheses make 300 elements of value 9; braces would make two elements. A size of 300
  // also shows that the count is not cut to a byte.
  const int fed = fed_With(TypeHowBig, ctltest::Bytes(300, 9));
  ASSERT_EQ(fire(fed), 0);
  EXPECT_EQ(plat::get_WindowText(module(fed).wids[3]), "300");
}

}  // namespace
