#pragma once
// Telnet framing for serial device servers in RFC 2217 mode: data bytes with IAC (0xFF)
// doubled, option negotiation and the COM-PORT-OPTION sub-negotiations. Pure logic, used by
// the network device and by the simulator's listener.

#include <QByteArray>
#include <vector>

namespace horalog::telnet {

constexpr quint8 kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr quint8 kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;

// COM-PORT-OPTION commands from the client; the server answers each with the number + 100.
enum ComPortCommand : quint8 {
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kServerOffset = 100,
};
enum ParityValue : quint8 { kParityNone = 1, kParityOdd = 2, kParityEven = 3 };
enum ControlValue : quint8 {
    kNoFlowControl = 1,
    kDtrOn = 8,
    kDtrOff = 9,
    kRtsOn = 11,
    kRtsOff = 12,
};

// Data for the wire: every 0xFF doubled.
QByteArray Escape(const QByteArray& data);
// IAC verb option.
QByteArray Command(quint8 verb, quint8 option);
// IAC SB option payload IAC SE, the payload escaped.
QByteArray Subnegotiation(quint8 option, const QByteArray& payload);
// A COM-PORT-OPTION command with its value (four bytes, network order, for the baud rate).
QByteArray ComPort(quint8 command, quint32 value);

// What the client sends right after connecting: binary both ways, no go-ahead, the port
// control option, then 19200 baud, 8N1, no flow control, DTR on and RTS off (the idle levels
// of a local port).
QByteArray Rfc2217ClientSetup(quint32 baud, quint8 dataBits, quint8 parity, quint8 stopBits);

struct Event {
    enum class Kind { Will, Wont, Do, Dont, Sub };
    Kind kind = Kind::Will;
    quint8 option = 0;
    QByteArray payload;  // Sub: the bytes between IAC SB option and IAC SE, unescaped
    friend bool operator==(const Event&, const Event&) = default;
};

// The receiving side: splits the wire bytes into data and Telnet events, across any cut of
// the stream into pieces.
class Decoder {
public:
    static constexpr int kMaxSubnegotiation = 64;

    // Appends the data bytes to data and the completed negotiations to events.
    void Feed(const QByteArray& wire, QByteArray& data, std::vector<Event>& events);
    void Reset() { *this = Decoder(); }

private:
    enum class State { Data, Iac, Option, SubOption, SubData, SubIac };
    State state_ = State::Data;
    quint8 verb_ = 0;
    Event sub_;
};

// The value of a four-byte or one-byte COM-PORT-OPTION payload after its command byte.
quint32 ComPortValue(const QByteArray& payload);

}  // namespace horalog::telnet
