// A LADSPA plugin with one output port per effect input: FluidSynth links
// it, in mix mode, to "Reverb:Send" and "Chorus:Send", and the source bound
// on the rendering thread adds the other synthesizers' sends there.
#include <ladspa.h>

#include <array>
#include <new>

#include "platform/effect_sends.h"

namespace {

// Lends each effect input to code outside the plugin. A host picks a descriptor from
// ladspa_descriptor, makes a Port from it, connects a buffer and calls run for each block, which
// hands that buffer to the source stored by tessar_BindSends. The binding is thread-local, so it
// has to be made on the very thread that later calls run; on a thread without one, run leaves
// silence.
thread_local SendSource boundSource = nullptr;
thread_local void* boundUser = nullptr;

struct Port {
  LADSPA_Data* out = nullptr;
  int input = kReverbInput;
  LADSPA_Data gain = 1.0f;
};

constexpr unsigned long kFirstId = 0x7E5A0;  // of LADSPA's unregistered range

// The input is recovered from the unique ID that describe built, so both must use the same base.
// Out of memory gives a null handle, because an exception must not cross the C interface.
LADSPA_Handle make_Port(const LADSPA_Descriptor* descriptor, unsigned long) {
  Port* port = new (std::nothrow) Port;
  if (port) port->input = static_cast<int>(descriptor->UniqueID - kFirstId);
  return port;
}

void connect_Port(LADSPA_Handle handle, unsigned long, LADSPA_Data* buffer) { static_cast<Port*>(handle)->out = buffer; }

void run_Adding(LADSPA_Handle handle, unsigned long frames) {
  const Port& port = *static_cast<Port*>(handle);
  if (boundSource) boundSource(boundUser, port.input, port.out, frames, port.gain);
}

void run(LADSPA_Handle handle, unsigned long frames) {
  Port& port = *static_cast<Port*>(handle);
  // run has to replace the old contents, while run_Adding keeps them; without a source these zeros
  // are the output.
  for (unsigned long i = 0; i < frames; ++i) port.out[i] = 0.0f;
  run_Adding(handle, frames);
}

void set_Gain(LADSPA_Handle handle, LADSPA_Data gain) { static_cast<Port*>(handle)->gain = gain; }

void free_Port(LADSPA_Handle handle) { delete static_cast<Port*>(handle); }

const LADSPA_PortDescriptor kPortKinds[] = {LADSPA_PORT_OUTPUT | LADSPA_PORT_AUDIO};
const char* const kPortNames[] = {"Out"};
const LADSPA_PortRangeHint kPortHints[] = {{0, 0.0f, 0.0f}};

LADSPA_Descriptor describe(int input, const char* label) {
  LADSPA_Descriptor d{};
  d.UniqueID = kFirstId + static_cast<unsigned long>(input);
  d.Label = label;
  // The promise covers the bound source as well, since it is called inside run: it must not
  // allocate, lock or wait.
  d.Properties = LADSPA_PROPERTY_HARD_RT_CAPABLE;
  d.Name = label;
  d.Maker = "Tessarand";
  d.Copyright = "None";
  d.PortCount = 1;
  d.PortDescriptors = kPortKinds;
  d.PortNames = kPortNames;
  d.PortRangeHints = kPortHints;
  d.instantiate = make_Port;
  d.connect_port = connect_Port;
  d.run = run;
  d.run_adding = run_Adding;
  d.set_run_adding_gain = set_Gain;
  d.cleanup = free_Port;
  return d;
}

const std::array<LADSPA_Descriptor, 2> kDescriptors = {describe(kReverbInput, "reverb-send"),
                                                       describe(kChorusInput, "chorus-send")};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const LADSPA_Descriptor* ladspa_descriptor(unsigned long index) {
  return index < kDescriptors.size() ? &kDescriptors[index] : nullptr;
}

__attribute__((visibility("default"))) void tessar_BindSends(SendSource source, void* user) {
  boundSource = source;
  boundUser = user;
}
}
