/*
 * Sends one mail through libcurl's SMTP support. SendMail first checks the settings and reports a
 * missing server, sender or valid recipient as a setup error, without connecting. It then fills a
 * handle owned by Curl with the envelope, the headers and a MIME body: a quoted-printable text
 * part and an optional base64 file part. The whole exchange runs in one blocking
 * curl_easy_perform. A debug callback keeps a Transcript, so that a failure can name a refused
 * recipient or the server's reply rather than curl's own message, and a progress callback polls
 * the cancel flag.
 */
#include "net/mail_sender.h"

#include <curl/curl.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>
#include <mutex>

namespace horalog {

namespace {

void initCurlOnce() {
    static std::once_flag once;
    // call_once runs the global setup once, even when sends start from several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Room for "Subject: " and a folding blank before each word within 76 characters a line.
constexpr int kHeaderLineBudget = 66;
// An encoded word of 39 UTF-8 bytes is 64 characters, below the limit of 75.
constexpr int kEncodedWordBytes = 39;

bool plainAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 126 || c.unicode() < 32) return false;
    return true;
}

// The server's side of the exchange as curl reports it: the last command and reply, and the
// first recipient the server refused.
struct Transcript {
    QByteArray command;
    QByteArray reply;
    QString refused;
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* t = static_cast<Transcript*>(user);
    const QByteArray text = QByteArray(data, qsizetype(size)).trimmed();
    // For SMTP, HEADER_OUT carries the commands sent and HEADER_IN the server's replies; the
    // commands are kept so that a reply can be matched to the RCPT it answers.
    if (type == CURLINFO_HEADER_OUT) {
        t->command = text;
    } else if (type == CURLINFO_HEADER_IN && !text.isEmpty()) {
        t->reply = text.split('\n').last().trimmed();  // of a multi-line reply, the last
        // 2xx and 3xx count as accepted; 354 after DATA is an example.
        const bool refused = !t->reply.startsWith('2') && !t->reply.startsWith('3');
        // Only the first refusal is kept. "RCPT TO:<x@y>" loses its 8-character prefix and its
        // brackets, so with the reply "550 unknown" it becomes "x@y: 550 unknown".
        if (refused && t->refused.isEmpty() && t->command.startsWith("RCPT TO:"))
            t->refused = QString::fromUtf8(t->command.mid(8)).remove('<').remove('>') + ": " +
                         QString::fromUtf8(t->reply);
    }
    // curl requires 0 from a debug callback.
    return 0;
}

QByteArray rfc2822Now() {
    return QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
}

int onProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* flag = static_cast<const std::atomic<bool>*>(cancel);
    // Nonzero aborts the transfer. A null flag never cancels.
    return flag && flag->load() ? 1 : 0;
}

// Owns the handle and the lists and MIME tree attached to it, so they are freed on every return
// path of SendMail.
struct Curl {
    CURL* h = curl_easy_init();
    curl_slist* rcpt = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    ~Curl() {
        curl_slist_free_all(rcpt);
        curl_slist_free_all(headers);
        curl_mime_free(mime);
        if (h) curl_easy_cleanup(h);
    }
};

}  // namespace

void SplitSmtpServer(const QString& server, int defaultPort, QString& host, int& port) {
    QString s = server.trimmed();
    host = s;
    port = defaultPort;
    // Either a host without colons or brackets, or a bracketed address, then 1 to 5 digits.
    // Example: "mail.example:587" gives host "mail.example" and port 587. "[::1]:25" keeps the
    // brackets in the host. A bare "::1" does not match and stays whole.
    static const QRegularExpression withPort(R"(^(\[[^\]]+\]|[^:\[\]]+):(\d{1,5})$)");
    auto m = withPort.match(s);
    if (m.hasMatch()) {
        int p = m.captured(2).toInt();
        // Example: "host:99999" matches but is out of range, so host stays the whole text and the
        // default port applies.
        if (p >= 1 && p <= 65535) {
            host = m.captured(1);
            port = p;
        }
    }
}

QByteArray MailHeaderValue(const QString& text) {
    QList<QByteArray> pieces;
    if (plainAscii(text)) {
        // Words are packed greedily into lines of at most 66 characters. A single word longer than
        // that stays alone on its line. split keeps empty words, so double blanks survive.
        for (const QString& word : text.split(' ')) {
            if (!pieces.isEmpty() && pieces.last().size() + 1 + word.size() <= kHeaderLineBudget)
                pieces.last() += ' ' + word.toLatin1();
            else
                pieces << word.toLatin1();
        }
        return pieces.join("\r\n ");
    }
    // Whole characters per word, so that each word decodes on its own.
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character so it is never cut between two encoded words.
        // A high surrogate at the very end is taken alone.
        const int n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray ch = text.mid(i, n).toUtf8();
        i += n - 1;
        // Example: 13 three-byte characters fill 39 bytes exactly, and the 14th starts a new word.
        // 39 bytes are 52 base64 characters, which makes 64 characters with the 12 of the prefix
        // and suffix.
        if (chunk.size() + ch.size() > kEncodedWordBytes) {
            pieces << chunk;
            chunk.clear();
        }
        chunk += ch;
    }
    if (!chunk.isEmpty() || pieces.isEmpty()) pieces << chunk;
    for (QByteArray& p : pieces) p = "=?UTF-8?B?" + p.toBase64() + "?=";
    return pieces.join("\r\n ");
}

QString RecipientsProblem(const QStringList& addresses) {
    if (addresses.isEmpty()) return "no recipient address in the mail settings (EmailRecipant)";
    // One '@' with something on both sides, and no blanks, angle brackets, quotes, commas or
    // semicolons anywhere.
    static const QRegularExpression address(R"(^[^@\s<>",;]+@[^@\s<>",;]+$)");
    for (const QString& a : addresses)
        if (!address.match(a).hasMatch())
            return QString("the recipient \"%1\" is no mail address (EmailRecipant)").arg(a);
    return {};
}

QStringList MailRecipients(const QString& recipients) {
    QStringList out;
    static const QRegularExpression separators("[;,]");
    // Example: "a@b; ;c@d" gives two addresses, because empty and blank pieces are dropped.
    for (const QString& piece : recipients.split(separators)) {
        QString a = piece.trimmed();
        if (!a.isEmpty()) out << a;
    }
    return out;
}

MailResult SendMail(const QString& server, int port, const QString& attachment, const QString& body,
                    const QString& subject, const QString& recipients, const QString& sender,
                    const std::atomic<bool>* cancel) {
    initCurlOnce();
    QString host;
    int smtpPort;
    SplitSmtpServer(server, port, host, smtpPort);
    const QStringList to = MailRecipients(recipients);
    MailResult result;
    // setupError starts true so that each settings check returns with it. It is cleared before any
    // curl work, so a failing handle or attachment counts as retryable.
    result.setupError = true;
    if (host.isEmpty())
        result.reason = "no SMTP server in the mail settings (EmailSmtpServer)";
    else if (sender.trimmed().isEmpty())
        result.reason = "no sender address in the mail settings (EmailSender)";
    else
        result.reason = RecipientsProblem(to);
    if (!result.reason.isEmpty()) return result;
    result.setupError = false;

    Curl c;
    if (!c.h) {
        result.reason = "cannot start the mail client";
        return result;
    }
    // The buffer starts zeroed, so the test of *error at the end tells whether curl wrote a
    // message.
    char error[CURL_ERROR_SIZE] = {};
    Transcript transcript;
    curl_easy_setopt(c.h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c.h, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(c.h, CURLOPT_DEBUGDATA, &transcript);
    // curl calls the debug callback only when verbose output is on.
    curl_easy_setopt(c.h, CURLOPT_VERBOSE, 1L);
    const QByteArray url = QString("smtp://%1:%2").arg(host).arg(smtpPort).toUtf8();
    curl_easy_setopt(c.h, CURLOPT_URL, url.constData());
    curl_easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT_MS, long(kSmtpConnectTimeoutMs));
    curl_easy_setopt(c.h, CURLOPT_TIMEOUT_MS, long(kSmtpExchangeTimeoutMs));
    // Needed in a worker thread: timeouts must not rely on signals.
    curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
    // Without this, curl never calls the transfer-info callback and cancel would have no effect.
    curl_easy_setopt(c.h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c.h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c.h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    const QByteArray from = "<" + sender.trimmed().toUtf8() + ">";
    curl_easy_setopt(c.h, CURLOPT_MAIL_FROM, from.constData());
    for (const QString& a : to) {
        QByteArray r = "<" + a.toUtf8() + ">";
        c.rcpt = curl_slist_append(c.rcpt, r.constData());
    }
    curl_easy_setopt(c.h, CURLOPT_MAIL_RCPT, c.rcpt);

    // The text after the sender's first '@', used for the Message-ID domain.
    const QByteArray hostPart =
        sender.contains('@') ? sender.section('@', 1).toUtf8() : QByteArray("horalog.local");
    const QList<QByteArray> headers = {
        "Date: " + rfc2822Now(),
        "From: " + sender.trimmed().toUtf8(),
        "To: " + MailHeaderValue(to.join(", ")),
        "Subject: " + MailHeaderValue(subject),
        "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@" +
            hostPart + ">",
    };
    for (const QByteArray& h : headers) c.headers = curl_slist_append(c.headers, h.constData());
    curl_easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);

    // The body's lines, CR LF each, as quoted-printable UTF-8 text.
    static const QRegularExpression lineBreak("\r\n|\r|\n");
    // Every kind of line break becomes CR LF. Example: "a\nb\rc" becomes "a\r\nb\r\nc".
    const QByteArray text = body.split(lineBreak).join("\r\n").toUtf8();
    c.mime = curl_mime_init(c.h);
    curl_mimepart* part = curl_mime_addpart(c.mime);
    curl_mime_data(part, text.constData(), size_t(text.size()));
    curl_mime_type(part, "text/plain; charset=UTF-8");
    curl_mime_encoder(part, "quoted-printable");
    QFileInfo file(attachment);
    const QByteArray path = QFile::encodeName(attachment);
    // A missing attachment, or a path that is not a regular file, is skipped and the mail goes out
    // without it.
    if (!attachment.isEmpty() && file.isFile()) {
        part = curl_mime_addpart(c.mime);
        // Not a setup error, so the queue keeps the row and tries it again on the next run.
        if (curl_mime_filedata(part, path.constData()) != CURLE_OK) {
            result.reason = "cannot read the attachment " + attachment;
            return result;
        }
        const QString suffix = file.suffix().toLower();
        curl_mime_type(
            part, suffix == "jpg" || suffix == "jpeg" ? "image/jpeg" : "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c.h, CURLOPT_MIMEPOST, c.mime);

    // A refused recipient fails the whole exchange: CURLOPT_MAIL_RCPT_ALLOWFAILS stays off.
    const CURLcode code = curl_easy_perform(c.h);
    result.reply = QString::fromUtf8(transcript.reply);
    result.sent = code == CURLE_OK;
    if (result.sent) return result;
    // The most specific reason wins: first a refused recipient, then a last reply that is not 2xx
    // or 3xx, then curl's error text. A timeout with no reply, for example, reports curl's
    // message.
    if (!transcript.refused.isEmpty())
        result.reason = "recipient refused: " + transcript.refused;
    else if (!transcript.reply.isEmpty() && !transcript.reply.startsWith('2') &&
             !transcript.reply.startsWith('3'))
        result.reason = "the server answered: " + result.reply;
    else
        result.reason = QString::fromUtf8(*error ? error : curl_easy_strerror(code));
    return result;
}

}  // namespace horalog
