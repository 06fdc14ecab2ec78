#include "reader/device_address.h"

#include <QHostAddress>

namespace horalog {

bool LooksLikeNetworkAddress(const QString& text) {
    return text.trimmed().contains(QLatin1String("://"));
}

std::optional<ReaderAddress> ParseReaderAddress(const QString& text, QString& reason) {
    const QString t = text.trimmed();
    ReaderAddress a;
    if (!LooksLikeNetworkAddress(t)) {
        // Any other text, even an empty one, is a serial path, since Serial is the default kind.
        a.path = t;
        return a;
    }
    const qsizetype sep = t.indexOf(QLatin1String("://"));
    const QString scheme = t.left(sep).toLower();
    QString rest = t.mid(sep + 3);
    if (scheme == QLatin1String("tcp")) {
        a.kind = ReaderAddress::Kind::Tcp;
    } else if (scheme == QLatin1String("rfc2217")) {
        a.kind = ReaderAddress::Kind::Rfc2217;
    } else {
        reason = QStringLiteral("unknown kind of address \"%1://\": use tcp:// or rfc2217://")
                     .arg(scheme);
        return std::nullopt;
    }
    if (rest.endsWith('/')) rest.chop(1);
    QString host, port;
    // For example, "[::1]:4001" gives the host "::1" and the port "4001"; QHostAddress must read
    // the host as IPv6.
    if (rest.startsWith('[')) {
        const qsizetype close = rest.indexOf(']');
        if (close < 0 || close + 1 >= rest.size() || rest[close + 1] != ':') {
            reason = "an IPv6 address goes in brackets, followed by the port: [::1]:4001";
            return std::nullopt;
        }
        host = rest.mid(1, close - 1);
        port = rest.mid(close + 2);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) {
            reason = QStringLiteral("%1 is no IPv6 address").arg(host);
            return std::nullopt;
        }
    } else {
        // The last colon separates the port, and a host that still holds a colon is an unbracketed
        // IPv6 address and is rejected.
        const qsizetype colon = rest.lastIndexOf(':');
        if (colon < 0) {
            reason = "the TCP port is missing: HOST:PORT, e.g. 10.0.4.21:4001";
            return std::nullopt;
        }
        host = rest.left(colon);
        port = rest.mid(colon + 1);
        if (host.contains(':')) {
            reason = "an IPv6 address goes in brackets: [::1]:4001";
            return std::nullopt;
        }
    }
    // Only the characters are checked, with ":" and "%" allowed for IPv6 hosts; the name is not
    // resolved here.
    static const QString kHostChars =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_:%");
    bool hostOk = !host.isEmpty();
    for (QChar c : host) hostOk = hostOk && kHostChars.contains(c);
    if (!hostOk) {
        reason = QStringLiteral("\"%1\" is no host name or address").arg(host);
        return std::nullopt;
    }
    bool ok = false;
    // An empty or non-numeric port fails toInt, as does "host:" with nothing after the colon.
    const int number = port.toInt(&ok);
    if (!ok || number < 1 || number > 65535) {
        reason =
            QStringLiteral("the TCP port must be a number from 1 to 65535, not \"%1\"").arg(port);
        return std::nullopt;
    }
    a.host = host;
    a.port = quint16(number);
    return a;
}

}  // namespace horalog
