// Drawit: a line graph of a byte array, in a new colour on every repaint.
#include <algorithm>
#include <cstring>
#include <random>

#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/window.h"
#include "widgets/widget_classes.h"
#include "widgets/widget_common.h"
#include "widgets/widget_create.h"
#include "widgets/widget_state.h"

namespace tes {
namespace {

using namespace plat;

constexpr int kCreationBytes = 260;
// A block this much larger than the data is given back.
constexpr std::size_t kSlackBytes = 32;

// The colours come from a generator of their own, so that repainting never
// moves the program's shared random sequence.
int colour_Part() {
  // One generator with a fixed seed serves all graphs, so the colours follow the same sequence in
  // each run.
  static std::minstd_rand gen(12345);
  // The range includes 256, which is cut to 255 to stay a valid colour part.
  return std::min(255, std::uniform_int_distribution<int>(90, 256)(gen));
}

void paint(Hwnd h) {
  const Dc dc = begin_Paint(h);
  const Handle block = word_Handle(h, graphword::Block);
  int n = word(h, graphword::Count);
  const auto* data = static_cast<const std::uint8_t*>(mem_Lock(block));
  // The count never exceeds the block, so the loop cannot read past its end.
  if (data != nullptr) n = std::min<long long>(n, mem_Size(block));
  if (data != nullptr && n > 0) {
    const Rect client = get_ClientRect(h);
    const ChosenObject pen(dc, create_Pen(PenStyle::Solid, 1, rgb(colour_Part(), colour_Part(), colour_Part())),
                           ChosenObject::Made);
    const double step = static_cast<double>(client.width()) / n;
    // Maps the 256 byte values onto the height, with 0 at the bottom. At a height of 129 the scale
    // is 0.5, so a byte of 200 is drawn at y 28.
    const double scale = (client.height() - 1) / 256.0;
    const int bottom = client.height() - 1;
    move_To(dc, 0, trunc_Int(bottom - data[0] * scale));
    int lastX = 0;
    for (int i = 0; i < n; ++i) {
      const int x = trunc_Int(i * step);
      // With more bytes than pixels, only the first byte of each column is drawn. For 260 bytes on
      // 100 pixels, bytes 0 to 2 fall in column 0 and byte 3 starts column 1.
      if (x == lastX) continue;
      line_To(dc, x, trunc_Int(bottom - data[i] * scale));
      lastX = x;
    }
  }
  if (data != nullptr) mem_Unlock(block);
  end_Paint(h, dc);
}

}  // namespace

Result DRAWITPROC(Hwnd h, MsgId m, WParam w, LParam l) {
  switch (m) {
    case msg::Create:
      put_Word(h, graphword::Block, mem_Alloc(kCreationBytes));
      put_Word(h, graphword::Count, word(h, graphword::Block) != 0 ? kCreationBytes : 0);
      reset_WidgetState();
      return def_WindowProc(h, m, w, l);
    case msg::Destroy:
      // The window owns its block. Clearing both words after the free leaves no stale handle
      // behind.
      mem_Free(word_Handle(h, graphword::Block));
      put_Word(h, graphword::Block, 0);
      put_Word(h, graphword::Count, 0);
      return def_WindowProc(h, m, w, l);
    case msg::Paint:
      paint(h);
      return 0;
    default:
      return def_WindowProc(h, m, w, l);
  }
}

// Copies the bytes into the window's own block, so the caller keeps its array. Bad arguments
// change nothing, and data beyond 32767 bytes is cut.
void set_GraphData(Hwnd w, int count, const std::uint8_t* data) {
  if (!is_Window(w) || count <= 0 || data == nullptr) return;
  count = std::min(count, static_cast<int>(INT16_MAX));
  const std::size_t bytes = static_cast<std::size_t>(count);
  Handle block = word_Handle(w, graphword::Block);
  const std::size_t have = block != 0 ? mem_Size(block) : 0;
  // The block is reused if it is large enough and at most 32 bytes too large. For 100 bytes, one
  // of 100 to 132 stays, while a block of 260 is replaced by a request for 104.
  if (block == 0 || have < bytes || have > bytes + kSlackBytes) {
    const Handle fresh = mem_Alloc(bytes + 4);
    if (fresh == 0) return;  // the graph keeps its data
    mem_Free(block);
    block = fresh;
    put_Word(w, graphword::Block, block);
    // Stays 0 until the bytes are copied, so a failed lock below leaves an empty graph instead of
    // a count over unfilled memory.
    put_Word(w, graphword::Count, 0);
  }
  auto* p = static_cast<std::uint8_t*>(mem_Lock(block));
  if (p == nullptr) return;
  std::memcpy(p, data, bytes);
  mem_Unlock(block);
  put_Word(w, graphword::Count, count);
  invalidate_Rect(w, nullptr, true);
}

}  // namespace tes
