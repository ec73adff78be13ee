#pragma once
// Every command identifier of the main window's menu and of the commands other windows
// send it. The menu tables, the command handler and the tests use these names; no command
// number is written anywhere else.

namespace kv::command {

// File
inline constexpr int kWavePlayer = 6004;         // "Wave &Player"
inline constexpr int kExit = 6005;               // "E&xit": closes the main window
inline constexpr int kIqRecording = 6007;        // "&Start Wave I/Q Recording"
inline constexpr int kOutputRecording = 6008;    // "Start &Audio Out Recording"

// Tools
inline constexpr int kReferenceInput = 6200;     // "Reference &Input"
inline constexpr int kReferenceOutput = 6201;    // "&Reference Output"
inline constexpr int kToolsOff = 6202;           // "&Off"
inline constexpr int kLevelTrace = 6203;         // "&Signal Level Trace"
inline constexpr int kWaterfall = 6204;          // "&Waterfall"
inline constexpr int kOutputWaterfall = 6205;    // "Waterfall &Output"
inline constexpr int kTimeScope = 6784;          // the time oscilloscope

// Mode (input modes)
inline constexpr int kIqStereo = 6401;           // "&I&Qstereo", inputMode 0
inline constexpr int kReal = 6403;               // "&Real", inputMode 1
inline constexpr int kUsbRx = 6406;              // "&USBrx", inputMode 2

// BWidth: ten consecutive items, 1 kHz ... 24 kHz
inline constexpr int kBandwidthFirst = 6501;
inline constexpr int kBandwidthLast = 6510;
inline constexpr int kBandwidth2k = 6502;
inline constexpr int kBandwidth3k = 6503;
inline constexpr int kBandwidth8k = 6507;
inline constexpr int kBandwidth12k = 6508;
inline constexpr int kBandwidth24k = 6510;

// Antenna ("Input &1 ", "Input &2"); the group also names two items the menu lacks
inline constexpr int kAntenna1 = 6580;
inline constexpr int kAntenna2 = 6581;
inline constexpr int kAntennaSpare1 = 6582;
inline constexpr int kAntennaSpare2 = 6583;

// Setup
inline constexpr int kSoundIn = 6601;            // "Sound &In"
inline constexpr int kSoundOut = 6602;           // "Sound &Out"
inline constexpr int kConfiguration = 6603;      // "&Configuration"
inline constexpr int kRestartAudio = 6604;       // sent by the configuration dialog and the wave player
inline constexpr int kSyncMenuMarks = 6605;      // sent by the configuration dialog and the wave player
inline constexpr int kSystemInformation = 6606;  // "S&ys Info"

// AGC
inline constexpr int kAgcNormal = 6780;
inline constexpr int kAgcFast = 6781;
inline constexpr int kAgcSlow = 6782;
inline constexpr int kAgcOff = 6783;

// Help
inline constexpr int kHelp = 6901;               // "&Help"
inline constexpr int kAbout = 6902;              // "&About..."

// NB
inline constexpr int kNoiseBlankerOn = 6970;
inline constexpr int kNoiseBlankerOff = 6971;
inline constexpr int kMenuTitle = 6972;          // the title items of the AGC and NB menus

// TS
inline constexpr int kAlignToStep = 1300;        // "Tuning Step"
inline constexpr int kTuningStepFirst = 1310;    // " &10   Hz" ... " &1     MHz": eleven items
inline constexpr int kTuningStepLast = 1320;

// ReadMem. and WriteMem.: twenty consecutive channel items each
inline constexpr int kReadMemoryFile = 40075;    // "&Select memory"
inline constexpr int kReadMemoryFirst = 40054;   // "&1:" ... "20:"
inline constexpr int kReadMemoryLast = 40073;
inline constexpr int kWriteMemoryFile = 40098;   // "&Select memory"
inline constexpr int kWriteMemoryFirst = 40078;  // "M&1" ... "M20"
inline constexpr int kWriteMemoryLast = 40097;
inline constexpr int kMemoryChannels = 20;

// The auxiliary windows' own menus (SIGNALLEVELTRACE, WATERFALL, WATERFALLNB and the
// oscilloscope's colour menu)
// Video bandwidth of the level trace
inline constexpr int kVideoBandwidth10Hz = 6952;  // "10 Hz"
inline constexpr int kVideoBandwidth30Hz = 6953;  // "30 Hz"
inline constexpr int kVideoBandwidth3Hz = 6954;   // "3 Hz"
inline constexpr int kVideoBandwidth1Hz = 6955;   // "1Hz"
// Time span of the level trace and the waterfall
inline constexpr int kTimeSpan5s = 6960;          // "5 Sec"
inline constexpr int kTimeSpan15s = 6961;         // "15 Sec"
inline constexpr int kTimeSpan30s = 6962;         // "30 Sec"
inline constexpr int kTimeSpan60s = 6963;         // "60 sec"
// Antenna switch rate of the level trace
inline constexpr int kSwitchRate128ms = 6300;     // "0.13 Sec"
inline constexpr int kSwitchRate384ms = 6301;     // "&0.38 Sec"
inline constexpr int kSwitchRate1000ms = 6302;    // "&1.0  Sec"
inline constexpr int kSwitchRate3000ms = 6303;    // "&3.0 Sec"
inline constexpr int kSwitchRate10000ms = 6304;   // "10.0 Sec"
// Level log recorder
inline constexpr int kLogStart = 6310;            // "&File record start"
inline constexpr int kLogStop = 6311;             // "&Stop  recording"
// Colour maps of the waterfalls and the oscilloscope
inline constexpr int kColourWhite = 6550;         // "&White"
inline constexpr int kColourBlue = 6551;          // "&Blue"
inline constexpr int kColourRed = 6552;           // "&Red"
inline constexpr int kColourGreen = 6553;         // "&Green"
inline constexpr int kColourYellow = 6554;        // "&Yellow"
inline constexpr int kColourRainbow1 = 6555;      // "Rainbow&1"
inline constexpr int kColourRainbow2 = 6556;      // "Rainbow&2"

} // namespace kv::command
