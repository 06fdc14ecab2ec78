/*
 * Keeps a connection to a serial device server over TCP, either raw or as Telnet with RFC 2217
 * port control, and gathers the received data in a buffer that ReadAll empties. Start resets the
 * backoff and connects. Socket signals move the state from Connecting to Connected, and every
 * error, timeout, loss or stall goes through Fail, which moves to Waiting and schedules the next
 * Connect after a pause that doubles up to kLastRetryMs. In RFC 2217 mode, incoming bytes pass
 * through the Telnet decoder, which separates the data from option negotiation and COM-PORT
 * answers, and outgoing bytes are escaped.
 */
#include "reader/network_device.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>

namespace horalog {

namespace {
// A converter that vanished without a word (power cut, cable pulled) is noticed by keepalive
// probes after 20 s of silence, 4 probes 5 s apart; unacknowledged data gives up after 45 s.
constexpr int kKeepIdleS = 20;
constexpr int kKeepIntervalS = 5;
constexpr int kKeepCount = 4;
constexpr unsigned kUserTimeoutMs = 45000;
}  // namespace

// Known errors get short fixed words; any other error uses the system text with its first letter
// lowered to fit into a sentence, for example "Permission denied" becomes "permission denied", and
// an empty text stays empty.
QString SocketProblem(QAbstractSocket::SocketError error, const QString& systemText) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return "connection refused";
        case QAbstractSocket::RemoteHostClosedError:
            return "connection closed by the other end";
        case QAbstractSocket::HostNotFoundError:
            return "host not found";
        case QAbstractSocket::SocketTimeoutError:
            return "no answer";
        case QAbstractSocket::NetworkError:
            return "network unreachable";
        default:
            break;
    }
    QString text = systemText;
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

NetworkDevice::NetworkDevice(QObject* parent) : QObject(parent) {
    // Each timer is single-shot and is armed explicitly for each attempt or pause.
    retry_.setSingleShot(true);
    connectLimit_.setSingleShot(true);
    stall_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { Connect(); });
    connect(&connectLimit_, &QTimer::timeout, this, [this] { Fail("no answer"); });
    connect(&stall_, &QTimer::timeout, this,
            [this] { Fail("the other end takes no data (stalled)"); });
    // Keepalive is set only now, once the socket has a descriptor; upSince_ feeds Fail's steady
    // check. The RFC 2217 setup uses the values from SetLine at connect time, so new line settings
    // take effect at the next connection.
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        connectLimit_.stop();
        state_ = State::Connected;
        upSince_.start();
        EnableKeepAlive();
        if (address_.kind == ReaderAddress::Kind::Rfc2217) {
            socket_.write(telnet::Rfc2217ClientSetup(baud_, dataBits_, parity_, stopBits_));
            socket_.flush();
        }
        emit connected();
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { HandleRead(); });
    // The stall timer restarts on every partial drain, so it measures 10 s without progress rather
    // than the total time, and it stops once the queue is empty.
    connect(&socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (socket_.bytesToWrite() == 0)
            stall_.stop();
        else
            stall_.start(kStallMs);
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        Fail(SocketProblem(e, socket_.errorString()));
    });
    // If errorOccurred has already called Fail for this loss, the state is Waiting and this call
    // returns at once, so each loss reports one problem.
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { Fail("connection lost"); });
}

NetworkDevice::~NetworkDevice() {
    // Stop sets the state to Stopped before aborting, so the socket's signals during destruction
    // emit no problem.
    Stop();
}

void NetworkDevice::SetLine(quint32 baud, quint8 dataBits, quint8 parity, quint8 stopBits) {
    baud_ = baud;
    dataBits_ = dataBits;
    parity_ = parity;
    stopBits_ = stopBits;
}

void NetworkDevice::Start() {
    // Drops any running connection and pending retry before the fresh attempt.
    Stop();
    backoffMs_ = kFirstRetryMs;
    Connect();
}

void NetworkDevice::Stop() {
    state_ = State::Stopped;
    retry_.stop();
    connectLimit_.stop();
    stall_.stop();
    socket_.abort();
    data_.clear();
}

void NetworkDevice::Connect() {
    state_ = State::Stopped;  // the abort's signals are no failure of the new attempt
    socket_.abort();
    // The decoder and port answers from the previous connection are cleared; data_ is not, so
    // bytes received before a loss can still be read.
    decoder_.Reset();
    portAnswers_.clear();
    state_ = State::Connecting;
    connectLimit_.start(kConnectTimeoutMs);
    socket_.connectToHost(address_.host, address_.port);
}

void NetworkDevice::Fail(const QString& reason) {
    // Only an attempt in progress or a live connection can fail, and only once; calls in Stopped
    // or Waiting do nothing.
    if (state_ != State::Connecting && state_ != State::Connected) return;
    // Only a connection that lasted starts the pauses over: a converter that accepts and
    // hangs up at once (its line taken by another client) is not asked every second.
    if (state_ == State::Connected && upSince_.elapsed() >= kSteadyMs) backoffMs_ = kFirstRetryMs;
    state_ = State::Waiting;
    connectLimit_.stop();
    stall_.stop();
    // Closed at the next attempt: aborting inside the socket's own signal is not safe.
    retry_.start(backoffMs_);
    // The pause just scheduled is the one before the doubling: 1, 2, 4, 8 and 16 s, then 30 s from
    // then on.
    backoffMs_ = std::min(backoffMs_ * 2, kLastRetryMs);
    emit problem(reason);
}

bool NetworkDevice::Write(const QByteArray& bytes) {
    if (state_ != State::Connected) return false;
    // The queue limit counts the escaped size.
    const QByteArray wire =
        address_.kind == ReaderAddress::Kind::Rfc2217 ? telnet::Escape(bytes) : bytes;
    // More than 64 KiB waiting counts as a stall; the new bytes are dropped and the connection
    // goes through Fail.
    if (socket_.bytesToWrite() + wire.size() > kMaxQueued) {
        Fail("the other end takes no data (stalled)");
        return false;
    }
    // A short write returns false without Fail.
    if (socket_.write(wire) != wire.size()) return false;
    // Hands the bytes to the kernel now, as far as it takes them without waiting.
    socket_.flush();
    // Started only when it is not already running, so repeated writes do not push the deadline
    // back; the bytesWritten handler moves it when the queue drains.
    if (socket_.bytesToWrite() > 0 && !stall_.isActive()) stall_.start(kStallMs);
    return true;
}

QByteArray NetworkDevice::ReadAll() {
    QByteArray out;
    // The swap hands over the buffer and leaves data_ empty in one step.
    out.swap(data_);
    return out;
}

void NetworkDevice::HandleRead() {
    // The socket is read even when the state is not Connected, so its buffer is drained, and the
    // bytes are dropped.
    const QByteArray wire = socket_.readAll();
    if (state_ != State::Connected) return;
    if (address_.kind == ReaderAddress::Kind::Rfc2217) {
        std::vector<telnet::Event> events;
        decoder_.Feed(wire, data_, events);
        HandleEvents(events);
    } else {
        data_ += wire;
    }
    // The count is everything buffered so far, not just the new bytes; a packet holding only
    // Telnet commands emits nothing.
    if (!data_.isEmpty()) emit bytesArrived(data_.size());
}

void NetworkDevice::HandleEvents(const std::vector<telnet::Event>& events) {
    using telnet::Event;
    // These three options are not refused; a Do or Will for any other option gets WONT or DONT.
    auto known = [](quint8 option) {
        return option == telnet::kBinary || option == telnet::kSuppressGoAhead ||
               option == telnet::kComPort;
    };
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::Kind::Do:
                if (!known(e.option)) socket_.write(telnet::Command(telnet::kWont, e.option));
                break;
            case Event::Kind::Will:
                if (!known(e.option)) socket_.write(telnet::Command(telnet::kDont, e.option));
                break;
            case Event::Kind::Sub:
                // A COM-PORT subnegotiation whose first byte is above the server offset is an
                // answer, stored under its command minus the offset; a later answer to the same
                // command replaces the earlier one.
                if (e.option == telnet::kComPort && !e.payload.isEmpty() &&
                    quint8(e.payload[0]) > telnet::kServerOffset)
                    portAnswers_[quint8(quint8(e.payload[0]) - telnet::kServerOffset)] =
                        telnet::ComPortValue(e.payload);
                break;
            default:
                break;
        }
    }
}

void NetworkDevice::EnableKeepAlive() {
    // Without a native socket the descriptor is negative and no option is set.
    const int fd = int(socket_.socketDescriptor());
    if (fd < 0) return;
    int on = 1, idle = kKeepIdleS, interval = kKeepIntervalS, count = kKeepCount;
    unsigned userTimeout = kUserTimeoutMs;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
    // Frames are small and each one is awaited: no coalescing delay.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// tcp_info gives the RTT and its variation in microseconds, and ceil makes any nonzero measurement
// at least 1 ms; for example, (1200 + 4 * 300) / 1000 = 2.4 gives 3. A failed query also gives 0.
int NetworkDevice::RoundTripMs() const {
    if (state_ != State::Connected) return 0;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(int(socket_.socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return 0;
    return int(std::ceil((double(info.tcpi_rtt) + 4.0 * info.tcpi_rttvar) / 1000.0));
}

}  // namespace horalog
