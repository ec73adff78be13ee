/*
 * Turns the command-line options and the extra settings into server options, starts the web server
 * and connects it to the sound capture. The capture holds a plain pointer into the server object,
 * while the caller owns that object through the returned pointer. So the tap is set once the
 * server runs, and stopWebReceiver must be called while the capture still exists.
 */
#include "app/WebReceiver.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "audio/threads/AudioIn.h"
#include "remote/ListenAddress.h"
#include "settings/ExtraSettings.h"
#include "web/WebServer.h"

#ifndef KV_WEB_PAGE_FROM_BIN
#define KV_WEB_PAGE_FROM_BIN "../share/kalvendor/web"
#endif

namespace kv {

WebOptions webOptions;

std::string webPageFolder() {
    char self[4096];
    // readlink() adds no terminating zero, so the path is built from the returned length. On
    // failure the length is -1 and the source tree's folder is used.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        const std::filesystem::path program(std::string(self, static_cast<size_t>(length)));
        // The ".." is resolved on the text alone: a program in /usr/bin with the default setting
        // gives /usr/share/kalvendor/web.
        const std::filesystem::path installed = (program.parent_path() / KV_WEB_PAGE_FROM_BIN).lexically_normal();
        std::error_code error;
        // With the error code argument, a folder that cannot be examined counts as absent instead
        // of throwing.
        if (std::filesystem::exists(installed / "index.html", error)) return installed.string();
    }
    return KV_WEB_PAGE_SOURCE_DIR;
}

std::unique_ptr<web::WebServer> startWebReceiver(AudioIn& capture, std::string& notice,
                                                 std::function<void(const web::Command&)> operatorChange) {
    if (!webOptions.enabled) return nullptr;
    std::vector<std::string> problems;
    web::ServerOptions options;
    options.bindAddress = webOptions.bindAddress;
    options.port = webOptions.port;
    options.maxListeners = static_cast<int>(extraSettings.getInt("web.listeners", web::kDefaultMaxListeners, 1,
                                                                 web::kMaxMaxListeners, problems));
    // Only an absent key is written; a value already in the file is left alone.
    if (!extraSettings.contains("web.listeners")) extraSettings.setInt("web.listeners", options.maxListeners);
    options.access.listenerPassword = extraSettings.get("web.password");
    options.access.operatorToken = extraSettings.get("web.token");
    options.pageFolder = webPageFolder();
    options.sharedChange = std::move(operatorChange);
    for (const std::string& problem : problems) std::fprintf(stderr, "Kalvendor-extra.ini: %s\n", problem.c_str());

    std::string error;
    std::unique_ptr<web::WebServer> server = web::WebServer::start(options, error);
    if (!server) {
        std::fprintf(stderr, "Kalvendor: %s\n", error.c_str());
        notice = error;
        return nullptr;
    }
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]".
    const std::string host =
        options.bindAddress.find(':') != std::string::npos ? "[" + options.bindAddress + "]" : options.bindAddress;
    std::fprintf(stderr, "Kalvendor: the web receiver is at http://%s:%d/ (up to %d listeners)\n", host.c_str(),
                 server->port(), options.maxListeners);
    if (!isLoopbackAddress(options.bindAddress))
        std::fprintf(stderr,
                     "Kalvendor: warning: the web receiver listens on %s port %d, beyond this computer: anyone "
                     "who can reach that port can listen%s.\n",
                     options.bindAddress.c_str(), server->port(),
                     options.access.listenerPassword.empty() ? " (no listener password is set)" : " with the password");
    // Done last, so a failed start leaves the capture untouched.
    capture.setCaptureTap(&server->tap());
    return server;
}

void stopWebReceiver(AudioIn& capture, std::unique_ptr<web::WebServer>& server) {
    if (!server) return;
    // The tap is part of the server: destroying the server first would leave the capture with a
    // dangling pointer.
    capture.setCaptureTap(nullptr);
    server.reset();
}

} // namespace kv
