#pragma once
// The desktop's shell services: open a document or a link with the program the desktop
// associates with it (xdg-open), and start the desktop's volume control (pavucontrol) on
// its playback or recording page. Programs are started directly with an argument vector,
// never through a command interpreter, so no file name or link can add a command of its
// own. GUI thread only.

#include <functional>
#include <string>
#include <vector>

namespace kv {

// Opens the file at `path` (relative paths are taken from the current directory). False
// when the file does not exist or the opener cannot be started. When the opener starts
// but then ends without success (no program for the document, a viewer that failed),
// `failed` runs on the GUI thread; the opener's messages go nowhere. An opener that is
// still running when the program ends is left running.
bool openDocument(const std::string& path, std::function<void()> failed = {});

// Opens a web or mail link ("http://", "https://" or "mailto:"). False for any other kind of
// text, or when the opener cannot be started.
bool openUrl(const std::string& url);

enum class VolumePage { Playback, Recording };

// Ends the volume control started by an earlier call, if it still runs, then starts one on
// `page`. False when the volume control program cannot be started.
bool startVolumeControl(VolumePage page);
// Ends the volume control we started, if it still runs. Volume controls the user started
// are never touched.
void closeVolumeControl();
// Process id of the running volume control we started; 0 when there is none.
long volumeControlProcessId();

// Every program this layer starts goes through the start hook when one is installed (tests):
// it gets the argument vector, program name first, and its answer says whether the program
// started. With an empty function the programs are started for real again.
using ShellStartHook = std::function<bool(const std::vector<std::string>& arguments)>;
void setShellStartHook(ShellStartHook hook);

} // namespace kv
