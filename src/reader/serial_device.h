#pragma once
// One serial line as the reader link needs it: line settings, open/close, manual RTS around
// every transmission, blocking writes, and notifications on the main loop. The line is an
// operating-system device, or a serial device server on the network ("tcp://HOST:PORT",
// "rfc2217://HOST:PORT") whose writes never block and whose drops are retried in the
// background.

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <memory>
#include <stdexcept>

#include "reader/device_address.h"

namespace horalog {

class NetworkDevice;

// Why a device could not be opened.
enum class PortFailure { Missing, Busy, Permission, Unreachable, Other };

// Opening a missing or busy device.
class SerialPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    SerialPortError(const std::string& what, PortFailure failure, const QString& detail)
        : std::runtime_error(what), failure(failure), detail(detail) {}
    PortFailure failure = PortFailure::Other;
    QString detail;  // the system's own words
};

// The one line an operator reads for a port that cannot be opened, e.g.
// "COM1 (/dev/ttyS0) is in use by another program", "COM3 (tcp://10.0.4.21:4001) unreachable:
// connection refused".
QString PortProblemText(const QString& portName, const QString& path, PortFailure failure,
                        const QString& detail = QString());

class SerialDevice : public QObject {
    Q_OBJECT
public:
    explicit SerialDevice(QObject* parent = nullptr);
    ~SerialDevice() override;

    // The device path (/dev/ttyS0, /dev/pts/3, ...) or network address.
    void SetPortName(const QString& path) { path_ = path; }
    QString PortName() const { return path_; }
    void SetBaudRate(int baud);
    void SetDataBits(QSerialPort::DataBits bits);
    void SetStopBits(QSerialPort::StopBits bits);
    void SetParity(QSerialPort::Parity parity);
    int BaudRate() const { return baud_; }
    QSerialPort::DataBits DataBits() const { return dataBits_; }
    QSerialPort::StopBits StopBits() const { return stopBits_; }
    QSerialPort::Parity Parity() const { return parity_; }

    // Throws SerialPortError when the device is missing, busy or refuses the settings, or the
    // network address cannot be used. Emits opened() before it returns. A network line is
    // open from here on; its connection is made in the background (linkUp(), linkDown()).
    void Open();
    void Close();
    bool IsOpen() const;

    // RTS is the transmit enable of the reader bus. A device that cannot drive it (a
    // pseudo-terminal, some USB adapters) keeps working; the failure is logged once.
    void SetRts(bool active);
    bool Rts() const { return rts_; }
    bool RtsUnsupported() const { return rtsUnsupported_; }

    // Returns once the bytes have left the driver (tcdrain), so RTS may drop after it.
    // False when the device is closed or the write failed.
    bool Write(const QByteArray& bytes);
    // RTS active, the bytes, RTS inactive.
    bool Transmit(const QByteArray& bytes);

    qint64 BytesAvailable() const;
    QByteArray ReadAll();

    // The network line, or nullptr for a device path or a closed port.
    NetworkDevice* Network() const { return net_.get(); }
    // Whether bytes can go out now: open, and for a network line connected.
    bool LinkUp() const;
    // The wait a network line adds to every answer time: the measured round trip; 0 for a
    // device.
    int ExtraWaitMs() const;

signals:
    void bytesArrived(qint64 count);
    void opened();
    void lineError();
    // The RTS level requested, for observers of the transmit timing.
    void rtsChanged(bool active);
    // A network line connected, or lost/could not reach its peer (reason: "connection
    // refused", ...); it keeps retrying.
    void linkUp();
    void linkDown(const QString& reason);

private:
    void HandleError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    std::unique_ptr<NetworkDevice> net_;
    QString path_;
    int baud_ = 19200;
    QSerialPort::DataBits dataBits_ = QSerialPort::Data8;
    QSerialPort::StopBits stopBits_ = QSerialPort::OneStop;
    QSerialPort::Parity parity_ = QSerialPort::NoParity;
    bool rts_ = false;
    bool rtsUnsupported_ = false;
    bool ignoreErrors_ = false;
};

}  // namespace horalog
