#pragma once
// A serial line reached through a serial device server: raw TCP or Telnet with RFC 2217 port
// control. Connects in the background, retries with backoff and never blocks the event loop;
// what goes wrong is reported as one short reason ("connection refused").

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include "reader/device_address.h"
#include "reader/telnet_codec.h"

namespace horalog {

class NetworkDevice : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 30000;
    static constexpr int kConnectTimeoutMs = 10000;
    // Bytes queued for a peer that takes none for this long: it is stalled.
    static constexpr int kStallMs = 10000;
    static constexpr qint64 kMaxQueued = 64 * 1024;
    // A connection up this long counts as working: its loss is retried after kFirstRetryMs.
    static constexpr int kSteadyMs = 10000;

    explicit NetworkDevice(QObject* parent = nullptr);
    ~NetworkDevice() override;

    void SetAddress(const ReaderAddress& address) { address_ = address; }
    const ReaderAddress& Address() const { return address_; }
    // The line settings sent in RFC 2217 mode.
    void SetLine(quint32 baud, quint8 dataBits, quint8 parity, quint8 stopBits);

    // Starts connecting and returns at once; a failure is reported through problem() and
    // retried until Stop().
    void Start();
    void Stop();
    bool Started() const { return state_ != State::Stopped; }
    bool Connected() const { return state_ == State::Connected; }

    // Queues the bytes without waiting; false when there is no connection.
    bool Write(const QByteArray& bytes);
    qint64 BytesAvailable() const { return data_.size(); }
    QByteArray ReadAll();

    // The round trip to the peer as the TCP stack measured it, with its variation
    // (smoothed RTT + 4 * deviation), in whole milliseconds, 0 without a connection.
    int RoundTripMs() const;
    // The delay before the next attempt, for tests and the log.
    int NextRetryMs() const { return backoffMs_; }
    // COM-PORT-OPTION answers of the server: command (without the 100) to value.
    const QMap<quint8, quint32>& PortAnswers() const { return portAnswers_; }

signals:
    void bytesArrived(qint64 count);
    void connected();
    // reason: "connection refused", "connection lost", "host not found", ...
    void problem(const QString& reason);

private:
    enum class State { Stopped, Connecting, Connected, Waiting };
    void Connect();
    void Fail(const QString& reason);
    void HandleRead();
    void HandleEvents(const std::vector<telnet::Event>& events);
    void EnableKeepAlive();

    QTcpSocket socket_;
    QTimer retry_;
    QTimer connectLimit_;
    QTimer stall_;
    ReaderAddress address_;
    State state_ = State::Stopped;
    int backoffMs_ = kFirstRetryMs;
    QElapsedTimer upSince_;
    telnet::Decoder decoder_;
    QByteArray data_;
    QMap<quint8, quint32> portAnswers_;
    quint32 baud_ = 19200;
    quint8 dataBits_ = 8;
    quint8 parity_ = telnet::kParityNone;
    quint8 stopBits_ = 1;
};

// The reason of a socket error in the words of a port problem.
QString SocketProblem(QAbstractSocket::SocketError error, const QString& systemText);

}  // namespace horalog
