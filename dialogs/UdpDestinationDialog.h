#pragma once
// The "UDP audio destination" dialog: host and port the played audio is sent to. A host
// other than this computer's loopback is taken only after the user confirms that the
// audio leaves the computer. Modal; GUI thread only.

#include <string>

#include "audio/UdpAudioSender.h"
#include "platform/dialog/Dialog.h"

namespace kv {

class Window;

// The port typed in the dialog, 1..65535; 0 when it is not one.
uint16_t parsePort(const std::string& text);

class UdpDestinationDialog final : public Dialog {
public:
    UdpDestinationDialog(UdpDestination destination, const Window* owner)
        : destination_(std::move(destination)), owner_(owner) {}
    ~UdpDestinationDialog() override { destroy(); }
    const UdpDestination& destination() const { return destination_; }

protected:
    bool onInitDialog() override;
    void onCommand(int id, int code) override;

private:
    bool accept();

    UdpDestination destination_;
    const Window* owner_;
};

// Asks the user whether the audio may leave this computer for `host`:`port`, unencrypted;
// true when the answer is Yes. The dialog asks it of a host typed there; the program asks
// it at start of a host written into the extra settings by hand.
bool confirmOffComputerDestination(const Window* owner, const std::string& host, uint16_t port);

// Shows the dialog over `owner`; true, with `destination` changed, when the user chose OK.
bool askUdpDestination(const Window* owner, UdpDestination& destination);

} // namespace kv
