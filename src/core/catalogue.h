// The catalogue of the 93 module types. A type's number is its index; its
// name is the first line of its template. The template texts are the
// system's own definitions and must stay exactly as they are, blanks and
// trailing semicolons included.
//
// Template lines: an optional "(annotation)", then a keyword and its
// arguments ("Cycle lo hi start", "KCycle count a;b;c;", "KFCycle file",
// "Band H|V", "BitPanel", "NoteWid", "TextEdit limit", "Bitmap n file",
// "Graph", "Label", "Region"), or "inputs n", "outputs n", "Width n".
#pragma once

#include <array>
#include <string_view>

#include "core/module_store.h"

namespace tes {

// One catalogue entry. Its position in the array is the type number, so the order is part of the
// data: inserting or moving an entry renumbers those behind it and breaks the constants below.
// Order also settles name lookup, because type_OfName takes the first entry that begins with the
// wanted text. "Ramp" finds 24 only because it stands before "RampWorld" at 25; swapped, the full
// name "Ramp" would give RampWorld. Likewise "ToMidi" gives 84, the first of its family. An entry
// too many does not compile, but one too few leaves an empty text at the end.
struct ModuleTemplate {
  // A view of a string literal, so it stays valid for the whole run and nobody frees it. The final
  // zero lies outside the size: "Invert\ninputs 4\noutputs 4\n" has size 26, its last line feed at
  // index 25 and the zero at index 26. Keywords come in both spellings, "Inputs 1" and "inputs 1",
  // so a reader must not depend on their case. Nor does the number of semicolons give the number
  // of choices: "KCycle 2 In;Out;" has two, "KCycle 2 Yes;No" only one, and both offer two
  // choices.
  std::string_view text;  // ends with a line feed (and a zero after it)
};

// clang-format off
inline constexpr std::array<ModuleTemplate, kTypeCount> catalogue = {{
    {"AutoColor\n(Enable Flag)KCycle 3 Disabled;Enabled;Frozen;\n"},  // 0
    {"AutoFire\n(Enable Flag)KCycle 3 Disabled;Enabled;Continuous;\n"},  // 1
    {"BlankData\n(OutSize)Cycle 0 256 256\n(All data is 0's)Outputs 1\n"},  // 2
    {"Comments\nWidth 500\nTextEdit 80\n"},  // 3
    {"ConeWorld\n(PlotArea)Bitmap 0 cone000.rgb\n(#Cones)Cycle 1 100;\n(Seed)Cycle 1 9999\n(X-axis;Y-axis)outputs 2\n"},  // 4
    {"Constant\n(Value)Cycle 0 255 0\nInputs 1\nOutputs 1\n"},  // 5
    {"Entropy\n(OutData)Graph\n(Type of Tweak)KCycle 6 None;Seed;Sources;Sinks;Opers;All;\n(Seed)Cycle 1 9999\n(Enable)KCycle 2 Disable;Enable;\noutputs 1\n"},  // 6
    {"EscapeKey\n(Which Function)KCycle 3 Exit;Clobber;None;\n"},  // 7
    {"Fractals\n(PlotArea)Bitmap 0 frak000.rgb\n(Type of Equation)KCycle 2 Mandel2;Mandel3;\n(#Iterations)Cycle 1 100 1;\n(Xoff)Cycle -1000 1000 0\n(Yoff)Cycle -1000 1000 0\n(Zoom)Cycle 1 1000 1\ninputs 0\n(X-axis;Y-axis)outputs 2\n"},  // 8
    {"FromFile\n(File Unit)Cycle 0 10 0\noutputs 1\n"},  // 9
    {"FromMIDFile\n(f'name)TextEdit 32\n(Beat Offset)Cycle 0 999\n(SubBeat Offset)Cycle 0 256\n(Chan Output)KCycle 17  AsIs;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;\n"},  // 10
    {"FromTextFile\n(f'name)TextEdit 32\n(Offset)Cycle 0 1024 0\n(Max Chars)Cycle 0 1024 0\n(Operation)KCycle 3 BlindAscii;NoteNumber;NoteLetter;\nOutputs 1\n"},  // 11
    {"GMPatch\n(Which Patch)KFCycle gen_midi.asc\n(Channel)Cycle 1 16 0\n"},  // 12
    {"Immunity\n(Amount)Cycle 0 100 0\n(Depth)Cycle 0 256 0\ninputs 4\noutputs 4\n"},  // 13
    {"InitController\n(MIDI Channel)Cycle 1 16 1\n(Controller)KCycle 16  Whammy;ModWheel;PortTime;Volume;PanPot;Express;JoyX;JoyY;Hold;Port;Sost;Soft;FX1;FX2;FX3;FX4;\n(ContValue)Cycle 0 255 0;\n"},  // 14
    {"MaxMeasures\n(Quarternote Beats)Cycle 0 9999 32\nWidth 100\ninputs 1\n"},  // 15
    {"Melody\n(ClumpSize)Cycle 0 100 8\n(+/- Note Spread)Cycle 1 12 4\n(Seed)Cycle 0 9999\n(Key Intonation)KFCycle keyinton.asc\nOutputs 4\n"},  // 16
    {"MidiInput\n(MotionZone)Bitmap 0 midiin000.rgb\n(Speed 1=fastest)Cycle 1 100 23\n(XChannel)Cycle 1 16 0\n(XController)KFCycle liveconz.asc\n(YChannel)Cycle 1 16 0\n(YController)KFCycle liveconz.asc\n(ImageFile)TextEdit 80\n(SyncIn;Xmap;Ymap)inputs 3\n(SyncDownstream)Outputs 1\n"},  // 17
    {"MidiPatch\n(Which Patch)Cycle 0 127\n(Channel)Cycle 1 16 0\n"},  // 18
    {"MultiPatch\nWidth 300\n(Patch String)TextEdit 48\n"},  // 19
    {"Noise\n(OutData)Graph\n(Noisiness)Cycle 1 10\n(Seed)Cycle 1 9999\noutputs 1\n"},  // 20
    {"OneRamp\n(OutData)Graph\n(Level1)Cycle 0 255 192\n(Duration1)Cycle 0 254 128\n(Duration2)Cycle 0 254 64\n(Level2)Cycle 0 255 32\noutputs 1\n"},  // 21
    {"Percussion\nWidth 132\n(Beat Value)Cycle 1 32\n(Instrument #1)BitPanel\nKFCycle drumset.asc\n(Instrument #2)BitPanel\nKFCycle drumset.asc\ninputs 2\noutputs 2\n"},  // 22
    {"RainWorld\n(PlotArea)Bitmap 0 rain000.rgb\n(#Points)Cycle 1 1000;\n(Random)KCycle 2 Yes;No\n(Seed)Cycle 1 9999\n(X-axis;Y-axis)outputs 2\n"},  // 23
    {"Ramp\n(OutData)Graph\n(#Loops)Cycle 1 32\ninputs 0\noutputs 1\n"},  // 24
    {"RampWorld\n(PlotArea)Bitmap 0 ramp000.rgb\n(#Ramps)Cycle 1 100;\n(Seed)Cycle 1 9999\n(X-axis;Y-axis)outputs 2\n"},  // 25
    {"RandPatch\n(Offset)Cycle 0 256\n(Patches...)Cycle 0 128\nCycle 0 128\nCycle 0 128\nCycle 0 128\nCycle 0 128\nCycle 0 128\nCycle 0 128\nCycle 0 128\n"},  // 26
    {"Saw\n(OutData)Graph\n(#Loops)Cycle 1 32\noutputs 1\n"},  // 27
    {"Sine\n(OutData)Graph\n(#Loops)Cycle 1 32\noutputs 1\n"},  // 28
    {"SinoSine\n(OutData)Graph\n(#SinFreq)Cycle 1 32\n(Warble)Cycle 1 100\n(Wfreq)Cycle 1 32\noutputs 1\n"},  // 29
    {"SinxCosy\n(OutData)Graph\n(#SinLoopsx)Cycle 1 32\n(#CosLoopsy)Cycle 1 32\noutputs 1\n"},  // 30
    {"SinxSiny\n(OutData)Graph\n(#SinLoopsx)Cycle 1 32\n(#SinLoopsy)Cycle 1 32\noutputs 1\n"},  // 31
    {"Square\n(OutData)Graph\n(#Loops)Cycle 1 128\n(Duty)Band H\noutputs 1\n"},  // 32
    {"Syncopation\n(OnOff Mask)BitPanel\n(Offset)Cycle 0 1024\ninputs 1\noutputs 1\n"},  // 33
    {"Tempo\n(Beats Per Minute)Cycle 1 600 60\n"},  // 34
    {"TriggerKey\n(TriggerNote)NoteWid\n(Mode)KCycle 5 Disabled;OneShot;HoldNote;PitchShift;AlphaKeys;\n"},  // 35
    {"Add\n(This input;Plus This)inputs 2\noutputs 1\n"},  // 36
    {"Alternate\ninputs 4\noutputs 1\n"},  // 37
    {"AltTune\n(Steps/Octave)Cycle 1 256;\n(Bias)NoteWid\ninputs 1\noutputs 2\n"},  // 38
    {"And\n(Melody input;On/Off input)inputs 2\noutputs 1\n"},  // 39
    {"Arpeggiate\n(Pattern Subset)Band H\n(Type of Runs)KCycle 5 Up;Down;UpDown;DownUp;Rand;\n(Hold Pattern)KCycle 2 OneShot;Cont.;\n(Pattern;BaseNotes)inputs 2\noutputs 1\n"},  // 40
    {"AutoSwitch\n(whichone)Cycle 1 4\n(Enable)KCycle 2 Disable;Enable;\n(Type of Switching)KCycle 3 For.;Back;Rand;\ninputs 4\noutputs 1\n"},  // 41
    {"ChainLink\n(Top=First;Bottom=Last)inputs 4\noutputs 1\n"},  // 42
    {"Clip\n(Passthru Type)KCycle 3 None;Clip;Padd;\n(Start/Stop Limits)Band H\ninputs 1\noutputs 1\n"},  // 43
    {"Delay\n(Shift Amount)Cycle 0 256\ninputs 1\noutputs 1\n"},  // 44
    {"DynSwitch\n(Control;In0;In1)inputs 3\noutputs 1\n"},  // 45
    {"Fade\n(Direction)KCycle 2 In;Out;\n(FadePoints)Band H\ninputs 1\noutputs 1\n"},  // 46
    {"FitX\n(Fit Size)Cycle 2 1024\ninputs 4\noutputs 4\n"},  // 47
    {"Gap\n(Start/Stop Limits)Band H\ninputs 1\noutputs 1\n"},  // 48
    {"IClipX\n(Left Clip)Cycle 0 1023\n(Right Clip)Cycle 0 1023\ninputs 1\noutputs 1\n"},  // 49
    {"Invert\ninputs 4\noutputs 4\n"},  // 50
    {"IScaleY\n(Low Value)Cycle 0 256 0\n(High Value)Cycle 0 256 0\ninputs 4\noutputs 4\n"},  // 51
    {"IShiftXY\n(XShift)Cycle -256 256 0\n(YShift)Cycle -256 256 0\ninputs 1\noutputs 1\n"},  // 52
    {"IZoomX\n(X scale)Cycle 1 32\ninputs 1\noutputs 1\n"},  // 53
    {"Juggle\n(NumSections)Cycle 1 255\n(Seed)Cycle 1 9999\n(Mode)KCycle 2 ConstSize;VarSize;\ninputs 1\noutputs 1\n"},  // 54
    {"KBFit\n(Lo Key)NoteWid\n(Hi Key)NoteWid\n(Zero passthru)KCycle 2 No;Yes;\ninputs 4\noutputs 4\n"},  // 55
    {"Mix\n(Top vs Bot)Cycle -10 10\n(L.H. Side;R.H. Side)inputs 2\noutputs 1\n"},  // 56
    {"Modulate\n(Modulation Ampl.)Cycle 0 100 100\n(Wave Input;Mod Input)inputs 2\noutputs 1\n"},  // 57
    {"Multiply\n(Mfactor Percent)Cycle -1000 1000 100\n(Bias)Cycle 0 255 128\ninputs 2\noutputs 1\n"},  // 58
    {"RandBlanks\n(SectionSize)Cycle 1 32\n(Seed)Cycle 1 9999\n(Mode)KCycle 2 ConstSize;VarSize;\ninputs 1\noutputs 1\n"},  // 59
    {"Repeat\n(How Many Times)Cycle 1 99 1\n(Four;parallel;paths)inputs 4\noutputs 4\n"},  // 60
    {"Reverse\n(Norm/Reverse)KCycle 2 Normal;Reverse;\ninputs 1\noutputs 1\n"},  // 61
    {"RevSlice\n(Norm/Reverse)KCycle 2 Normal;Reverse;\n(Binsize)Cycle 2 256 8\ninputs 1\noutputs 1\n"},  // 62
    {"Scale\n(VERTICAL stretch)Band V\n(Direction)KCycle 2 Stretch;Shrink;\ninputs 4\noutputs 4\n"},  // 63
    {"Shift\n(XY Shift)Region\ninputs 4\noutputs 4\n"},  // 64
    {"Smooth\n(Ave. Binsize)Cycle 2 32 2\ninputs 4\noutputs 4\n"},  // 65
    {"Spigot\nKCycle 2 [1]Off;[1]On;\nKCycle 2 [2]Off;[2]On;\nKCycle 2 [3]Off;[3]On;\nKCycle 2 [4]Off;[4]On;\nKCycle 3 Manual;All On;All Off;\ninputs 4\noutputs 4\n"},  // 66
    {"Splitter\n(Channels Out)Cycle 1 4 4\n(Clumpsize)Cycle 1 256 1\ninputs 1\noutputs 4\n"},  // 67
    {"Storage\nGraph\n(Which Bank)Cycle 0 4 0\n(Auto-Increment)KCycle 2 Static;AutoInc;\ninputs 1\noutputs 4\n"},  // 68
    {"Stretch\n(mult.factor)Cycle 1 32 1\ninputs 4\noutputs 4\n"},  // 69
    {"Subtract\n(This input...;...minus this one)inputs 2\noutputs 1\n"},  // 70
    {"Throttle\n(OnOffBitz)BitPanel\n(OutputSize)Cycle 32 2048\ninputs 1\n(OutOnOff)outputs 1\n"},  // 71
    {"ToKey\n(Key Intonation)KFCycle keyinton.asc\n(Key's Note)KCycle 12 AA;A#;B;C;C#;D;D#;E;F;F#;G;G#;\n(Working Mode)KCycle 4 NoDups;DupsOK;ZeroNoop;Disabled;\n(Lo Range)NoteWid\n(Hi Range)NoteWid\n(Detuned Data)inputs 4\n(In-Key Data)outputs 4\n"},  // 72
    {"Transpose\n(Coarseness)KCycle 2 Semi;Oct;\n(Shift)Cycle -24 24 0\ninputs 1\noutputs 1\n"},  // 73
    {"DrawIt\nGraph\ninputs 1\noutputs 0\n"},  // 74
    {"DumpIt\nList\ninputs 1\noutputs 0\n"},  // 75
    {"DumpMidi\n(OnOff)KCycle 2 Off;On;\n"},  // 76
    {"HowBig\nLabel\ninputs 1\n"},  // 77
    {"MidiCapture\n(OutFname)TextEdit 32\n(MIDI Monitor)KCycle 2 On;Off;\n"},  // 78
    {"NewNetwork\n(Network Name)TextEdit 32\n(Enable Flag)KCycle 3 Disabled;Enabled;Enab/NoFire;\n"},  // 79
    {"RandNetwork\n(Enable Flag)KCycle 3 Enab/NoFire;Disabled;Enabled;\n"},  // 80
    {"SongLength\n(Beat Value)KCycle 4 4th;8th;16th;32nd;\n(BeatCount)Cycle 0 1024 4\n"},  // 81
    {"ToController\n(MIDI Channel)Cycle 1 16 1\n(Controller)KFCycle controlz.asc\n(Beat Value)KFCycle beatvalz.asc\ninputs 1\n"},  // 82
    {"ToFile\n(File Unit)Cycle 0 10 0\ninputs 1\noutputs 0\n"},  // 83
    {"ToMidi>>\n(Loudness)Cycle 0 100 50;Perc;\n(MIDI Channel)Cycle 1 16 1\n(Beat Value)KFCycle beatvalz.asc\n(Note Duration)Band H\n(Note Handling)KCycle 2 Perc;Slur;\n(Controller)KCycle 16  Whammy;ModWheel;PortTime;Volume;PanPot;Express;JoyX;JoyY;Hold;Port;Sost;Soft;FX1;FX2;FX3;FX4;\n(Note;Vel;Controller;Phase)inputs 4\noutputs 4\n"},  // 84
    {"ToMidi0>\n(Beat Value)KFCycle beatvalz.asc\n(Note Duration)Band H\n(Note;Vel)inputs 2\noutputs 2\n"},  // 85
    {"ToMidi1>\n(Beat Value)KFCycle beatvalz.asc\n(Note Duration)Band H\n(Note;Vel)inputs 2\noutputs 2\n"},  // 86
    {"ToMidi2>\n(Beat Value)KFCycle beatvalz.asc\n(Note Duration)Band H\n(Note;Vel)inputs 2\noutputs 2\n"},  // 87
    {"ToMidi3>\n(Beat Value)KFCycle beatvalz.asc\n(Note Duration)Band H\n(Note;Vel)inputs 2\noutputs 2\n"},  // 88
    {"ToMidiX4\n(Channel)Cycle 1 16 0\n(Beat Value)KFCycle beatvalz.asc\n(Note Duration)Band H\n(Four;parallel;inputs)inputs 4\noutputs 4\n"},  // 89
    {"ToVRMLPosInterp\n(Frames)Cycle 2 9999\n(OutFname)TextEdit 32\n(Mode)KCycle 3 Positive;Negative;Centered\n(Xaxis;Yaxis;Zaxis)inputs 3\n"},  // 90
    {"ToVRMLOrientInterp\n(Frames)Cycle 2 9999\n(OutFname)TextEdit 32\n(Mode)KCycle 5 Ports;Xaxis;Yaxis;Zaxis;3axis\n(Rotation;Xaxis;Yaxis;Zaxis)inputs 4\n"},  // 91
    {"ToVRMLScaleInterp\n(Frames)Cycle 2 9999\n(OutFname)TextEdit 32\n(Mode)KCycle 3 Positive;Negative;Centered\n(Xaxis;Yaxis;Zaxis)inputs 3\n"},  // 92
}};
// clang-format on

// Type numbers the core itself treats specially.
constexpr int TypeFromMIDFile = 10;
// This and the constants around it are plain indices into the catalogue, and nothing here ties
// them to the entries they stand for. If an entry were inserted at 70, MidiCapture would move to
// 79 while 78 would then be HowBig, and the code would still compile. Change the numbers together
// with the array.
constexpr int TypeMidiCapture = 78;
// Covers NewNetwork alone; RandNetwork is a separate type at 80. The two also list their flags in
// a different order: the first choice is "Disabled" in NewNetwork but "Enab/NoFire" in
// RandNetwork, so a choice index from one must not be read with the meaning of the other.
constexpr int TypeNewNetwork = 79;
// First of six neighbouring types, so that membership can be tested as a range, first <= type and
// type <= last. This holds only while the six stay together: ToController (82) and ToFile (83) lie
// just before the range and the ToVRML types (90 to 92) just after it. The members are not alike
// inside: 84 and 89 have four inputs and a channel knob, 85 to 88 two inputs and none.
constexpr int TypeToMidiFirst = 84;  // ToMidi>> .. ToMidiX4
// Inclusive, so a loop over the family needs <=, and its size is 89 - 84 + 1 = 6. A further type
// of this family would have to go directly behind ToMidiX4, with this number raised and the ToVRML
// types moved up by one.
constexpr int TypeToMidiLast = 89;

// The template text of a type; empty outside 0..92.
constexpr std::string_view template_Text(int type) {
  // The range is checked before indexing because operator[] of std::array need not check it. That
  // lets callers pass on the -1 that type_OfName returns for an unknown name, or the negative type
  // of a slot without a module: -1 and 93 both give the empty view, 0 and 92 the first and last
  // template. The empty view's data() is null, so test empty() before handing the pointer to
  // anything that expects a C string.
  return type >= 0 && type < kTypeCount ? catalogue[type].text : std::string_view{};
}

// The type's name: the first line of its template; empty outside 0..92.
constexpr std::string_view type_Name(int type) {
  // Goes through template_Text, so the range check there serves names too, and an unknown type
  // needs no case of its own. type_OfName calls this for each type it tries; the result is a view
  // into the template, and the lookup copies no catalogue text.
  const std::string_view text = template_Text(type);
  // For "Saw\n(OutData)Graph..." the line feed is at 3, which gives "Saw". For the empty text find
  // returns npos, and substr limits that to the size, so the result is empty and nothing is
  // thrown. The name is not followed by a zero but by the rest of the template: its data() read as
  // a C string would run on through every line. Use the view's size, or copy it into a std::string
  // first.
  return text.substr(0, text.find('\n'));
}

// The type whose name begins with `name` (case-insensitive, trailing blanks
// ignored); failing that, the same comparison on names cut after six
// characters. -1 when neither pass finds one. The empty name is type 0.
int type_OfName(std::string_view name);

}  // namespace tes
