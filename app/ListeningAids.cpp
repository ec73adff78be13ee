#include "app/ListeningAids.h"

#include <cstdio>
#include <string>
#include <vector>

#include "audio/threads/AudioOut.h"
#include "dialogs/UdpDestinationDialog.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/Window.h"
#include "resources/Commands.h"
#include "settings/ExtraSettings.h"

namespace kv {
namespace {

struct StrengthItem {
    int command;
    double strength;
};
// Read in both directions: onCommand finds the strength for a command, syncMarks the command for a
// strength. The three values are exact in binary, so syncMarks can compare them with ==.
constexpr StrengthItem kStrengths[] = {{command::kNoiseReductionGentle, 0.25},
                                       {command::kNoiseReductionMedium, 0.5},
                                       {command::kNoiseReductionStrong, 1.0}};

} // namespace

ListeningAids::ListeningAids(Window& window, AudioOut& audioOut, Receiver& receiver)
    : window_(window), audioOut_(audioOut), receiver_(receiver) {
    Menu* menu = window.menu();
    nrGroup_.fill(menu, {command::kNoiseReductionOn, command::kNoiseReductionOff});
    strengthGroup_.fill(menu, {command::kNoiseReductionGentle, command::kNoiseReductionMedium,
                               command::kNoiseReductionStrong});
    udpGroup_.fill(menu, {command::kUdpAudioOn, command::kUdpAudioOff});
    channelGroup_.fill(menu, {command::kUdpMono, command::kUdpStereo});
}

// The body runs before the members are destroyed, so sender_ still exists while the output lets go
// of it.
ListeningAids::~ListeningAids() { audioOut_.setAudioSender(nullptr); }

void ListeningAids::start() {
    std::vector<std::string> problems;
    receiver_.setNoiseReduction(extraSettings.getBool("nr.enabled", false, problems));
    receiver_.setNoiseReductionStrength(extraSettings.getDouble("nr.strength", 0.5, 0.0, 1.0, problems));
    udpOn_ = extraSettings.getBool("udp.enabled", false, problems);
    destination_.host = extraSettings.get("udp.host", "127.0.0.1");
    if (destination_.host.empty()) destination_.host = "127.0.0.1";
    destination_.port = static_cast<uint16_t>(extraSettings.getInt("udp.port", 7355, 1, 65535, problems));
    destination_.channels = static_cast<int>(extraSettings.getInt("udp.channels", 1, 1, 2, problems));
    reportExtraSettingsProblems(problems);

    audioOut_.setAudioSender(&sender_);
    // A host off this computer written into the file by hand has not been confirmed.
    confirmationDue_ = udpOn_ && !isLoopbackHost(destination_.host);
    if (udpOn_ && !confirmationDue_) startUdp(false);
    syncMarks();
}

void ListeningAids::confirmPendingDestination() {
    if (!confirmationDue_) return;
    confirmationDue_ = false;  // the box's own event loop runs the timer again
    if (confirmOffComputerDestination(&window_, destination_.host, destination_.port)) {
        startUdp(true);
    } else {
        udpOn_ = false;
        std::fprintf(stderr, "Kalvendor: UDP audio stays off: %s:%u is off this computer and was not confirmed\n",
                     destination_.host.c_str(), unsigned{destination_.port});
    }
    remember();
    syncMarks();
}

// A destination that cannot be used leaves the sending off: said in a box when the user
// just asked for it, on standard error at start.
void ListeningAids::startUdp(bool tellTheUser) {
    const std::string problem = sender_.start(destination_);
    if (problem.empty()) {
        if (!isLoopbackHost(destination_.host))
            std::fprintf(stderr, "Kalvendor: the audio goes over UDP to %s:%u, off this computer\n",
                         destination_.host.c_str(), unsigned{destination_.port});
        return;
    }
    // Cleared before onCommand stores and marks, so a start that fails after a command is saved
    // and shown as off.
    udpOn_ = false;
    if (tellTheUser) messageBox(&window_, "The audio cannot be sent: " + problem, "UDP audio", MB_OK | MB_ICONWARNING);
    else std::fprintf(stderr, "Kalvendor: UDP audio stays off: %s\n", problem.c_str());
}

void ListeningAids::remember() {
    extraSettings.setBool("nr.enabled", receiver_.state().noiseReduction);
    extraSettings.setDouble("nr.strength", receiver_.state().noiseReductionStrength);
    extraSettings.setBool("udp.enabled", udpOn_);
    extraSettings.set("udp.host", destination_.host);
    extraSettings.setInt("udp.port", destination_.port);
    extraSettings.setInt("udp.channels", destination_.channels);
}

bool ListeningAids::onCommand(int command) {
    switch (command) {
    case command::kNoiseReductionOn:
    case command::kNoiseReductionOff:
        receiver_.setNoiseReduction(command == command::kNoiseReductionOn);
        break;
    case command::kNoiseReductionGentle:
    case command::kNoiseReductionMedium:
    case command::kNoiseReductionStrong:
        for (const StrengthItem& item : kStrengths)
            if (item.command == command) receiver_.setNoiseReductionStrength(item.strength);
        break;
    case command::kUdpAudioOn:
        udpOn_ = true;
        confirmationDue_ = false;
        if (!isLoopbackHost(destination_.host) &&
            !confirmOffComputerDestination(&window_, destination_.host, destination_.port)) {
            udpOn_ = false;
            break;
        }
        startUdp(true);
        break;
    case command::kUdpAudioOff:
        udpOn_ = false;
        confirmationDue_ = false;
        sender_.stop();
        break;
    case command::kUdpMono:
    case command::kUdpStereo:
        destination_.channels = command == command::kUdpMono ? 1 : 2;
        if (udpOn_) startUdp(true);
        break;
    case command::kUdpDestination:
        if (!askUdpDestination(&window_, destination_)) return true;
        confirmationDue_ = false;  // the dialog asked
        if (udpOn_) startUdp(true);
        break;
    default: return false;
    }
    remember();
    syncMarks();
    return true;
}

void ListeningAids::syncMarks() {
    nrGroup_.mark(receiver_.state().noiseReduction ? command::kNoiseReductionOn : command::kNoiseReductionOff);
    strengthGroup_.uncheckAll();
    for (const StrengthItem& item : kStrengths)
        if (item.strength == receiver_.state().noiseReductionStrength) strengthGroup_.check(item.command);
    udpGroup_.mark(udpOn_ ? command::kUdpAudioOn : command::kUdpAudioOff);
    channelGroup_.mark(destination_.channels == 2 ? command::kUdpStereo : command::kUdpMono);
}

} // namespace kv
