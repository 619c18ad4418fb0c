// The manual page and the bash completion of trailbook-cli, both made from
// the parser itself so that they say what --help says.
#include <algorithm>
#include <sstream>

#include "cli/cli_command.h"

namespace tb::cli {
namespace {

// Text for roff: backslashes and hyphens escaped, no line starting a request.
std::string Roff(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char ch : text) {
        // A '.' or '\'' at the start of a line would begin a roff request; the zero-width "\&" in
        // front keeps it as text, so ".gpx files" becomes "\&.gpx files".
        if (lineStart && (ch == '.' || ch == '\'')) out += "\\&";
        if (ch == '\\') {
            out += "\\e";
        } else if (ch == '-') {
            // "\-" keeps option dashes as minus signs that can be copied and searched.
            out += "\\-";
        } else {
            out += ch;
        }
        // Also true for the first character, since lineStart starts true.
        lineStart = ch == '\n';
    }
    return out;
}

std::vector<const CLI::App*> CommandsOf(const CLI::App& app) {
    // The filter accepts every subcommand.
    return app.get_subcommands([](const CLI::App*) { return true; });
}

bool Shown(const CLI::Option* option) {
    // Options given an empty group are left out of the manual page, the synopsis and the
    // completion.
    return !option->get_group().empty();
}

// "-o, --output FILE" or "FILE..."
std::string OptionLabel(const CLI::Option* option) {
    if (option->get_positional()) {
        std::string label = option->get_name(true, false);
        // Positionals show their name only; "..." marks one that takes several values, as
        // "PHOTO...".
        if (option->get_items_expected_max() > 1) label += "...";
        return label;
    }
    std::string label = option->get_name(false, true);
    // Flags expect no items, so they get no type name.
    if (option->get_items_expected_max() > 0 && !option->get_type_name().empty()) {
        label += " " + option->get_type_name();
        if (option->get_items_expected_max() > 1) label += "...";
    }
    return label;
}

std::string Synopsis(const CLI::App& command) {
    std::string text = command.get_name();
    for (const CLI::Option* option : command.get_options()) {
        if (!Shown(option) || option->get_name() == "--help") continue;
        if (option->get_positional()) continue;
        const std::string label = OptionLabel(option);
        // For a label such as "-o,--output OUT", the shortest spelling is "-o" and the rest is "
        // OUT", which gives "-o OUT".
        const std::string shortest = label.substr(0, label.find(','));
        const std::string rest = label.find(' ') == std::string::npos ? "" : label.substr(label.find(' '));
        // Options with no short name keep the whole label, as "--format gpx|kml|...".
        const std::string item = option->get_snames().empty() ? label : shortest + rest;
        // Required options are shown bare and the others in brackets, with named options first and
        // positionals after them.
        text += option->get_required() ? " " + item : " [" + item + "]";
    }
    for (const CLI::Option* option : command.get_options()) {
        if (!option->get_positional()) continue;
        text += option->get_required() ? " " + OptionLabel(option) : " [" + OptionLabel(option) + "]";
    }
    return text;
}

// Words of the choices of an option whose type name lists them: "a|b|c".
std::vector<std::string> Choices(const CLI::Option* option) {
    std::vector<std::string> words;
    const std::string name = option->get_type_name();
    // A type name without '|', such as FILE, lists no choices; "waypoints|routes|tracks" gives
    // three words.
    if (name.find('|') == std::string::npos) return words;
    std::istringstream in(name);
    std::string word;
    while (std::getline(in, word, '|'))
        words.push_back(word);
    return words;
}

std::string Join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

}  // namespace

std::string ManualPage(const CLI::App& app) {
    std::ostringstream out;
    out << ".TH TRAILBOOK\\-CLI 1 \"\" \"TrailBook " << Roff(app.version()) << "\" \"User Commands\"\n"
        << ".SH NAME\ntrailbook\\-cli \\- read, convert and publish GPS tours from the command line\n"
        << ".SH SYNOPSIS\n.B trailbook\\-cli\n.I COMMAND\n.RI [ OPTIONS ]\n.br\n"
        << ".B trailbook\\-cli\n.I COMMAND\n.B \\-\\-help\n.br\n.B trailbook\\-cli \\-\\-version\n"
        << ".SH DESCRIPTION\n"
        << Roff(app.get_description()) << "\n"
        << ".SH COMMANDS\n";
    // Each command becomes a .SS subsection headed by its synopsis, followed by one .TP entry for
    // each shown option except --help.
    for (const CLI::App* command : CommandsOf(app)) {
        out << ".SS \"" << Roff(Synopsis(*command)) << "\"\n" << Roff(command->get_description()) << "\n";
        for (const CLI::Option* option : command->get_options()) {
            if (!Shown(option) || option->get_name() == "--help") continue;
            out << ".TP\n.B " << Roff(OptionLabel(option)) << "\n" << Roff(option->get_description()) << "\n";
        }
    }
    out << ".SH EXIT STATUS\n0 on success, 1 when a file or step failed, 2 for wrong usage.\n"
        << ".SH FILES\n.TP\n.I $XDG_CONFIG_HOME/Hillcrest/trailbook.ini\n"
        << "The settings of the desktop program, read by the commands (default folder " << Roff("~/.config")
        << ").\n"
        << ".SH SEE ALSO\n.BR trailbook (1)\n";
    return out.str();
}

std::string BashCompletion(const CLI::App& app) {
    std::vector<std::string> names;
    // After the program name, the first word completes to a command name, help, --help or
    // --version.
    for (const CLI::App* command : CommandsOf(app))
        names.push_back(command->get_name());
    std::ostringstream out;
    out << "# bash completion for trailbook-cli -*- shell-script -*-\n"
        << "_trailbook_cli()\n{\n"
        << "    local cur prev words cword\n"
        << "    _init_completion || return\n"
        << "    if ((cword == 1)); then\n"
        << "        COMPREPLY=($(compgen -W '" << Join(names) << " help --help --version' -- \"$cur\"))\n"
        << "        return\n    fi\n"
        << "    local options='' valued='' choices=''\n"
        << "    case ${words[1]} in\n";
    // For each command the script gets a case arm that sets options (every spelling), valued
    // (spellings that take a value), and per-option completions of the previous word.
    for (const CLI::App* command : CommandsOf(app)) {
        std::vector<std::string> options, valued;
        std::string choices;
        for (const CLI::Option* option : command->get_options()) {
            if (!Shown(option) || option->get_positional()) continue;
            std::vector<std::string> spellings;
            for (const std::string& s : option->get_snames())
                spellings.push_back("-" + s);
            for (const std::string& l : option->get_lnames())
                spellings.push_back("--" + l);
            options.insert(options.end(), spellings.begin(), spellings.end());
            // A flag takes no value, so a word after it is completed as usual.
            if (option->get_items_expected_max() == 0) continue;
            valued.insert(valued.end(), spellings.begin(), spellings.end());
            const auto words = Choices(option);
            const std::string number =
                option->get_type_name() == "N" || option->get_type_name() == "X" ? "-" : "";
            if (!words.empty() || !number.empty()) {
                for (const std::string& s : spellings)
                    choices += "            " + s + ") COMPREPLY=($(compgen -W '" + Join(words) +
                               "' -- \"$cur\")); return ;;\n";
            }
        }
        out << "        " << command->get_name() << ")\n"
            << "            options='" << Join(options) << "'\n"
            << "            valued='" << Join(valued) << "'\n"
            << "            case $prev in\n"
            << choices << "            esac\n"
            << "            ;;\n";
    }
    // An unknown command completes nothing. After an option that takes a value, file names are
    // offered; a word starting with '-' completes to option names; anything else completes to file
    // names.
    out << "        *) return ;;\n    esac\n"
        << "    if [[ \" $valued \" == *\" $prev \"* ]]; then\n        _filedir\n        return\n    fi\n"
        << "    if [[ $cur == -* ]]; then\n"
        << "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n        return\n    fi\n"
        << "    _filedir\n} &&\n    complete -F _trailbook_cli trailbook-cli\n";
    return out.str();
}

}  // namespace tb::cli
