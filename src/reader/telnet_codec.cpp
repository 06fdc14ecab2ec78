/*
 * Builds and parses the Telnet byte stream that an RFC 2217 serial server speaks. The encoders
 * build on each other: Escape doubles IAC in data, Command and Subnegotiation wrap verbs and
 * option payloads, ComPort packs a COM-PORT-OPTION value, and Rfc2217ClientSetup joins them into
 * the opening sequence. Decoder::Feed is a byte-at-a-time state machine whose state_, verb_ and
 * sub_ persist between calls, so a sequence split across reads completes on a later call.
 */
#include "reader/telnet_codec.h"

namespace horalog::telnet {

namespace {
// Turns a list of byte values into a QByteArray.
QByteArray Bytes(std::initializer_list<quint8> bytes) {
    QByteArray out;
    for (quint8 b : bytes) out.append(char(b));
    return out;
}
}  // namespace

QByteArray Escape(const QByteArray& data) {
    // Data without any 0xFF is returned as it is.
    if (!data.contains(char(kIac))) return data;
    QByteArray out;
    // The reserve is only a hint; more than eight 0xFF bytes simply grow the buffer.
    out.reserve(data.size() + 8);
    for (char c : data) {
        out.append(c);
        if (quint8(c) == kIac) out.append(c);
    }
    return out;
}

QByteArray Command(quint8 verb, quint8 option) {
    return Bytes({kIac, verb, option});
}

QByteArray Subnegotiation(quint8 option, const QByteArray& payload) {
    QByteArray out = Bytes({kIac, kSb, option});
    // Escaped so a 0xFF inside a value is not read as IAC by the other side.
    out += Escape(payload);
    out += Bytes({kIac, kSe});
    return out;
}

QByteArray ComPort(quint8 command, quint32 value) {
    QByteArray payload(1, char(command));
    // The baud rate, in client (1) or server (101) numbering, takes four bytes high byte first:
    // 19200 is 0x00004B00, giving 00 00 4B 00.
    if (command == kSetBaudRate || command == kSetBaudRate + kServerOffset) {
        for (int shift = 24; shift >= 0; shift -= 8) payload.append(char(value >> shift));
    } else {
        // Every other command keeps only the low eight bits of value.
        payload.append(char(value));
    }
    return Subnegotiation(kComPort, payload);
}

QByteArray Rfc2217ClientSetup(quint32 baud, quint8 dataBits, quint8 parity, quint8 stopBits) {
    QByteArray out;
    out += Command(kWill, kBinary);
    out += Command(kDo, kBinary);
    out += Command(kWill, kSuppressGoAhead);
    out += Command(kDo, kSuppressGoAhead);
    out += Command(kWill, kComPort);
    out += ComPort(kSetBaudRate, baud);
    out += ComPort(kSetDataSize, dataBits);
    out += ComPort(kSetParity, parity);
    out += ComPort(kSetStopSize, stopBits);
    // Each control setting goes in its own sub-negotiation, in this order.
    out += ComPort(kSetControl, kNoFlowControl);
    out += ComPort(kSetControl, kDtrOn);
    out += ComPort(kSetControl, kRtsOff);
    return out;
}

quint32 ComPortValue(const QByteArray& payload) {
    quint32 v = 0;
    // Skips the command byte at 0 and folds up to four following bytes high byte first: 101, 00,
    // 00, 4B, 00 gives 19200; a payload holding only the command byte gives 0.
    for (qsizetype i = 1; i < payload.size() && i <= 4; ++i) v = v << 8 | quint8(payload[i]);
    return v;
}

void Decoder::Feed(const QByteArray& wire, QByteArray& data, std::vector<Event>& events) {
    for (char ch : wire) {
        const quint8 b = quint8(ch);
        // The state carries over between calls, so IAC at the end of one piece and its verb at the
        // start of the next still pair up.
        switch (state_) {
            case State::Data:
                if (b == kIac)
                    state_ = State::Iac;
                else
                    data.append(ch);
                break;
            case State::Iac:
                if (b == kIac) {
                    data.append(ch);  // an escaped 0xFF data byte
                    state_ = State::Data;
                } else if (b >= kWill && b <= kDont) {
                    verb_ = b;
                    state_ = State::Option;
                } else if (b == kSb) {
                    state_ = State::SubOption;
                } else {
                    // Any other two-byte command is dropped.
                    state_ = State::Data;  // NOP, GA and the like carry nothing for us
                }
                break;
            case State::Option: {
                Event e;
                e.kind = verb_ == kWill   ? Event::Kind::Will
                         : verb_ == kWont ? Event::Kind::Wont
                         : verb_ == kDo   ? Event::Kind::Do
                                          : Event::Kind::Dont;
                e.option = b;
                events.push_back(e);
                state_ = State::Data;
                break;
            }
            case State::SubOption:
                // A fresh pending sub-negotiation: the option byte with an empty payload.
                sub_ = Event{Event::Kind::Sub, b, {}};
                state_ = State::SubData;
                break;
            case State::SubData:
                if (b == kIac)
                    state_ = State::SubIac;
                else if (sub_.payload.size() < kMaxSubnegotiation)
                    sub_.payload.append(ch);
                break;
            case State::SubIac:
                if (b == kSe) {
                    // Only IAC SE completes the event; an unterminated sub-negotiation stays
                    // pending in sub_.
                    events.push_back(sub_);
                    state_ = State::Data;
                } else {
                    // IAC IAC is an escaped 0xFF; anything else is taken as one too.
                    if (sub_.payload.size() < kMaxSubnegotiation) sub_.payload.append(ch);
                    state_ = State::SubData;
                }
                break;
        }
    }
}

}  // namespace horalog::telnet
