/*
 * Copies groups of settings between the flat SettingsRecord and the small structs the rest of the
 * program works with. Each group has a reading function, which builds a fresh struct, and a
 * storing one, which writes just that group's fields and leaves the others in the record alone.
 * Values pass through unchanged, with no range checks here. A field added to a group has to go
 * into both functions, or it is lost on the way in or out.
 */
#include "app/ProgramRecord.h"

#include <algorithm>
#include <cstring>

namespace kv {

// These copies have no bounds check of their own. Equal sizes keep them inside both arrays in
// either direction, so a change to one side's length stops the build instead of overwriting the
// neighbouring fields.
static_assert(sizeof(LinkHardware::bandTable) == sizeof(SettingsRecord::bandTable));
static_assert(sizeof(ProgramOptions::waveDirectory) == sizeof(SettingsRecord::waveDirectory));
static_assert(sizeof(AuxWindowState::logDirectory) == sizeof(SettingsRecord::logDirectory));

namespace {

// Taking the array by reference keeps its length in the type: std::begin and std::end work, and a
// rectangle that does not have exactly four values will not compile.
AuxWindowPlace placeOf(const int32_t (&rect)[4], uint8_t maximized) {
    AuxWindowPlace p;
    std::copy(std::begin(rect), std::end(rect), p.rect);
    p.maximized = maximized;
    return p;
}

// The record keeps rectangle and flag as separate fields, so both are passed by reference and
// written in place.
void storePlace(const AuxWindowPlace& p, int32_t (&rect)[4], uint8_t& maximized) {
    std::copy(std::begin(p.rect), std::end(p.rect), rect);
    maximized = p.maximized;
}

} // namespace

MainWindowPlace mainWindowPlaceOf(const SettingsRecord& r) {
    MainWindowPlace p;
    // The copy runs over the record's whole array, so mainWindowRect must have the same four
    // elements as the struct's rect.
    std::copy(std::begin(r.mainWindowRect), std::end(r.mainWindowRect), p.rect);
    p.maximized = r.mainWindowMaximized;
    return p;
}

void storeMainWindowPlace(const MainWindowPlace& p, SettingsRecord& r) {
    std::copy(std::begin(p.rect), std::end(p.rect), r.mainWindowRect);
    r.mainWindowMaximized = p.maximized;
}

int32_t levelScaleOf(const SettingsRecord& r) { return r.levelScale; }
void storeLevelScale(int32_t scale, SettingsRecord& r) { r.levelScale = scale; }

SoundDeviceChoice soundDeviceChoiceOf(const SettingsRecord& r) {
    SoundDeviceChoice d;
    d.soundInDevice = r.soundInDevice;
    // The source array's length sets how much is copied, here and in storeSoundDeviceChoice, so
    // both soundOutDevices arrays need the same number of elements.
    std::copy(std::begin(r.soundOutDevices), std::end(r.soundOutDevices), d.soundOutDevices);
    d.waveInDeviceCount = r.waveInDeviceCount;
    d.waveOutDeviceCount = r.waveOutDeviceCount;
    return d;
}

void storeSoundDeviceChoice(const SoundDeviceChoice& d, SettingsRecord& r) {
    r.soundInDevice = d.soundInDevice;
    std::copy(std::begin(d.soundOutDevices), std::end(d.soundOutDevices), r.soundOutDevices);
    r.waveInDeviceCount = d.waveInDeviceCount;
    r.waveOutDeviceCount = d.waveOutDeviceCount;
}

AuxWindowState auxWindowStateOf(const SettingsRecord& r) {
    AuxWindowState s;
    s.levelTrace = placeOf(r.levelTraceRect, r.levelTraceMaximized);
    s.waterfall = placeOf(r.waterfallRect, r.waterfallMaximized);
    s.outputWaterfall = placeOf(r.outputWaterfallRect, r.outputWaterfallMaximized);
    // For the scope just the place is copied; unlike the other three windows, no open flag is
    // carried for it.
    s.scope = placeOf(r.scopeRect, r.scopeMaximized);
    s.levelTraceOpen = r.levelTraceOpen;
    s.waterfallOpen = r.waterfallOpen;
    s.outputWaterfallOpen = r.outputWaterfallOpen;
    s.traceVideoBandwidthHz = r.traceVideoBandwidthHz;
    s.traceTimeSpanSec = r.traceTimeSpanSec;
    s.traceSwitchRateMs = r.traceSwitchRateMs;
    s.waterfallTimeSpanSec = r.waterfallTimeSpanSec;
    s.waterfallColour = r.waterfallColour;
    s.outputWaterfallColour = r.outputWaterfallColour;
    // Copies the full buffer, not just the text up to its terminator, so the result is terminated
    // only if the record's field is.
    std::memcpy(s.logDirectory, r.logDirectory, sizeof s.logDirectory);
    return s;
}

void storeAuxWindowState(const AuxWindowState& s, SettingsRecord& r) {
    storePlace(s.levelTrace, r.levelTraceRect, r.levelTraceMaximized);
    storePlace(s.waterfall, r.waterfallRect, r.waterfallMaximized);
    storePlace(s.outputWaterfall, r.outputWaterfallRect, r.outputWaterfallMaximized);
    storePlace(s.scope, r.scopeRect, r.scopeMaximized);
    r.levelTraceOpen = s.levelTraceOpen;
    r.waterfallOpen = s.waterfallOpen;
    r.outputWaterfallOpen = s.outputWaterfallOpen;
    r.traceVideoBandwidthHz = s.traceVideoBandwidthHz;
    r.traceTimeSpanSec = s.traceTimeSpanSec;
    r.traceSwitchRateMs = s.traceSwitchRateMs;
    r.waterfallTimeSpanSec = s.waterfallTimeSpanSec;
    r.waterfallColour = s.waterfallColour;
    r.outputWaterfallColour = s.outputWaterfallColour;
    // Sized by the destination this time, which is equally valid because the assertion above makes
    // both buffers the same size.
    std::memcpy(r.logDirectory, s.logDirectory, sizeof r.logDirectory);
}

LinkHardware linkHardwareOf(const SettingsRecord& r) {
    LinkHardware h;
    std::copy(std::begin(r.bandTable), std::end(r.bandTable), h.bandTable);
    h.extraControlBits = r.extraControlBits;
    h.controlNibble = r.controlNibble;
    h.bandValue = r.bandValue;
    return h;
}

void storeLinkHardware(const LinkHardware& h, SettingsRecord& r) {
    // Replaces the whole table; entries are not merged with those already in the record.
    std::copy(std::begin(h.bandTable), std::end(h.bandTable), r.bandTable);
    r.extraControlBits = h.extraControlBits;
    r.controlNibble = h.controlNibble;
    r.bandValue = h.bandValue;
}

ProgramOptions programOptionsOf(const SettingsRecord& r) {
    ProgramOptions o;
    o.antennaSwitchPort = r.antennaSwitchPort;
    o.configureAtStart = r.configureAtStart;
    o.virtualCableIn = r.virtualCableIn;
    o.virtualCableOut = r.virtualCableOut;
    o.receiverDetected = r.receiverDetected;
    // Byte for byte over the full field, as with the log directory.
    std::memcpy(o.waveDirectory, r.waveDirectory, sizeof o.waveDirectory);
    return o;
}

void storeProgramOptions(const ProgramOptions& o, SettingsRecord& r) {
    r.antennaSwitchPort = o.antennaSwitchPort;
    r.configureAtStart = o.configureAtStart;
    r.virtualCableIn = o.virtualCableIn;
    r.virtualCableOut = o.virtualCableOut;
    r.receiverDetected = o.receiverDetected;
    std::memcpy(r.waveDirectory, o.waveDirectory, sizeof r.waveDirectory);
}

} // namespace kv
