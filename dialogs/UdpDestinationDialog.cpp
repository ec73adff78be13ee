/*
 * Lets the user edit one UDP destination on a copy. OK sends the typed texts through accept, which
 * changes the copy only when the host, the port and, for a host off this computer, the user's
 * consent are in order. The caller's destination is overwritten only after the dialog ends with 1,
 * so Cancel leaves it alone.
 */
#include "dialogs/UdpDestinationDialog.h"

#include <charconv>

#include "platform/gui/MessageBox.h"
#include "resources/dialogs/UdpAudio.h"

namespace kv {

uint16_t parsePort(const std::string& text) {
    unsigned value = 0;
    const char* last = text.data() + text.size();
    // No leading blank or sign is taken, and the number must fill the whole text: "8080" gives
    // 8080, while " 8080", "8080x", "" and "65536" give 0.
    const auto [end, error] = std::from_chars(text.data(), last, value);
    if (error != std::errc{} || end != last || value < 1 || value > 65535) return 0;
    return static_cast<uint16_t>(value);
}

bool UdpDestinationDialog::onInitDialog() {
    setText(kUdpAudioHost, destination_.host);
    setText(kUdpAudioPort, std::to_string(destination_.port));
    return true;
}

void UdpDestinationDialog::onCommand(int id, int) {
    if (id == kUdpAudioOk && accept()) endDialog(1);
    else if (id == kUdpAudioCancel) endDialog(0);
}

bool UdpDestinationDialog::accept() {
    std::string host = text(kUdpAudioHost);
    host.erase(0, host.find_first_not_of(" \t"));
    // For a text of blanks the first erase leaves nothing, and npos + 1 wraps to 0 here, so host
    // ends up empty.
    host.erase(host.find_last_not_of(" \t") + 1);
    const uint16_t port = parsePort(text(kUdpAudioPort));
    if (host.empty() || port == 0) {
        messageBox(owner_, "Type a host (127.0.0.1 for this computer) and a port from 1 to 65535.",
                   "UDP audio", MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!isLoopbackHost(host) && !confirmOffComputerDestination(owner_, host, port)) return false;
    destination_.host = host;
    destination_.port = port;
    return true;
}

bool confirmOffComputerDestination(const Window* owner, const std::string& host, uint16_t port) {
    return messageBox(owner, "The received audio will leave this computer for " + host + ":" + std::to_string(port) +
                                 ", unencrypted.\r\nSend it there?",
                      "UDP audio", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool askUdpDestination(const Window* owner, UdpDestination& destination) {
    UdpDestinationDialog dialog(destination, owner);
    if (dialog.runModal(kUdpAudioDialog, owner) != 1) return false;
    destination = dialog.destination();
    return true;
}

} // namespace kv
