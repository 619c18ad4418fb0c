#include "cli/cli_tour.h"

#include "cli/cli_command.h"
#include "formats/format_common.h"
#include "platform/folders.h"
#include "platform/ini_file.h"

namespace tb::cli {

namespace {

bool Number(const std::string& text, double& value) {
    return TryParseDecimal(text, value);
}

}  // namespace

bool ParseTourOptions(const std::vector<std::string>& args, const std::string& command, bool allowOutput,
                      bool allowJson, TourOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                UsageError(command, a + " needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        auto decimal = [&](std::optional<double>& out) {
            std::string text;
            if (!value(text)) return false;
            double v = 0;
            if (!Number(text, v)) {
                UsageError(command, a + ": not a number: " + text);
                return false;
            }
            out = v;
            return true;
        };
        if (a == "--json" && allowJson) {
            options.json = true;
        } else if (a == "--reduce" && allowOutput) {
            options.reduce = true;
        } else if ((a == "-o" || a == "--output") && allowOutput) {
            if (!value(options.output)) return false;
        } else if (a == "--time-zone") {
            if (!decimal(options.timeZone)) return false;
        } else if (a == "--low-limit-speed") {
            if (!decimal(options.lowLimitSpeed)) return false;
        } else if (a == "--averaging-interval") {
            if (!decimal(options.averagingInterval)) return false;
        } else if (a == "--min-stop-time") {
            std::string text;
            if (!value(text)) return false;
            std::int32_t v = 0;
            if (!TryParseInteger(text, v)) {
                UsageError(command, a + ": not a whole number: " + text);
                return false;
            }
            options.minStopTime = v;
        } else if (a.size() > 1 && a[0] == '-') {
            UsageError(command, "unknown option " + a);
            return false;
        } else {
            options.files.push_back(a);
        }
    }
    if (options.files.empty()) {
        UsageError(command, "no input file");
        return false;
    }
    if (allowOutput && options.output.empty()) {
        UsageError(command, "no output file (-o OUT)");
        return false;
    }
    return true;
}

void LoadSettings(const TourOptions& options, TourDocument& document, AppSettings& settings) {
    settings = DefaultAppSettings(DocumentsFolder(), ProgramFolder());
    IniFile ini;
    ini.Load(SettingsFilePath());
    ReadSettings(ini, document, settings);
    TPreference& p = document.Preference;
    if (options.timeZone) p.TimeZone = *options.timeZone;
    if (options.lowLimitSpeed) p.LowLimitSpeed = *options.lowLimitSpeed;
    if (options.minStopTime) p.MinStopTime = *options.minStopTime;
    if (options.averagingInterval) p.AveragingInterval = *options.averagingInterval;
    document.AdoptSettings();
}

int ImportPaths(FormatContext& context, const std::vector<std::string>& files) {
    auto& ui = static_cast<TerminalUserInterface&>(context.ui);
    int failures = 0;
    for (const std::string& file : files) {
        const FileFormat* format = FindFileFormatFor(file);
        if (format && format->import) {
            // the import command itself, with the path as the dialog's answer
            ui.PresetOpenFiles({file});
            failures += ImportFiles(context, true);
        } else if (format && format->open) {
            try {
                if (!format->open(context, file)) ++failures;
            } catch (const std::exception& e) {
                ui.ShowErrorBox(e.what());
                ++failures;
            }
        } else {
            ui.ShowErrorBox(FileNameOnly(file) + ": 読み込めない形式のファイルです。");
            ++failures;
        }
    }
    return failures;
}

}  // namespace tb::cli
