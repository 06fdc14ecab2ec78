/*
 * Runs tests/net/smtp_sink.py under python3 with the port, a temporary folder and the optional
 * refused recipients, and counts as ready only if its first output starts with "ready" within 15
 * s. messages reads the *.json files left in that folder in name order. The destructor closes the
 * script's standard input and kills it if it has not ended after 5 s.
 */
#include "support/smtp_sink.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "support/temp_data.h"

namespace horalog::testing {

SmtpSink::SmtpSink(int port, const QString& refuse) {
    QStringList args = {SourcePath("tests/net/smtp_sink.py"), QString::number(port), dir_.path()};
    if (!refuse.isEmpty()) args << refuse;
    proc_.start("/usr/bin/python3", args);
    ready_ = proc_.waitForReadyRead(15000) && proc_.readAll().startsWith("ready");
}

SmtpSink::~SmtpSink() {
    proc_.closeWriteChannel();
    if (!proc_.waitForFinished(5000)) {
        proc_.kill();
        proc_.waitForFinished();
    }
}

QList<QJsonObject> SmtpSink::messages() const {
    QList<QJsonObject> out;
    QDir d(dir_.path());
    for (const QString& f : d.entryList({"*.json"}, QDir::Files, QDir::Name)) {
        QFile file(d.filePath(f));
        file.open(QIODevice::ReadOnly);
        out << QJsonDocument::fromJson(file.readAll()).object();
    }
    return out;
}

}  // namespace horalog::testing
