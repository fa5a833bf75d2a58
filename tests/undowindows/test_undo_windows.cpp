// Undo and redo with the real module windows: after a snapshot is read
// back, every window, port button and record stands where it stood, and
// moves go back and forth with their ports.
#include <sstream>

#include "workspace/workspace_fixture.h"

namespace {

using wstest::WorkspaceTest;

class UndoWindows : public WorkspaceTest {
 protected:
  // As the palette and the network reader place modules.
  static int place(int x, int y, int type) { return tes::create_Module(x, y, type, 1); }

  // Slot, record corners and the rectangles of the window and its ports, of
  // every module.
  static std::string layout() {
    std::ostringstream out;
    for (int s = 0; s < tes::kSlots; ++s) {
      if (rec(s).t == -1) continue;
      const auto c = corners(s);
      out << s << ": " << c[0] << ',' << c[1] << ',' << c[2] << ',' << c[3];
      for (const plat::Rect& r : places(s)) out << " [" << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ']';
      for (std::int16_t p : rec(s).ipP) out << ' ' << p;
      out << '\n';
    }
    return out.str();
  }
};

TEST_F(UndoWindows, DeletedModulesComeBackInPlaceAndGoAgain) {
  const int a = place(20, 60, wstest::TypeConstant);
  const int gap = place(20, 300, wstest::TypeConstant);
  const int b = place(200, 80, wstest::TypeImmunity);
  const int c = place(420, 140, wstest::TypeConstant);
  tes::undo_SetOff(true);
  tes::destroy_Module(gap);
  tes::undo_SetOff(false);
  ASSERT_EQ(tes::connect_Port(a, 0, b, 2), 0);
  ASSERT_EQ(tes::connect_Port(b, 1, c, 0), 0);
  pump();
  tes::undo_Reset();
  const std::string before = layout();

  tes::undo_Record("DestroyModule");
  tes::undo_SetOff(true);
  tes::destroy_Module(b);
  tes::undo_SetOff(false);
  pump();
  const std::string after = layout();

  EXPECT_EQ(tes::undo_Last(), 0);
  pump();
  EXPECT_EQ(layout(), before);
  EXPECT_EQ(tes::undo_Redo(), 0);
  pump();
  EXPECT_EQ(layout(), after);
  EXPECT_EQ(tes::undo_Last(), 0);
  pump();
  EXPECT_EQ(layout(), before);
}

TEST_F(UndoWindows, AMoveGoesBackAndForthWithItsPorts) {
  const int a = make(20, 60, wstest::TypeConstant);
  make(300, 60, wstest::TypeConstant);
  pump();
  tes::undo_Reset();
  const std::string before = layout();
  const plat::Rect at = plat::window_RectInParent(window(a));
  plat::move_Window(window(a), at.left + 40, at.top + 25, at.width(), at.height(), true);
  pump();
  ASSERT_EQ(tes::undoJournal.next, 1);  // the module window journals the move
  const std::string after = layout();
  ASSERT_NE(after, before);

  EXPECT_EQ(tes::undo_Last(), 1);
  pump();
  EXPECT_EQ(layout(), before);
  EXPECT_EQ(tes::undo_Redo(), 1);
  pump();
  EXPECT_EQ(layout(), after);
  EXPECT_EQ(tes::undoJournal.next, 1);  // neither recorded a step of its own
}

}  // namespace
