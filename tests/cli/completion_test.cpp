// The bash completion of horalog, sourced into a real bash with the completion framework:
// what a partial line completes to.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "support/temp_data.h"

using namespace horalog::testing;

namespace {

// Runs the packaged bash completion script in a fresh bash that reads no startup files, and
// compares the sorted candidates it leaves in COMPREPLY against a table of partial command lines.
// Complete sets COMP_LINE, COMP_POINT, COMP_WORDS and COMP_CWORD the way bash would with the
// cursor at the end of the line, then calls _horalog directly with the current and previous word.
// The test first puts three files and a subfolder in a temporary folder so that file-name
// completion has known candidates. It skips itself when the framework is not at this path.
const char* const kFramework = "/usr/share/bash-completion/bash_completion";

// The completions bash offers for line (the cursor at its end), run in folder.
QStringList Complete(const QString& line, const QString& folder) {
    // Everything after the script string is a positional parameter: "bash" becomes $0, the
    // completion script $1 and the line $2. read -ra drops a trailing blank, so a line ending in a
    // space gets an extra empty word. For "horalog settings " that gives COMP_WORDS horalog,
    // settings and an empty word, with COMP_CWORD 2, so _horalog sees an empty current word and
    // "settings" as the previous one.
    QProcess bash;
    bash.setWorkingDirectory(folder);
    bash.start("bash", {"--norc", "--noprofile", "-c",
                        QString("source %1; source \"$1\"; COMP_LINE=\"$2\"; "
                                "COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<< \"$2\"; "
                                "[[ $2 == *' ' ]] && COMP_WORDS+=(''); "
                                "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                "_horalog horalog \"${COMP_WORDS[COMP_CWORD]}\" "
                                "\"${COMP_WORDS[COMP_CWORD-1]}\"; "
                                "printf '%s\\n' \"${COMPREPLY[@]}\"")
                            .arg(kFramework),
                        "bash", SourcePath("packaging/horalog.bash-completion"), line});
    // EXPECT rather than ASSERT, because a fatal assertion cannot return a value from this
    // function; a timeout or failure is recorded and the output read so far is still returned.
    EXPECT_TRUE(bash.waitForFinished(20000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    // printf with an empty COMPREPLY prints a lone newline; SkipEmptyParts turns that into an
    // empty list.
    QStringList words =
        QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sorting lets each expected list be written alphabetically, whatever order the script
    // produced.
    words.sort();
    return words;
}

TEST(Completion, PartialLines) {
    if (!QFile::exists(kFramework)) GTEST_SKIP() << "bash-completion is not installed";
    TempDataFolder folder;
    // Opening for writing creates each file empty; only the names matter to completion.
    for (const char* name : {"staff.csv", "staff.xlsx", "notes.txt"}) {
        QFile f(folder.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("sheets"));
    struct Case {
        QString line;
        QStringList completions;
    };
    // The file cases differ by command: holders import offers the subfolder and both staff files
    // but not notes.txt, while log export offers notes.txt, staff.xlsx and the subfolder but not
    // staff.csv.
    const Case cases[] = {
        {"horalog rep", {"repair", "report"}},
        {"horalog --data /tmp/x aud", {"audit"}},
        {"horalog report first-last --per", {"--per-line", "--period", "--persons"}},
        {"horalog report --period ", {"all", "last-month", "last-week", "this-month", "this-week"}},
        {"horalog export t", {"time-logs"}},
        {"horalog schedules check 1234567 COM",
         {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}},
        {"horalog holders import ", {"sheets", "staff.csv", "staff.xlsx"}},
        {"horalog holders export staff.csv --", {"--data", "--database", "--help"}},
        {"horalog --capture-only --", {"--data", "--database", "--help"}},
        {"horalog se", {"settings"}},
        {"horalog re", {"readers", "repair", "report"}},
        {"horalog settings ", {"get", "list", "set"}},
        {"horalog settings set WebP", {"WebPassword", "WebPort"}},
        {"horalog settings set SpeechEnable ", {"false", "true"}},
        {"horalog readers ", {"list", "set"}},
        {"horalog readers set COM",
         {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}},
        {"horalog readers set COM1 mode=", {"CLOCK", "IN", "OUT"}},
        {"horalog readers set COM1 device=/dev/nul", {"/dev/null"}},
        {"horalog readers set COM1 enabled=1 re", {"release="}},
        {"horalog readers set COM1 --", {"--data", "--database", "--help"}},
        {"horalog lo", {"log"}},
        {"horalog mail ", {"test"}},
        {"horalog log export ", {"notes.txt", "sheets", "staff.xlsx"}},
        {"horalog log export notes.txt --", {"--data", "--database", "--help", "--with-decision"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Running in the temporary folder makes the file-name candidates relative names.
        EXPECT_EQ(Complete(c.line, folder.path()), c.completions);
    }
}

}  // namespace
