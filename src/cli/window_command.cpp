// `horalog [--screenshot FILE | --screenshot-editor CARD FILE | --dialog-pictures DIR]`: the
// window, or pictures of it and its dialogs for the guides and for checks.

#include "cli/commands.h"
#include "cli/parsing.h"

namespace horalog {

int RunWindowCommand(Invocation& run) {
    CLI::App parser;
    PrepareParser(parser);
    WindowOptions options;
    std::vector<std::string> editor;
    AddText(parser, "--screenshot", options.screenshot);
    AddText(parser, "--dialog-pictures", options.dialogPictures);
    parser.add_option("--screenshot-editor", editor)->expected(2)->allow_extra_args(false);
    try {
        ParseWords(parser, run.words);
    } catch (const BadOption& bad) {
        return BadWord(bad.word);
    }
    if (!editor.empty()) {
        options.editorCard = QString::fromStdString(editor[0]).toInt();
        options.editorShot = QString::fromStdString(editor[1]);
    }
    return run.window(run.argc, run.argv, run.folder, options);
}

}  // namespace horalog
