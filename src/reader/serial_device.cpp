/*
 * Drives one reader line: a local serial device through QSerialPort, or a network device server
 * through NetworkDevice, chosen in Open from the parsed path. Line settings live in members, so
 * they can be set before Open; an open local port also takes them at once. Arrivals from either
 * back end come out as bytesArrived. Transmit raises RTS around each write on a local device and
 * hands network writes straight through. ignoreErrors_ is raised around open, close and RTS calls
 * so their failures are handled where they occur and are not emitted as lineError.
 */
#include "reader/serial_device.h"

#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include "reader/network_device.h"

namespace horalog {

namespace {
// Longest a transmission may stay blocked on a full output queue (a few hundred bytes at
// 19200 baud take well under this).
constexpr int kWriteTimeoutMs = 2000;
}  // namespace

SerialDevice::SerialDevice(QObject* parent) : QObject(parent) {
    // Re-emits readyRead with the byte count at that moment; the receiver then takes the bytes
    // with ReadAll.
    connect(&port_, &QSerialPort::readyRead, this,
            [this] { emit bytesArrived(port_.bytesAvailable()); });
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialDevice::HandleError);
}

SerialDevice::~SerialDevice() {
    // Stops and schedules deletion of a network line, or closes the local port, before the members
    // are destroyed.
    Close();
}

void SerialDevice::SetBaudRate(int baud) {
    // Kept even while closed so the next Open applies it; with a network line port_ is not open,
    // so the value reaches that line only at its next Open.
    baud_ = baud;
    if (port_.isOpen()) port_.setBaudRate(baud);
}

void SerialDevice::SetDataBits(QSerialPort::DataBits bits) {
    dataBits_ = bits;
    if (port_.isOpen()) port_.setDataBits(bits);
}

void SerialDevice::SetStopBits(QSerialPort::StopBits bits) {
    stopBits_ = bits;
    if (port_.isOpen()) port_.setStopBits(bits);
}

void SerialDevice::SetParity(QSerialPort::Parity parity) {
    parity_ = parity;
    if (port_.isOpen()) port_.setParity(parity);
}

// Example: portName "COM2", path "/dev/ttyS1", Busy gives "COM2 (/dev/ttyS1) is in use by another
// program"; only Unreachable and Other append the detail, and only when it is non-empty.
QString PortProblemText(const QString& portName, const QString& path, PortFailure failure,
                        const QString& detail) {
    const QString port = QStringLiteral("%1 (%2)").arg(portName, path);
    switch (failure) {
        case PortFailure::Missing:
            return port + " does not exist";
        case PortFailure::Busy:
            return port + " is in use by another program";
        case PortFailure::Permission:
            return port +
                   " cannot be opened: permission denied (is the user in the group dialout?)";
        case PortFailure::Unreachable:
            return port + " unreachable" + (detail.isEmpty() ? QString() : ": " + detail);
        case PortFailure::Other:
            break;
    }
    return port + " cannot be opened" + (detail.isEmpty() ? QString() : ": " + detail);
}

void SerialDevice::Open() {
    // Closing first lets a reopen replace the previous network line or local port with one built
    // from the current path and settings.
    Close();
    QString reason;
    const std::optional<ReaderAddress> address = ParseReaderAddress(path_, reason);
    if (!address)
        throw SerialPortError(QStringLiteral("Cannot open %1: %2").arg(path_, reason).toStdString(),
                              PortFailure::Other, reason);
    // A network line counts as open from here (IsOpen asks Started), and opened() is emitted
    // before any connection exists; linkUp and linkDown follow later.
    if (address->network()) {
        net_ = std::make_unique<NetworkDevice>();
        net_->SetAddress(*address);
        // Only even and odd map across; any other QSerialPort parity goes out as none.
        const quint8 parity = parity_ == QSerialPort::EvenParity  ? telnet::kParityEven
                              : parity_ == QSerialPort::OddParity ? telnet::kParityOdd
                                                                  : telnet::kParityNone;
        // QSerialPort::DataBits values equal their bit counts, so the cast sends 5 to 8; any stop
        // setting other than TwoStop goes as 1.
        net_->SetLine(quint32(baud_), quint8(dataBits_), parity,
                      stopBits_ == QSerialPort::TwoStop ? 2 : 1);
        connect(net_.get(), &NetworkDevice::bytesArrived, this, &SerialDevice::bytesArrived);
        connect(net_.get(), &NetworkDevice::connected, this, &SerialDevice::linkUp);
        connect(net_.get(), &NetworkDevice::problem, this, &SerialDevice::linkDown);
        // RTS is never driven on a network line, so its recorded level stays low.
        rts_ = false;
        net_->Start();
        emit opened();
        return;
    }
    port_.setPortName(path_);
    port_.setBaudRate(baud_);
    port_.setDataBits(dataBits_);
    port_.setStopBits(stopBits_);
    port_.setParity(parity_);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    ignoreErrors_ = true;  // open failures are thrown, not reported as line errors
    bool ok = port_.open(QIODevice::ReadWrite);
    ignoreErrors_ = false;
    if (!ok) {
        const QString why = port_.errorString();
        const QSerialPort::SerialPortError error = port_.error();
        port_.clearError();
        PortFailure failure = PortFailure::Other;
        // Classified in this order: missing (Qt's error or no such file), then no read/write
        // access for this user, then a lock or exclusive hold by another opener; everything else
        // stays Other.
        if (error == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(path_))
            failure = PortFailure::Missing;
        else if (::access(QFile::encodeName(path_).constData(), R_OK | W_OK) != 0)
            failure = PortFailure::Permission;
        else if (error == QSerialPort::PermissionError || error == QSerialPort::OpenError)
            failure = PortFailure::Busy;  // locked or held exclusively by another opener
        throw SerialPortError(QStringLiteral("Cannot open %1: %2").arg(path_, why).toStdString(),
                              failure, why);
    }
    // A fresh open may leave RTS asserted; the bus must be idle until we transmit.
    rts_ = true;
    SetRts(false);
    emit opened();
}

void SerialDevice::Close() {
    if (net_) {
        net_->Stop();
        // Deleted later: Close may run inside one of its signals.
        net_.release()->deleteLater();
    }
    if (!port_.isOpen()) return;
    ignoreErrors_ = true;
    port_.close();
    port_.clearError();
    ignoreErrors_ = false;
    // Cleared without emitting rtsChanged.
    rts_ = false;
}

bool SerialDevice::IsOpen() const {
    // A started network line is open even while unconnected; LinkUp is the stricter check.
    return net_ ? net_->Started() : port_.isOpen();
}

bool SerialDevice::LinkUp() const {
    return net_ ? net_->Connected() : port_.isOpen();
}

int SerialDevice::ExtraWaitMs() const {
    return net_ ? net_->RoundTripMs() : 0;
}

// The recorded level and signal follow every request, even when the driver cannot act on it, so
// observers see the intended timing.
void SerialDevice::SetRts(bool active) {
    if (rts_ != active) {
        rts_ = active;
        emit rtsChanged(active);
    }
    if (!port_.isOpen() || rtsUnsupported_) return;  // a network line: see Transmit
    ignoreErrors_ = true;
    bool ok = port_.setRequestToSend(active);
    ignoreErrors_ = false;
    if (!ok) {
        // Stays set for the life of this object, so later calls skip the driver and the warning
        // appears once.
        rtsUnsupported_ = true;
        qWarning().noquote() << QStringLiteral(
                                    "RTS cannot be driven on %1 (%2); sending without it")
                                    .arg(path_, port_.errorString());
        port_.clearError();
    }
}

bool SerialDevice::Write(const QByteArray& bytes) {
    // A network write returns at once, without the drain below.
    if (net_) return net_->Write(bytes);
    if (!port_.isOpen()) return false;
    if (port_.write(bytes) != bytes.size()) return false;
    // flush() writes what the driver takes without blocking; wait only if it took less.
    port_.flush();
    // One deadline covers all the waits together; a wait that returns false (timeout or error)
    // ends the loop early.
    QDeadlineTimer deadline(kWriteTimeoutMs);
    while (port_.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port_.waitForBytesWritten(int(deadline.remainingTime()))) break;
    }
    // Bytes still queued after the deadline make the write fail; Transmit still drops RTS
    // afterwards.
    if (port_.bytesToWrite() > 0) return false;
    ::tcdrain(int(port_.handle()));
    return true;
}

bool SerialDevice::Transmit(const QByteArray& bytes) {
    // A converter drives its RS-485 transmitter itself: an RTS change sent over the network
    // could not be timed to the last byte leaving its UART.
    if (net_) return net_->Write(bytes);
    SetRts(true);
    bool ok = Write(bytes);
    // RTS drops even when the write failed, leaving the bus idle.
    SetRts(false);
    return ok;
}

qint64 SerialDevice::BytesAvailable() const {
    return net_ ? net_->BytesAvailable() : port_.bytesAvailable();
}

QByteArray SerialDevice::ReadAll() {
    return net_ ? net_->ReadAll() : port_.readAll();
}

void SerialDevice::HandleError(QSerialPort::SerialPortError error) {
    if (ignoreErrors_ || error == QSerialPort::NoError) return;
    // Only read, resource and unknown errors become lineError; the rest are cleared silently.
    switch (error) {
        case QSerialPort::ReadError:
        case QSerialPort::ResourceError:
        case QSerialPort::UnknownError:
            emit lineError();
            break;
        default:
            break;
    }
    // Cleared so the port reports the next error anew.
    port_.clearError();
}

}  // namespace horalog
