#pragma once
// Where a reader is: a serial device path, or a serial device server on the network
// ("tcp://HOST:PORT" raw, "rfc2217://HOST:PORT" Telnet with COM-port control).

#include <QString>
#include <optional>

namespace horalog {

struct ReaderAddress {
    enum class Kind { Serial, Tcp, Rfc2217 };
    Kind kind = Kind::Serial;
    QString path;  // Serial: the device path
    QString host;  // Tcp, Rfc2217: a name or an address, an IPv6 one without its brackets
    quint16 port = 0;
    bool network() const { return kind != Kind::Serial; }
    friend bool operator==(const ReaderAddress&, const ReaderAddress&) = default;
};

// Whether the text means a network address (has a scheme), valid or not.
bool LooksLikeNetworkAddress(const QString& text);
// The address of a device setting; nullopt with reason for a network address that cannot be
// used (unknown scheme, no port, port outside 1..65535, "[" without "]").
std::optional<ReaderAddress> ParseReaderAddress(const QString& text, QString& reason);

}  // namespace horalog
