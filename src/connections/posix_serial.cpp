/*
 * Drives a serial port through termios on builds other than Windows. Names resolve only through
 * the map filled by MapName, and the opened descriptor is non-blocking and held under an exclusive
 * lock. GetState and SetState translate between the platform's device control record and termios
 * flags. Each failure stores a Win32-style system code in lastError_ for LastError, while Read and
 * Write report an empty or full line as 0 rather than as an error.
 */
#ifndef _WIN32

#include "connections/posix_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace connections {

namespace {

// Pairs a numeric rate with its termios speed constant; kSpeeds is in ascending rate order, which
// SpeedFor relies on.
struct SpeedCode {
    uint32_t rate;
    speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
};

// A driver takes the nearest rate it has at or below the one asked for.
speed_t SpeedFor(uint32_t rate) {
    // Starts at B50 so a rate under 50 still gets the lowest code. Since the table ascends, the
    // last entry at or below the rate wins: 14400 gives B9600 and 5000000 gives B4000000.
    speed_t code = B50;
    for (const SpeedCode& s : kSpeeds)
        if (s.rate <= rate) code = s.code;
    return code;
}

uint32_t RateOf(speed_t code) {
    for (const SpeedCode& s : kSpeeds)
        if (s.code == code) return s.rate;
    // A speed code outside the table, such as B0, reads back as rate 0.
    return 0;
}

}  // namespace

// Missing-device errors group as file-not-found, and permission or busy errors as access-denied.
uint32_t SystemErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
            return platform::kSysFileNotFound;
        case EACCES:
        case EPERM:
        case EBUSY:
            return platform::kSysAccessDenied;
        case EBADF:
            return platform::kSysInvalidHandle;
        case EINVAL:
            return platform::kSysInvalidParameter;
        default:
            return 31;  // a device that does not work
    }
}

bool PosixSerialDevice::Fail() {
    lastError_ = SystemErrorFromErrno(errno);
    return false;
}

bool PosixSerialDevice::Open(std::string_view name) {
    Close();
    // Any previous descriptor is closed first; a name that was never mapped fails without touching
    // the file system.
    const auto found = paths_.find(std::string(name));
    if (found == paths_.end()) {
        lastError_ = platform::kSysFileNotFound;
        return false;
    }
    // O_NONBLOCK keeps both the open and later reads from waiting, and O_NOCTTY keeps the port
    // from becoming the process's controlling terminal.
    fd_ = ::open(found->second.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return Fail();
    // A port is not shared: a second opener is refused while this one holds
    // it (a lock, since the exclusive-mode request does not stop root).
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // A lock held elsewhere maps to access-denied, and the descriptor is closed so a refused
        // open leaves the device closed.
        lastError_ =
            errno == EWOULDBLOCK ? platform::kSysAccessDenied : SystemErrorFromErrno(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    lastError_ = 0;
    return true;
}

void PosixSerialDevice::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

bool PosixSerialDevice::GetState(platform::DeviceControl& c) {
    termios t{};
    if (fd_ < 0) {
        lastError_ = platform::kSysInvalidHandle;
        return false;
    }
    if (::tcgetattr(fd_, &t) != 0) return Fail();
    // The record is cleared first so fields without a termios counterpart read as zero.
    c = platform::DeviceControl{};
    c.BaudRate = RateOf(::cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5:
            c.ByteSize = 5;
            break;
        case CS6:
            c.ByteSize = 6;
            break;
        case CS7:
            c.ByteSize = 7;
            break;
        default:
            c.ByteSize = 8;
            break;
    }
    // Parity reads 0 for none, 1 for odd and 2 for even, the same numbering SetState takes.
    c.Parity = (t.c_cflag & PARENB) == 0 ? 0 : (t.c_cflag & PARODD) != 0 ? 1 : 2;
    c.StopBits = (t.c_cflag & CSTOPB) != 0 ? 2 : 0;
    c.Flags = platform::kDcbBinary;
    if (t.c_iflag & INPCK) c.Flags |= platform::kDcbParityCheck;
    if (t.c_iflag & IXON) c.Flags |= platform::kDcbOutX;
    if (t.c_iflag & IXOFF) c.Flags |= platform::kDcbInX;
    if (t.c_cflag & CRTSCTS) c.Flags |= platform::kDcbRtsHandshake;
    c.XonChar = t.c_cc[VSTART];
    c.XoffChar = t.c_cc[VSTOP];
    return true;
}

bool PosixSerialDevice::SetState(const platform::DeviceControl& c) {
    termios t{};
    if (fd_ < 0) {
        lastError_ = platform::kSysInvalidHandle;
        return false;
    }
    // Bad sizes are refused before anything changes, since kSizes below is indexed by ByteSize
    // minus 5; for example, 7 picks CS7.
    if (c.ByteSize < 5 || c.ByteSize > 8 || c.BaudRate == 0) {
        lastError_ = platform::kSysInvalidParameter;
        return false;
    }
    if (::tcgetattr(fd_, &t) != 0) return Fail();
    ::cfmakeraw(&t);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // CREAD turns the receiver on and CLOCAL ignores modem status lines, so reads work without
    // carrier.
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS)) | CREAD | CLOCAL |
                kSizes[c.ByteSize - 5];
    if (c.Parity == 1) t.c_cflag |= PARENB | PARODD;
    if (c.Parity == 2) t.c_cflag |= PARENB;
    // Termios has no one and a half stop bits; the nearest is two.
    if (c.StopBits != 0) t.c_cflag |= CSTOPB;
    if (c.Flags & platform::kDcbRtsHandshake) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    // Parity checking is turned on only when a parity is actually set.
    if ((c.Flags & platform::kDcbParityCheck) && c.Parity != 0) t.c_iflag |= INPCK;
    if (c.Flags & platform::kDcbOutX) t.c_iflag |= IXON;
    if (c.Flags & platform::kDcbInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = c.XonChar;
    t.c_cc[VSTOP] = c.XoffChar;
    // VMIN and VTIME of 0 make a read return at once with whatever is waiting.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    const speed_t speed = SpeedFor(c.BaudRate);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return Fail();
    return true;
}

uint32_t PosixSerialDevice::ClearErrors(int32_t& inputCount) {
    int n = 0;
    // Zero when the port is closed or the byte count query fails.
    inputCount = fd_ >= 0 && ::ioctl(fd_, FIONREAD, &n) == 0 ? n : 0;
    // Termios reports no line errors apart from the bytes themselves.
    return 0;
}

int32_t PosixSerialDevice::Read(uint8_t* bytes, int32_t count) {
    const ssize_t n = ::read(fd_, bytes, size_t(count));
    if (n >= 0) return int32_t(n);
    // Nothing waiting shows as EAGAIN on the non-blocking descriptor and reads as 0. Other errors
    // give -1 and set lastError_.
    if (errno == EAGAIN) return 0;
    Fail();
    return -1;
}

int32_t PosixSerialDevice::Write(const uint8_t* bytes, int32_t count) {
    const ssize_t n = ::write(fd_, bytes, size_t(count));
    if (n >= 0) return int32_t(n);
    if (errno == EAGAIN) return 0;
    Fail();
    return -1;
}

void PosixSerialDevice::SetDtr(bool on) {
    // A pty has no modem lines; the request fails there and changes nothing.
    int bits = TIOCM_DTR;
    // TIOCMBIS raises and TIOCMBIC drops only the DTR bit, leaving other modem lines alone.
    if (fd_ >= 0) ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
}

void PosixSerialDevice::SetBreak(bool on) {
    if (fd_ >= 0) ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK);
}

void PosixSerialDevice::SetXon() {
    if (fd_ >= 0) ::tcflow(fd_, TCOON);
}

void PosixSerialDevice::WaitWritable(int32_t milliseconds) {
    pollfd p{fd_, POLLOUT, 0};
    // The poll result is ignored; this returns once the port is writable or the timeout ends.
    if (fd_ >= 0) ::poll(&p, 1, milliseconds);
}

}  // namespace connections

#endif
