// Connections between output and input ports, the click protocol of the
// port icons, and the drawing of connection lines.
#pragma once

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace tes {

// The connection the user has started by clicking one port.
struct PendingConnection {
  int state = 0;  // 0 none, 1 started at an input, 2 started at an output
  int inSlot = -1, inPort = 0;
  int outSlot = -1, outPort = 0;
  plat::Point anchor{};  // x = 0 when nothing is pending
  int side = 0;          // 0 input, 1 output
};
extern PendingConnection pendingConnection;

// The connection most recently made or removed: destination slot and port,
// source slot and port.
extern std::array<std::int16_t, 4> lastLink;

// Output srcPort of srcSlot feeds input dstPort of dstSlot. 0, or -1 when
// refused (the output has 6 destinations, a slot or port does not exist,
// the input is already fed). Records "ConnectPort".
int connect_Port(int srcSlot, int srcPort, int dstSlot, int dstPort);
// Cuts the connection feeding that input; nothing when it is unconnected.
// Records "DisconnectPort".
void disconnect_Port(int dstSlot, int dstPort);

// A click on a port icon: 5 a connection was started (mark the port),
// 2 connections may have changed (repaint around lastLink), 0 nothing
// changed and nothing is pending any more.
int click_InputPort(int slot, int port);
int click_OutputPort(int slot, int port);
// Drops the pending connection; true when one was pending.
bool cancel_Pending();

// Where a connection line meets the port, in workspace coordinates; side
// 'o' or 'O' is an output, anything else an input.
plat::Point port_Anchor(int slot, int port, char side);

// The pending marker and every connection line, on the workspace context.
void draw_Connections(plat::Dc dc);
// Outlines the port in yellow on the main window.
void mark_Port(int slot, int port, char side);

}  // namespace tes
