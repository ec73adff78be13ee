#pragma once
// The web receiver in the running program (web/WebServer.h): started after the receiver,
// with the listener limit, password and operator token kept in Kalvendor-extra.ini
// ("web.listeners", "web.password", "web.token"; the secrets are never written anywhere
// else), fed from the capture thread, stopped before the capture.

#include <functional>
#include <memory>
#include <string>

namespace kv {

class AudioIn;
namespace web {
class WebServer;
struct Command;
}

struct WebOptions {
    bool enabled = false;
    int port = 8073;
    std::string bindAddress = "127.0.0.1";
};
// Set by main from the command line before the main window is made.
extern WebOptions webOptions;

// Where the page's files are: installed beside the program, else the source tree's.
std::string webPageFolder();

// GUI thread: the server, fed by `capture`; null (with the reason on standard error and
// in `notice`) when it cannot start. `operatorChange` gets, on the server's thread, what
// the holder of the operator token changes of what everyone shares (centre, antenna,
// attenuator, IF gain); it must not wait.
std::unique_ptr<web::WebServer> startWebReceiver(AudioIn& capture, std::string& notice,
                                                 std::function<void(const web::Command&)> operatorChange);
// GUI thread: the capture stops feeding it, then it ends.
void stopWebReceiver(AudioIn& capture, std::unique_ptr<web::WebServer>& server);

} // namespace kv
