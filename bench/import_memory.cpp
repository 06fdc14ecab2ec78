// Peak memory of holder and absence imports, each run as `horalog` in a child process. The
// files are those that made an import hold a gigabyte: a workbook of a few hundred kilobytes
// whose sheet holds 250 MB of blanks inside <sheetData>, the same with 250 MB of blanks in its
// shared strings too, and 50 MB CSV files, accepted and refused for a bad last row. One line
// per run: the file, the child's peak resident memory (wait4), its exit status, time and the
// first two lines of its answer.
//
//   bench_import_memory [--program PATH] [--blank-mb N] [--csv-mb N]
//
// PATH defaults to the horalog beside this program; another build's binary can be measured
// against the same files.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

#include "storage/store.h"

using namespace horalog;

namespace {

constexpr qint64 kMb = 1 << 20;

// A part of a workbook written from pieces, so that 250 MB of blanks are never held here.
struct Part {
    const char* name;
    std::function<void(const std::function<void(const QByteArray&)>&)> write;
};

bool WriteWorkbook(const QString& path, const std::vector<Part>& parts) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const Part& part : parts) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip64(zip, part.name, &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, 9, 1) == ZIP_OK;
        part.write([&](const QByteArray& bytes) {
            ok =
                ok && zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) == ZIP_OK;
        });
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

const QByteArray kXml = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
const QByteArray kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

Part Fixed(const char* name, const QByteArray& text) {
    return {name, [text](const auto& out) { out(text); }};
}

// The workbook: a sheet whose header row names CARDNO and NAME (inline, or from the shared
// strings when they are swollen too), then megabytes of blanks in <sheetData>.
bool WriteSwollenWorkbook(const QString& path, qint64 blankMb, bool swollenStrings) {
    const QByteArray blanks(kMb, ' ');
    auto blankRun = [blankMb, blanks](const auto& out) {
        for (qint64 i = 0; i < blankMb; ++i) out(blanks);
    };
    std::vector<Part> parts{
        Fixed("[Content_Types].xml",
              kXml +
                  R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                  R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-)"
                  R"(package.relationships+xml"/><Default Extension="xml" ContentType=")"
                  R"(application/xml"/><Override PartName="/xl/workbook.xml" ContentType=")"
                  R"(application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
                  R"(</Types>)"),
        Fixed("_rels/.rels",
              kXml +
                  R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/)"
                  R"(relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.)"
                  R"(org/officeDocument/2006/relationships/officeDocument" Target=)"
                  R"("xl/workbook.xml"/></Relationships>)"),
        Fixed("xl/workbook.xml",
              kXml + "<workbook " + kMain +
                  R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/)"
                  R"(relationships"><sheets><sheet name="Holders" sheetId="1" r:id="rId1"/>)"
                  R"(</sheets></workbook>)"),
        Fixed("xl/_rels/workbook.xml.rels",
              kXml +
                  R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/)"
                  R"(relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.)"
                  R"(org/officeDocument/2006/relationships/worksheet" Target=)"
                  R"("worksheets/sheet1.xml"/></Relationships>)"),
    };
    const QByteArray header =
        swollenStrings
            ? R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
            : R"(<row r="1"><c r="A1" t="inlineStr"><is><t>CARDNO</t></is></c>)"
              R"(<c r="B1" t="inlineStr"><is><t>NAME</t></is></c></row>)";
    parts.push_back({"xl/worksheets/sheet1.xml", [&](const auto& out) {
                         out(kXml + "<worksheet " + kMain + "><sheetData>" + header);
                         blankRun(out);
                         out("</sheetData></worksheet>");
                     }});
    if (swollenStrings)
        parts.push_back({"xl/sharedStrings.xml", [&](const auto& out) {
                             out(kXml + "<sst " + kMain +
                                 "><si><t>CARDNO</t></si><si><t>NAME</t></si>");
                             blankRun(out);
                             out("</sst>");
                         }});
    return WriteWorkbook(path, parts);
}

// A CSV of at least mb megabytes from the rows row(i) gives, header first, then lastRow.
qint64 WriteCsv(const QString& path, qint64 mb, const QByteArray& header,
                const std::function<QByteArray(qint64)>& row, const QByteArray& lastRow) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return -1;
    QByteArray buffer = header;
    qint64 rows = 0, written = 0;
    while (written + buffer.size() < mb * kMb) {
        buffer += row(rows++);
        if (buffer.size() >= kMb) {
            written += f.write(buffer);
            buffer.clear();
        }
    }
    f.write(buffer + lastRow);
    return rows;
}

struct Outcome {
    int status = -1;
    long peakMb = 0;
    double seconds = 0;
    QStringList answer;  // its first two lines
};

// Runs the program with its answer in a file; the peak resident memory is the child's own.
Outcome Run(const QString& program, const QStringList& args, const QString& answer) {
    QElapsedTimer clock;
    clock.start();
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& a : args) words.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const QByteArray answerPath = QFile::encodeName(answer);
    std::fflush(stdout);  // else the child writes this process's pending lines again
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(answerPath.constData(), "w", stdout)) _exit(127);
        dup2(fileno(stdout), fileno(stderr));
        execv(argv[0], argv.data());
        _exit(127);
    }
    Outcome o;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        o.peakMb = usage.ru_maxrss / 1024;
    }
    o.seconds = clock.elapsed() / 1000.0;
    QFile f(answer);
    // A refusal's first line says only that: the reason is on the next.
    if (f.open(QIODevice::ReadOnly))
        for (int i = 0; i < 2 && !f.atEnd(); ++i)
            o.answer << QString::fromUtf8(f.readLine()).trimmed().left(150);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath("horalog");
    qint64 blankMb = 250, csvMb = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--program")
            program = args[i + 1];
        else if (args[i] == "--blank-mb")
            blankMb = args[i + 1].toLongLong();
        else if (args[i] == "--csv-mb")
            csvMb = args[i + 1].toLongLong();
        else {
            std::fprintf(stderr, "bench_import_memory: bad word %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "bench_import_memory: no program %s\n", qPrintable(program));
        return 2;
    }
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());  // the child's settings too
    const QString data = dir.filePath("data");
    EnsureDataFolder(data);
    { Tdsrc(data).OpenStore(); }

    const QString sheet = dir.filePath("blank-sheet.xlsx");
    const QString both = dir.filePath("blank-sheet-and-strings.xlsx");
    const QString holders = dir.filePath("holders.csv");
    const QString holdersBad = dir.filePath("holders-bad-last-row.csv");
    const QString absences = dir.filePath("absences.csv");
    const QString absencesBad = dir.filePath("absences-bad-last-row.csv");
    if (!WriteSwollenWorkbook(sheet, blankMb, false) ||
        !WriteSwollenWorkbook(both, blankMb, true)) {
        std::fprintf(stderr, "bench_import_memory: cannot write the workbooks\n");
        return 1;
    }
    const auto holderRow = [](qint64 i) {
        const QByteArray n = QByteArray::number(1000000 + i);
        return n + ",HOLDER " + n + ",GROUP " + QByteArray::number(i % 20) + ",remark for " + n +
               "," + QByteArray::number(i % 2) + "\n";
    };
    const QByteArray holderHeader = "CARDNO,NAME,GROUP,MEMO,COM1\n";
    const qint64 holderRows = WriteCsv(holders, csvMb, holderHeader, holderRow, {});
    WriteCsv(holdersBad, csvMb, holderHeader, holderRow, "12x4,BAD ROW,GROUP 1,,1\n");
    // Five days every week for each holder the holder file adds, with a note.
    const auto absenceRow = [holderRows](qint64 i) {
        const QDate from = QDate(2020, 1, 6).addDays(7 * (i / holderRows));
        return QByteArray::number(1000000 + i % holderRows) + "," +
               from.toString(Qt::ISODate).toUtf8() + "," +
               from.addDays(4).toString(Qt::ISODate).toUtf8() + ",V,,week away\n";
    };
    const QByteArray absenceHeader = "CARDNO,FROM,TO,TYPE,HALF,NOTE\n";
    WriteCsv(absences, csvMb, absenceHeader, absenceRow, {});
    WriteCsv(absencesBad, csvMb, absenceHeader, absenceRow, "1000000,2020-13-01,,V,,\n");

    std::printf("program: %s\n", qPrintable(program));
    struct Step {
        const char* command;
        QString file;
    };
    // The holders go in before the absences that name them.
    const Step steps[] = {
        {"holders", sheet},        {"absences", sheet},     {"holders", both},
        {"absences", both},        {"holders", holdersBad}, {"holders", holders},
        {"absences", absencesBad}, {"absences", absences},
    };
    for (const Step& s : steps) {
        const Outcome o =
            Run(program, {s.command, "import", s.file, "--data", data}, dir.filePath("answer.txt"));
        std::printf("%s import %s (%.2f MB): peak %ld MB resident, exit %d, %.1f s: %s\n",
                    s.command, qPrintable(QFileInfo(s.file).fileName()),
                    double(QFileInfo(s.file).size()) / kMb, o.peakMb, o.status, o.seconds,
                    qPrintable(o.answer.join(" / ")));
        std::fflush(stdout);
    }
    return 0;
}
