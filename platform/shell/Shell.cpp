#include "platform/shell/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/types.h>

namespace kv {

namespace {

const QString kOpener = QStringLiteral("xdg-open");
const QString kVolumeControl = QStringLiteral("pavucontrol");

// A process we started, known by its id and its start time: an id alone may belong to an
// unrelated process once ours has ended and the id has been handed out again.
struct StartedProcess {
    qint64 pid = 0;
    unsigned long long startTicks = 0;
};

StartedProcess volumeControl;

// Start time of process `pid` in clock ticks since boot (field 22 of /proc/<pid>/stat);
// 0 when there is no such process or it has ended (a zombie counts as ended).
unsigned long long startTicksOf(qint64 pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!pid || !std::getline(file, stat)) return 0;
    // The command name (field 2) is in parentheses and may itself hold spaces or ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    fields >> state;  // field 3
    if (state == "Z" || state == "X") return 0;
    std::string skip;
    for (int field = 4; field < 22; ++field) fields >> skip;
    unsigned long long ticks = 0;
    fields >> ticks;
    return fields ? ticks : 0;
}

ShellStartHook startHook;

bool startDetached(const QString& program, const QStringList& arguments, qint64* pid = nullptr) {
    if (startHook) {
        std::vector<std::string> vector{program.toStdString()};
        for (const QString& argument : arguments) vector.push_back(argument.toStdString());
        if (pid) *pid = 0;
        return startHook(vector);
    }
    return QProcess::startDetached(program, arguments, QString(), pid);
}

} // namespace

void setShellStartHook(ShellStartHook hook) { startHook = std::move(hook); }

// Starts `program` as a child we watch: `failed` runs when it ends with an exit code
// other than 0 or by a signal. The process object is freed when the child ends; one still
// running at exit is not ended (nothing destroys it).
bool startWatched(const QString& program, const QStringList& arguments, std::function<void()> failed) {
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed = std::move(failed)](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit || exitCode != 0) failed();
                     });
    process->start();
    if (process->waitForStarted()) return true;
    delete process;
    return false;
}

bool openDocument(const std::string& path, std::function<void()> failed) {
    QFileInfo file(QString::fromStdString(path));
    if (!file.exists()) return false;
    // An absolute path never begins with "-", so the opener cannot take it for an option.
    if (startHook || !failed) return startDetached(kOpener, {file.absoluteFilePath()});
    return startWatched(kOpener, {file.absoluteFilePath()}, std::move(failed));
}

bool openUrl(const std::string& url) {
    QString link = QString::fromStdString(url);
    bool known = link.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
                 link.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) ||
                 link.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
    if (!known) return false;
    return startDetached(kOpener, {link});
}

bool startVolumeControl(VolumePage page) {
    closeVolumeControl();
    // pavucontrol numbers its pages from 1: playback streams, then recording streams.
    QString tab = page == VolumePage::Playback ? QStringLiteral("--tab=1") : QStringLiteral("--tab=2");
    qint64 pid = 0;
    if (!startDetached(kVolumeControl, {tab}, &pid) || pid <= 0) return false;
    volumeControl = {pid, startTicksOf(pid)};
    return true;
}

void closeVolumeControl() {
    StartedProcess started = volumeControl;
    volumeControl = {};
    if (started.pid <= 0 || started.startTicks == 0) return;
    if (startTicksOf(started.pid) != started.startTicks) return;  // ended already
    ::kill(static_cast<pid_t>(started.pid), SIGTERM);
}

long volumeControlProcessId() {
    if (volumeControl.pid <= 0 || startTicksOf(volumeControl.pid) != volumeControl.startTicks) return 0;
    return static_cast<long>(volumeControl.pid);
}

} // namespace kv
