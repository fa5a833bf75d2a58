// The platform layer: everything the program needs from the desktop, the
// MIDI devices and the operating system.
#pragma once

#include "platform/app.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "platform/types.h"
#include "platform/window.h"
