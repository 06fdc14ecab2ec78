// horalog-readersim: plays a card reader on a pseudo-terminal (or a real serial device, or as a
// serial device server on a TCP port) for people without hardware and for tests. Commands come line
// by line from a script file and standard input; every command the PC sends is printed decoded on
// one line.

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <deque>

#include "offline/offline_codec.h"
#include "pc_frames.h"
#include "reader/device_address.h"
#include "reader/frames.h"
#include "reader/telnet_codec.h"
#include "stand_alone_reader.h"

using namespace horalog;
using namespace horalog::readersim;

namespace {

// Printed to stdout for --help, and to stderr for a bad argument or the help command.
const char* const kHelp =
    R"(Usage: horalog-readersim [--device PATH | --listen ADDRESS] [--script FILE]
                         [--quiet] [--log-records N] [--log-file FILE]

Plays a card reader. Without --device it creates a pseudo-terminal and prints
"pty <path>" first; give that path to the program as the port's device
(setting PortDevice1 to PortDevice8). With --device it opens that serial device
(19200 baud, 8N1, raw) and prints "device <path>".

With --listen it plays a reader behind a serial device server instead, one
client at a time like a converter, and prints "listen <address>":
  --listen tcp://127.0.0.1:4001       raw TCP (the converter's TCP server mode)
  --listen rfc2217://127.0.0.1:4002   Telnet with COM-port control (RFC 2217);
                                      prints "line 19200 8N1" and the like as
                                      the program sets the line
Port 0 takes a free port; the line printed names it. Give the address to the
program as the port's device.

Commands are read from the script file first, then from standard input, one per
line; the end of standard input quits. Blank lines and lines starting with # are
skipped.

  card N                          card read of card number N (0 to 16777215)
  stamped N MODE STORE TIME       stamped card read: MODE in, out, clock or 0..127;
                                  STORE stored or live; TIME 2004-06-26T18:24:06 or now
  bypass press | bypass release   bypass switch report
  powerup                         power-up report (the PC answers with the clock)
  time                            ask the PC for the time
  answer C                        answer frame with the character C
  send HEX...                     raw bytes, e.g. send F5 02 47 B9 FA
  refuse on | refuse off          answer tilde commands with "B" instead of "G"
  sleep MS                        wait, still answering the PC
  quit                            end

The reader also works stand-alone and answers every offline command:
  log generate N [START] [STEP]   add N records from START (2004-06-26T08:00:00),
                                  one every STEP seconds (60)
  log add TIME CARD [MODE]        add one record (MODE in, out or clock)
  log invalid CARD [MODE]         add a record whose stamp is no date
  log load FILE                   add the records of FILE, one "log add" or
                                  "invalid CARD" line each
  log clear                       empty the log
  capacity N                      the capacity word answered (65535)
  line1 TEXT | line2 TEXT         display lines
  pin N | masterpin N             PIN and master PIN
  options HEX | mode HEX          option byte and mode byte
  clock good | clock bad          answer clock reads with fields that are no date
  model 0|1|2|none                answer to "~@" (0 is the PX900)
  state                           print the reader's state on one line
  quiet on|off                    stop printing what the PC sends
  verbose on|off                  add what the reader did to each offline line

Faults for tests and demos:
  drop N                          no answer to every Nth command (0: off)
  corrupt N                       wrong checksum in every Nth answer (0: off)
  capacity-flaky on|off           every second capacity answer has one record more
  refuse-add on|off               answer "B" to every card of the access table
  silent-after N                  answer N more commands, then none (0: answer again)

Each command received from the PC is printed on one line: "~y", "~N", "~Y3",
"~A", "~@", "~CC", "~A card 1234567", "clock 2004-06-26 18:24:06 Sat",
"packet 00 03 00" (packet data in hex), "raw ..." (a 264-byte page in hex).
Tilde commands are answered with "G" ("0", the PX900 model, for "~@") unless
refusing; offline packets as a stand-alone reader would.
)";

// Flushed at once, so a test reading the pipe sees "pty …" and each decoded command as it happens.
void Out(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Diagnostics go to stderr with a prefix, kept apart from the line protocol on stdout.
void Err(const QString& line) {
    std::fputs(("readersim: " + line + "\n").toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// Loops until every byte is written. A short write advances; EAGAIN, EINTR or a zero return waits
// up to 50 ms for room and tries again; any other error answers false.
bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
    return true;
}

// cfmakeraw turns off echo, line editing and translation. CLOCAL ignores modem lines and CREAD
// enables reading. Clearing CSTOPB, PARENB and CRTSCTS gives one stop bit, no parity and no
// hardware flow control. A descriptor that is no terminal is left as it is.
void MakeRaw(int fd, bool setSpeed) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    if (setSpeed) ::cfsetspeed(&t, B19200);
    ::tcsetattr(fd, TCSANOW, &t);
}

// COM-PORT-OPTION parity and stop-size values in the usual short form.
char ParityLetter(quint32 v) {
    // RFC 2217 numbers parity 1 none, 2 odd, 3 even, 4 mark and 5 space; any other value prints as
    // N.
    return v == telnet::kParityOdd    ? 'O'
           : v == telnet::kParityEven ? 'E'
           : v == 4                   ? 'M'
           : v == 5                   ? 'S'
                                      : 'N';
}

// State of one run: the link in device (a pty master, a serial device or an accepted client), the
// commands queued from the script and stdin, and the sleep deadline. It also holds the
// PcFrameParser, which decodes the PC's bytes and owns the StandAloneReader that answers them.
struct Sim {
    int device = -1;
    // --listen: the listening socket, the kind of server, and the line as the client set it.
    int listener = -1;
    bool telnetMode = false;
    telnet::Decoder decoder;
    // The line as the client last set it, starting at 19200 8N1. It is only reported; the bytes
    // are handled the same either way.
    quint32 baud = 19200, dataSize = 8, parity = telnet::kParityNone, stopSize = 1;
    PcFrameParser parser;
    std::deque<QString> commands;
    QByteArray stdinBuffer;
    bool stdinOpen = true;
    bool quit = false;
    // Milliseconds on clock until which queued commands wait; -1 when not sleeping.
    qint64 sleepUntil = -1;
    QElapsedTimer clock;
    bool quiet = false;

    // The reader lives inside the parser, so settings changed through it change the parser's
    // answers.
    StandAloneReader& reader() { return parser.reader(); }

    // "on" / "off" into flag; false when the word is neither.
    static bool OnOff(const QStringList& w, bool& flag) {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return false;
        flag = w[1] == "on";
        return true;
    }

    // Parses word in base (16 for options and mode) and accepts only 0 to max. On failure out is
    // left untouched.
    bool Number(const QString& word, int base, int max, int& out) {
        bool ok = false;
        int v = word.toInt(&ok, base);
        if (!ok || v < 0 || v > max) return false;
        out = v;
        return true;
    }

    // The stand-alone reader's commands; false when the line is none of them.
    bool ExecuteOffline(const QString& line, const QStringList& w, const QString& cmd) {
        auto usage = [&] { Err(QStringLiteral("bad command: %1 (see --help)").arg(line)); };
        StandAloneReader& r = reader();
        int n = 0;
        bool flag = false;
        QString error;
        // A bare "log" matches no branch, falls through to false, and Execute reports a bad
        // command.
        if (cmd == "log" && w.size() >= 2) {
            const QString sub = w[1].toLower();
            // N may be up to 10,000,000, followed by an optional start and step; e.g. "log
            // generate 3" calls Generate(3, 2004-06-26 08:00, 60).
            if (sub == "generate" && w.size() >= 3 && w.size() <= 5 &&
                Number(w[2], 10, 10000000, n)) {
                QDateTime start = w.size() >= 4 ? QDateTime::fromString(w[3], Qt::ISODate)
                                                : QDateTime(QDate(2004, 6, 26), QTime(8, 0));
                int step = 60;
                // A start that is no ISO date and time, or a step outside 0 to 86400, reports
                // usage and generates nothing.
                if (!start.isValid() || (w.size() == 5 && !Number(w[4], 10, 86400, step)))
                    usage();
                else
                    r.Generate(n, start, step);
            } else if (sub == "add" && w.size() >= 4) {
                // The words after "log add" are joined again and parsed by AddRecord, whose error
                // text is printed.
                if (!r.AddRecord(w.mid(2).join(' '), error)) Err(error);
            } else if (sub == "invalid" && w.size() >= 3) {
                // Goes through the same parser with the word invalid put in front.
                if (!r.AddRecord("invalid " + w.mid(2).join(' '), error)) Err(error);
            } else if (sub == "load" && w.size() == 3) {
                if (!r.Load(w[2], error)) Err(error);
            } else if (sub == "clear" && w.size() == 2) {
                r.log.clear();
            } else {
                usage();
            }
        } else if (cmd == "capacity" && w.size() == 2 && Number(w[1], 10, 0xFFFF, n)) {
            r.capacity = quint16(n);
        } else if ((cmd == "line1" || cmd == "line2") && w.size() >= 1) {
            // The text as typed, blanks included, after "lineN ".
            QString text = line.trimmed().mid(6);
            (cmd == "line1" ? r.line1 : r.line2) = DisplayLineBytes(text);
        } else if ((cmd == "pin" || cmd == "masterpin") && w.size() == 2 &&
                   Number(w[1], 10, 0xFFFF, n)) {
            (cmd == "pin" ? r.pin : r.masterPin) = quint16(n);
        } else if (cmd == "options" && w.size() == 2 && Number(w[1], 16, 0xFF, n)) {
            // Read in hex, so "options 1F" sets 31.
            r.options = quint8(n);
        } else if (cmd == "mode" && w.size() == 2 && Number(w[1], 16, 0xFF, n)) {
            r.modeByte = quint8(n);
        } else if (cmd == "clock" && w.size() == 2 && (w[1] == "good" || w[1] == "bad")) {
            r.badClock = w[1] == "bad";
        } else if (cmd == "model" && w.size() == 2 &&
                   (w[1] == "0" || w[1] == "1" || w[1] == "2" || w[1] == "none")) {
            // "none" stores byte 0; otherwise the digit's character '0', '1' or '2' is stored.
            r.model = w[1] == "none" ? char(0) : w[1][0].toLatin1();
        } else if (cmd == "state" && w.size() == 1) {
            Out(r.Describe());
        } else if (cmd == "quiet" && OnOff(w, flag)) {
            quiet = flag;
        } else if (cmd == "verbose" && OnOff(w, flag)) {
            parser.SetVerbose(flag);
        } else if (cmd == "drop" && w.size() == 2 && Number(w[1], 10, 1000000, n)) {
            parser.SetDropEvery(n);
        } else if (cmd == "silent-after" && w.size() == 2 && Number(w[1], 10, 10000000, n)) {
            parser.SetSilentAfter(n);
        } else if (cmd == "corrupt" && w.size() == 2 && Number(w[1], 10, 1000000, n)) {
            parser.SetCorruptEvery(n);
        } else if (cmd == "capacity-flaky" && OnOff(w, flag)) {
            r.capacityFlaky = flag;
            // The call count restarts each time the fault is switched.
            r.capacityCalls = 0;
        } else if (cmd == "refuse-add" && OnOff(w, flag)) {
            r.refuseAdd = flag;
        } else {
            // Not an offline command: the caller reports it as bad.
            return false;
        }
        return true;
    }

    // Milliseconds since Run started the clock; parser times and sleep deadlines all use this
    // scale.
    qint64 Now() const { return clock.elapsed(); }

    // With no device (listening, no client) the frame is dropped with a message. In Telnet mode it
    // passes through telnet::Escape first.
    void Send(const QByteArray& frame) {
        if (device < 0) {
            Err(QStringLiteral("no client connected: nothing sent"));
            return;
        }
        if (!WriteAll(device, telnetMode ? telnet::Escape(frame) : frame))
            Err(QStringLiteral("write failed"));
    }

    void Accept() {
        // Takes one pending connection, non-blocking like the other descriptors.
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) return;
        if (device >= 0) {
            // Busy, like a converter with its one serial line taken.
            ::close(client);
            return;
        }
        int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        device = client;
        // Reset, so a Telnet sequence cut off by the last client does not mix into the new
        // client's bytes.
        decoder.Reset();
        Err(QStringLiteral("client connected"));
    }

    void DropClient() {
        ::close(device);
        device = -1;
        parser.Expire(Now() + 100000);  // a half-received command does not outlive its link
        Err(QStringLiteral("client gone"));
    }

    // The server's side of the Telnet negotiation and the COM-port settings.
    void Negotiate(const std::vector<telnet::Event>& events) {
        using telnet::Event;
        // Replies for one batch of events are collected and written once.
        QByteArray reply;
        // Binary, suppress-go-ahead and COM-PORT-OPTION are the only options agreed to.
        auto known = [](quint8 o) {
            return o == telnet::kBinary || o == telnet::kSuppressGoAhead || o == telnet::kComPort;
        };
        for (const Event& e : events) {
            // The client's WILL is answered with DO for a known option, else DONT. The client's DO
            // gets WILL only for binary and suppress-go-ahead, since COM-PORT-OPTION is the
            // client's offer.
            if (e.kind == Event::Kind::Will)
                reply += telnet::Command(known(e.option) ? telnet::kDo : telnet::kDont, e.option);
            else if (e.kind == Event::Kind::Do)
                reply += telnet::Command(
                    known(e.option) && e.option != telnet::kComPort ? telnet::kWill : telnet::kWont,
                    e.option);
            // Only COM-PORT-OPTION subnegotiations that carry a command byte go on.
            if (e.kind != Event::Kind::Sub || e.option != telnet::kComPort || e.payload.isEmpty())
                continue;
            const quint8 command = quint8(e.payload[0]);
            quint32 value = telnet::ComPortValue(e.payload);
            switch (command) {
                // A value of 0 asks for the setting without changing it; either way value ends as
                // the setting in force, which the reply repeats. E.g. a SET-BAUDRATE of 9600
                // answers 9600, and one of 0 answers 19200 at start.
                case telnet::kSetBaudRate:
                    if (value != 0) baud = value;
                    value = baud;
                    break;
                case telnet::kSetDataSize:
                    if (value != 0) dataSize = value;
                    value = dataSize;
                    break;
                case telnet::kSetParity:
                    if (value != 0) parity = value;
                    value = parity;
                    break;
                case telnet::kSetStopSize:
                    if (value != 0) stopSize = value;
                    value = stopSize;
                    break;
                default:
                    break;
            }
            // RFC 2217 client commands run from 0 to 12, and the server answers each with the
            // command plus kServerOffset. Commands outside the four line settings echo their value
            // unchanged, and commands above 12 get no answer.
            if (command <= 12)
                reply += telnet::ComPort(quint8(command + telnet::kServerOffset), value);
            if (command >= telnet::kSetBaudRate && command <= telnet::kSetStopSize && !quiet)
                Out(QStringLiteral("line %1 %2%3%4")
                        .arg(baud)
                        .arg(dataSize)
                        .arg(QChar(ParityLetter(parity)))
                        .arg(stopSize == 3 ? QStringLiteral("1.5") : QString::number(stopSize)));
        }
        // Replies go out without Escape, because they are Telnet commands themselves.
        if (!reply.isEmpty() && !WriteAll(device, reply)) Err(QStringLiteral("write failed"));
    }

    bool ParseCard(const QString& word, quint32& card) {
        bool ok = false;
        // Parsed as 64-bit, so a number beyond int is reported as out of range like any other. The
        // error is printed here, and callers just return.
        qlonglong v = word.toLongLong(&ok);
        if (!ok || v < 0 || v > 0xFFFFFF) {
            Err(QStringLiteral("card number out of range: %1").arg(word));
            return false;
        }
        card = quint32(v);
        return true;
    }

    // Runs of blanks collapse before splitting. The command word is matched case-insensitively;
    // only some arguments are lowered. PC-facing commands send a frame at once, the rest change
    // the simulator or go to ExecuteOffline.
    void Execute(const QString& line) {
        QStringList w = line.simplified().split(' ', Qt::SkipEmptyParts);
        // Blank lines and # comments do nothing.
        if (w.isEmpty() || w[0].startsWith('#')) return;
        const QString cmd = w[0].toLower();
        auto usage = [&] { Err(QStringLiteral("bad command: %1 (see --help)").arg(line)); };
        if (cmd == "card" && w.size() == 2) {
            quint32 card;
            if (ParseCard(w[1], card)) Send(CardFrame(card));
        } else if (cmd == "stamped" && w.size() == 5) {
            quint32 card;
            if (!ParseCard(w[1], card)) return;
            QString m = w[2].toLower();
            bool ok = true;
            // clock, in and out name modes 0, 1 and 2; any other word must be a number from 0 to
            // 127.
            int mode = m == "clock" ? 0 : m == "in" ? 1 : m == "out" ? 2 : m.toInt(&ok);
            if (!ok || mode < 0 || mode > 127) return usage();
            QString s = w[3].toLower();
            if (s != "stored" && s != "live") return usage();
            // "now" takes the local time; otherwise ISO form such as 2004-06-26T18:24:06 is
            // required. The fields are passed to EncodeStamp one by one.
            QDateTime t = w[4].toLower() == "now" ? QDateTime::currentDateTime()
                                                  : QDateTime::fromString(w[4], Qt::ISODate);
            if (!t.isValid()) return usage();
            qint32 stamp = EncodeStamp(t.date().year(), t.date().month(), t.date().day(),
                                       t.time().hour(), t.time().minute(), t.time().second());
            Send(StampedCardFrame(s == "stored", mode, stamp, card));
        } else if (cmd == "bypass" && w.size() == 2 && (w[1] == "press" || w[1] == "release")) {
            // press sends the answer character P, release a lowercase p.
            Send(AnswerFrame(w[1] == "press" ? 'P' : 'p'));
        } else if (cmd == "powerup" && w.size() == 1) {
            Send(AnswerFrame('R'));
        } else if (cmd == "time" && w.size() == 1) {
            Send(AnswerFrame('C'));
        } else if (cmd == "answer" && w.size() == 2 && w[1].size() == 1) {
            Send(AnswerFrame(w[1][0].toLatin1()));
        } else if (cmd == "send" && w.size() >= 2) {
            // The hex words are joined first, so "send F5 02" and "send F502" send the same bytes.
            // fromHex skips characters that are not hex digits; an empty result is a usage error.
            QByteArray bytes = QByteArray::fromHex(w.mid(1).join("").toLatin1());
            if (bytes.isEmpty()) return usage();
            Send(bytes);
        } else if (cmd == "refuse" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            parser.SetRefuse(w[1] == "on");
        } else if (cmd == "sleep" && w.size() == 2) {
            bool ok = false;
            int ms = w[1].toInt(&ok);
            if (!ok || ms < 0) return usage();
            // Run executes no further command until the deadline but still polls the device, so
            // the PC is answered during the sleep. E.g. "sleep 500" at Now() 1200 holds commands
            // until 1700.
            sleepUntil = Now() + ms;
        } else if (cmd == "quit" || cmd == "exit") {
            quit = true;
        } else if (cmd == "help") {
            // To stderr, because stdout carries the line protocol.
            std::fputs(kHelp, stderr);
        } else if (!ExecuteOffline(line, w, cmd)) {
            usage();
        }
    }

    // Reads until the non-blocking descriptor is drained. Bytes are unwrapped from Telnet when
    // needed and fed one by one to the parser with the time; the parser answers a command once a
    // frame is complete.
    void ReadDevice() {
        char buf[512];
        while (device >= 0) {
            ssize_t n = ::read(device, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // End of file, or an error other than EAGAIN, drops a TCP client. For a pty or
                // serial device nothing is closed, and the loop waits for poll again.
                if (listener >= 0 && (n == 0 || errno != EAGAIN)) DropClient();
                return;
            }
            QByteArray bytes(buf, n);
            if (telnetMode) {
                std::vector<telnet::Event> events;
                QByteArray data;
                // Feed splits the bytes into data for the parser and Telnet events, which are
                // answered before the data is parsed.
                decoder.Feed(bytes, data, events);
                Negotiate(events);
                bytes = data;
            }
            for (char c : bytes) {
                auto command = parser.Feed(quint8(c), Now());
                if (!command) continue;
                // Answer first: printing 100,000 lines must not slow the reader down.
                if (!command->answer.isEmpty()) Send(command->answer);
                if (!quiet) Out(command->text);
            }
        }
    }

    // One read per wake-up. Complete lines are queued trimmed, and a partial line waits in
    // stdinBuffer. When the read ends input, the waiting partial line is queued too; e.g. "card
    // 5\ncard" queues "card 5" at once and "card" at the end.
    void ReadStdin() {
        char buf[1024];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) stdinOpen = false;
            if (!stdinBuffer.isEmpty()) commands.push_back(QString::fromUtf8(stdinBuffer));
            stdinBuffer.clear();
            return;
        }
        stdinBuffer.append(buf, n);
        qsizetype nl;
        while ((nl = stdinBuffer.indexOf('\n')) >= 0) {
            commands.push_back(QString::fromUtf8(stdinBuffer.left(nl)).trimmed());
            stdinBuffer.remove(0, nl + 1);
        }
    }

    // Each turn lets a passed sleep lapse and runs queued commands until one sleeps or quits. It
    // ends when stdin has closed with nothing queued or pending. Otherwise it polls the link,
    // stdin and the listener, timed to wake at the next deadline.
    int Run() {
        clock.start();
        while (!quit) {
            if (sleepUntil >= 0 && Now() >= sleepUntil) sleepUntil = -1;
            while (sleepUntil < 0 && !commands.empty() && !quit) {
                QString line = commands.front();
                commands.pop_front();
                Execute(line);
            }
            if (quit) break;
            // The script alone never ends the run: stdin must close as well.
            if (!stdinOpen && commands.empty() && sleepUntil < 0) break;

            // -1 makes poll wait without limit when neither a sleep nor a frame gap is pending.
            qint64 timeout = -1;
            // Keeps the nearest deadline; one already past gives 0, so poll returns at once. E.g.
            // at Now() 1600, a sleep until 1700 and a gap deadline of 1650 (+1) give 51.
            auto consider = [&](qint64 deadline) {
                if (deadline < 0) return;
                qint64 left = std::max<qint64>(0, deadline - Now());
                if (timeout < 0 || left < timeout) timeout = left;
            };
            consider(sleepUntil);
            // One millisecond past the parser's gap deadline, so poll wakes after it rather than
            // at it.
            consider(parser.GapDeadline() >= 0 ? parser.GapDeadline() + 1 : -1);

            // poll ignores negative descriptors: no device while listening without a client, no
            // stdin after its end, and no listener outside --listen.
            pollfd fds[3] = {{device, POLLIN, 0},
                             {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0},
                             {listener, POLLIN, 0}};
            int r = ::poll(fds, 3, int(timeout));
            // An interrupted poll just loops; any other poll error ends the run with 1.
            if (r < 0 && errno != EINTR) return 1;
            // Runs after every wake-up, time-outs included, so the parser can end a half-received
            // frame even when no byte arrived.
            parser.Expire(Now());
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ReadDevice();
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ReadStdin();
            if (fds[2].revents & POLLIN) Accept();
        }
        return 0;
    }
};

}  // namespace

// A listening socket for ADDRESS (port 0: any free one); the address as bound in text.
int Listen(const QString& text, QString& bound, bool& telnetMode) {
    QString reason;
    const auto address =
        ParseReaderAddress(text.endsWith(":0") ? text.chopped(2) + ":1" : text, reason);
    if (!address || !address->network()) {
        Err(QStringLiteral("cannot listen on %1: %2")
                .arg(text, address ? QStringLiteral("not tcp:// or rfc2217://") : reason));
        return -1;
    }
    const bool anyPort = text.endsWith(":0");
    telnetMode = address->kind == ReaderAddress::Kind::Rfc2217;
    addrinfo hints{};
    // AF_UNSPEC with AI_PASSIVE lets a host name or an IPv4 or IPv6 literal resolve; only the
    // first result is used.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const QByteArray service = QByteArray::number(anyPort ? 0 : address->port);
    if (::getaddrinfo(address->host.toUtf8().constData(), service.constData(), &hints, &found) !=
            0 ||
        !found) {
        Err(QStringLiteral("cannot listen on %1: host not found").arg(text));
        return -1;
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    // A simulator stopped and started again takes its port back at once.
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A backlog of 4; Accept serves one client and closes the others.
    if (fd < 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 4) != 0) {
        Err(QStringLiteral("cannot listen on %1: %2").arg(text, strerror(errno)));
        ::freeaddrinfo(found);
        return -1;
    }
    ::freeaddrinfo(found);
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    // The port is read from the family's own structure and converted from network byte order.
    const int port =
        ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    const QString host = address->host.contains(':') ? "[" + address->host + "]" : address->host;
    bound = QStringLiteral("%1://%2:%3").arg(telnetMode ? "rfc2217" : "tcp", host).arg(port);
    return fd;
}

int main(int argc, char** argv) {
    // A client that went away must not end the simulator on its next write.
    ::signal(SIGPIPE, SIG_IGN);
    QString devicePath, scriptPath, logFile, listenAddress;
    int logRecords = 0;
    bool quiet = false;
    // An unknown argument, or an option missing its value, prints help to stderr and exits with 2.
    for (int i = 1; i < argc; ++i) {
        QString a = QString::fromLocal8Bit(argv[i]);
        if ((a == "--device" || a == "--script" || a == "--log-file" || a == "--listen") &&
            i + 1 < argc) {
            (a == "--device"   ? devicePath
             : a == "--script" ? scriptPath
             : a == "--listen" ? listenAddress
                               : logFile) = QString::fromLocal8Bit(argv[++i]);
        } else if (a == "--log-records" && i + 1 < argc) {
            // A value that is no number gives 0, and then no log is generated.
            logRecords = QString::fromLocal8Bit(argv[++i]).toInt();
        } else if (a == "--quiet") {
            quiet = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else {
            std::fputs(kHelp, stderr);
            return 2;
        }
    }

    Sim sim;
    sim.quiet = quiet;
    // Generated records come first and --log-file's records are added after them.
    if (logRecords > 0)
        sim.reader().Generate(logRecords, QDateTime(QDate(2004, 6, 26), QTime(8, 0)), 60);
    if (!logFile.isEmpty()) {
        QString error;
        if (!sim.reader().Load(logFile, error)) {
            Err(error);
            return 1;
        }
    }
    if (!scriptPath.isEmpty()) {
        QFile script(scriptPath);
        if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
            Err(QStringLiteral("cannot read %1").arg(scriptPath));
            return 1;
        }
        // The whole script is queued before the loop starts, ahead of anything from stdin. An
        // empty last line is queued too, but Execute skips it.
        for (const QByteArray& line : script.readAll().split('\n'))
            sim.commands.push_back(QString::fromUtf8(line).trimmed());
    }

    int slave = -1;
    // --listen wins over --device. The first line printed names the link for whoever started the
    // simulator.
    if (!listenAddress.isEmpty()) {
        QString bound;
        sim.listener = Listen(listenAddress, bound, sim.telnetMode);
        if (sim.listener < 0) return 1;
        Out(QStringLiteral("listen %1").arg(bound));
    } else if (devicePath.isEmpty()) {
        // O_NOCTTY keeps the pty from becoming the controlling terminal; O_NONBLOCK suits
        // ReadDevice, which reads until nothing is left.
        sim.device = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (sim.device < 0 || ::grantpt(sim.device) != 0 || ::unlockpt(sim.device) != 0) {
            Err(QStringLiteral("cannot create a pseudo-terminal"));
            return 1;
        }
        devicePath = QString::fromLocal8Bit(::ptsname(sim.device));
        // Hold the slave open in raw mode: bytes pass unchanged, and the master sees no
        // hang-up while the program closes and reopens its port.
        slave = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // A pty's speed is left as it is: only the raw mode matters.
        if (slave >= 0) MakeRaw(slave, false);
        Out(QStringLiteral("pty %1").arg(devicePath));
    } else {
        sim.device = ::open(devicePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (sim.device < 0) {
            Err(QStringLiteral("cannot open %1: %2").arg(devicePath, strerror(errno)));
            return 1;
        }
        // A real device gets 19200 baud, 8N1, raw.
        MakeRaw(sim.device, true);
        Out(QStringLiteral("device %1").arg(devicePath));
    }

    int rc = sim.Run();
    if (slave >= 0) ::close(slave);
    if (sim.device >= 0) ::close(sim.device);
    if (sim.listener >= 0) ::close(sim.listener);
    return rc;
}
