#include "platform/serial/TermiosSerialBackend.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kv {

namespace {

struct BaudEntry {
    int32_t rate;
    speed_t code;
};

constexpr BaudEntry kBaudRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

bool speedCode(int32_t rate, speed_t& code) {
    for (const BaudEntry& e : kBaudRates) {
        if (e.rate == rate) {
            code = e.code;
            return true;
        }
    }
    return false;
}

int32_t speedRate(speed_t code) {
    for (const BaudEntry& e : kBaudRates) {
        if (e.code == code) return e.rate;
    }
    return 0;
}

} // namespace

SerialHandle TermiosSerialBackend::openPath(const std::string& path) {
    // Non-blocking for the open itself, so that a port without carrier does not hang us.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kNoSerialPort;
    // No sharing: a port that another program holds (advisory lock) is refused, and while
    // we hold it nobody else may open it.
    const bool ours = ::isatty(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ioctl(fd, TIOCEXCL) == 0;
    const int flags = ours ? ::fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return kNoSerialPort;
    }
    return fd;
}

SerialHandle TermiosSerialBackend::open(int comNumber) {
    const std::vector<std::string> devices = serialDeviceList();
    if (comNumber < 1 || comNumber > static_cast<int>(devices.size())) return kNoSerialPort;
    return openPath(devices[comNumber - 1]);
}

bool TermiosSerialBackend::setTimeouts(SerialHandle port, int32_t writeTimeoutMs) {
    termios t{};
    if (writeTimeoutMs < 0 || ::tcgetattr(port, &t) != 0) return false;
    // Reads return at once with whatever has arrived. Nothing here writes to the port,
    // so the write time-out has no kernel setting to go to.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::tcsetattr(port, TCSANOW, &t) == 0;
}

bool TermiosSerialBackend::getState(SerialHandle port, SerialLineState& state) {
    termios t{};
    int lines = 0;
    if (::tcgetattr(port, &t) != 0 || ::ioctl(port, TIOCMGET, &lines) != 0) return false;
    state.baudRate = speedRate(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: state.byteSize = 5; break;
    case CS6: state.byteSize = 6; break;
    case CS7: state.byteSize = 7; break;
    default: state.byteSize = 8; break;
    }
    state.parity = !(t.c_cflag & PARENB) ? Parity::None : (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
    state.stopBits = (t.c_cflag & CSTOPB) ? StopBits::Two : StopBits::One;
    state.rtsCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    state.xonXoff = (t.c_iflag & (IXON | IXOFF)) != 0;
    state.dtrOn = (lines & TIOCM_DTR) != 0;
    state.rtsOn = (lines & TIOCM_RTS) != 0;
    return true;
}

bool TermiosSerialBackend::setupQueues(SerialHandle port, int32_t inputBytes, int32_t outputBytes) {
    // The tty layer's buffers have a fixed size; what we can check is that the request
    // makes sense for an open terminal.
    return inputBytes > 0 && outputBytes > 0 && ::isatty(port);
}

bool TermiosSerialBackend::setState(SerialHandle port, const SerialLineState& state) {
    termios t{};
    speed_t speed{};
    if (state.byteSize < 5 || state.byteSize > 8 || !speedCode(state.baudRate, speed) || ::tcgetattr(port, &t) != 0)
        return false;
    const cc_t vmin = t.c_cc[VMIN], vtime = t.c_cc[VTIME];
    ::cfmakeraw(&t);  // binary: no echo, no line editing, no character translation
    t.c_cc[VMIN] = vmin;
    t.c_cc[VTIME] = vtime;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;
    constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[state.byteSize - 5];
    if (state.parity != Parity::None) t.c_cflag |= PARENB | (state.parity == Parity::Odd ? PARODD : 0);
    if (state.stopBits == StopBits::Two) t.c_cflag |= CSTOPB;
    if (state.rtsCtsFlow) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (state.xonXoff) t.c_iflag |= IXON | IXOFF;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(port, TCSANOW, &t) != 0)
        return false;

    int lines = 0;
    if (::ioctl(port, TIOCMGET, &lines) != 0) return false;
    lines = state.dtrOn ? (lines | TIOCM_DTR) : (lines & ~TIOCM_DTR);
    lines = state.rtsOn ? (lines | TIOCM_RTS) : (lines & ~TIOCM_RTS);
    return ::ioctl(port, TIOCMSET, &lines) == 0;
}

bool TermiosSerialBackend::modemStatus(SerialHandle port, uint32_t& lines) {
    int bits = 0;
    if (::ioctl(port, TIOCMGET, &bits) != 0) return false;
    lines = ((bits & TIOCM_CTS) ? kModemCts : 0u) | ((bits & TIOCM_DSR) ? kModemDsr : 0u) |
            ((bits & TIOCM_RNG) ? kModemRing : 0u) | ((bits & TIOCM_CD) ? kModemDcd : 0u);
    return true;
}

void TermiosSerialBackend::close(SerialHandle port) {
    if (port >= 0) ::close(port);  // also releases the lock and the exclusive mode
}

} // namespace kv
