#pragma once
// The listening aids of the main window: the noise reduction (NB menu: "NR on" / "NR off"
// and its strength) and the played audio over UDP (Setup menu: on / off, mono / stereo,
// destination). Their settings live in the extra settings file (keys nr.enabled,
// nr.strength, udp.enabled, udp.host, udp.port, udp.channels): read when the controller
// starts, written there at every change and saved with it at exit. GUI thread only.

#include "platform/gui/MenuRadioGroup.h"
#include "audio/UdpAudioSender.h"
#include "receiver/Receiver.h"

namespace kv {

class AudioOut;
class Menu;
class Window;

class ListeningAids {
public:
    ListeningAids(Window& window, AudioOut& audioOut, Receiver& receiver);
    // The output stops handing blocks to the sender before it goes.
    ~ListeningAids();
    ListeningAids(const ListeningAids&) = delete;
    ListeningAids& operator=(const ListeningAids&) = delete;

    // Applies the extra settings (a problem with a value goes to standard error) and
    // sets the marks. The noise reduction's values go to the receiver, which carries them
    // to the chain.
    void start();
    // Once the main window is on the screen (the controller's timer): a destination off this
    // computer that came from the extra settings, not from the dialog, is asked about as
    // the dialog asks; nothing is sent before the answer, and nothing after a No.
    void confirmPendingDestination();
    // The NB and Setup commands of the aids; false for any other command.
    bool onCommand(int command);
    void syncMarks();

    const UdpDestination& udpDestination() const { return destination_; }
    const UdpAudioSender& udpSender() const { return sender_; }

private:
    void startUdp(bool tellTheUser);
    void remember();

    Window& window_;
    AudioOut& audioOut_;
    Receiver& receiver_;
    MenuRadioGroup nrGroup_;        // NR on, NR off
    MenuRadioGroup strengthGroup_;  // gentle, medium, strong
    MenuRadioGroup udpGroup_;       // UDP audio on, off
    MenuRadioGroup channelGroup_;   // UDP mono, stereo
    bool udpOn_ = false;
    bool confirmationDue_ = false;  // udpOn_ waits for the answer to the question
    UdpDestination destination_;
    UdpAudioSender sender_;
};

} // namespace kv
