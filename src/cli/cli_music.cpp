// trailbook-cli music: composes the tune of one track as the composing dialog
// does, and optionally renders it to a WAV file through the synthesizer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "cli/cli_command.h"
#include "cli/cli_tour.h"
#include "formats/format_common.h"
#include "music/midi_player.h"
#include "music/track_composer.h"
#include "platform/i18n.h"

namespace tb::cli {
namespace {

// Result of MeasureWav. ok stays false unless a 16-bit data chunk was found after its format
// chunk.
struct WavFacts {
    bool ok = false;
    double seconds = 0;
    int peak = 0;  // largest absolute 16-bit sample
};

// Reads the whole file into memory and checks the RIFF/WAVE header. It then walks the chunks from
// offset 12 and takes channels, rate and bit depth from "fmt ". The first "data" chunk met after a
// 16-bit format gives the length and peak. A missing or unreadable file reads as an empty string
// and fails the 12-byte check.
WavFacts MeasureWav(const std::string& path) {
    WavFacts facts;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return facts;
    // Fields are copied out with memcpy and read in host byte order, so no unaligned pointer reads
    // happen.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    auto u16 = [&](size_t at) {
        uint16_t v = 0;
        std::memcpy(&v, bytes.data() + at, 2);
        return v;
    };
    unsigned channels = 0, rate = 0, bits = 0;
    // Each chunk has an 8-byte header: a four-character id, then the 32-bit size of its body.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        // In the format body, channels sit at offset 2, the sample rate at 4 and bits per sample
        // at 14.
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16 && body + 16 <= bytes.size()) {
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
        } else if (bytes.compare(at, 4, "data") == 0 && channels && rate && bits == 16) {
            // A size that claims more bytes than the file holds is cut at the end of the file.
            const size_t end = std::min(bytes.size(), body + size);
            // Each sample frame is channels × 2 bytes. 176400 data bytes at 44100 Hz in stereo
            // give 176400 / (44100 × 2 × 2) = 1.0 s.
            facts.seconds = double(end - body) / (double(rate) * channels * 2);
            for (size_t i = body; i + 1 < end; i += 2) {
                const int sample = static_cast<int16_t>(u16(i));
                // The sign is dropped in int, not int16_t, so -32768 becomes 32768 without
                // overflow.
                facts.peak = std::max(facts.peak, sample < 0 ? -sample : sample);
            }
            facts.ok = true;
            return facts;
        }
        // Chunk bodies are padded to an even length. A 7-byte body puts the next chunk at body +
        // 8.
        at = body + size + (size & 1);
    }
    return facts;
}

struct MusicOptions {
    TourOptions tour;
    std::string wavPath;
    std::optional<int> track, instrument1, instrument2;
};

// Imports the files, picks the track, lets the composer prepare it and applies any instrument
// overrides. It prints the choices, writes the MIDI file and, when --wav is given, renders and
// measures the WAV.
int RunMusic(const MusicOptions& music, TerminalUserInterface& ui) {
    const TourOptions& options = music.tour;
    const std::string& wavPath = music.wavPath;
    // Track numbers count from 1, and the first track is the default.
    const int trackNumber = music.track.value_or(1);
    const std::optional<int>& instrument1 = music.instrument1;
    const std::optional<int>& instrument2 = music.instrument2;

    TourDocument document;
    AppSettings settings;
    LoadSettings(options, document, settings);
    FormatContext context{document, settings, ui, false};
    // Any file that fails to import stops the command, unlike info, which prints what it could
    // read.
    if (ImportPaths(context, options.files) > 0) return kFailed;
    if (static_cast<size_t>(trackNumber) > document.Tracks.Count()) {
        ui.ShowErrorBox(options.files[0] + ": no track " + std::to_string(trackNumber) + " (the file has " +
                        std::to_string(document.Tracks.Count()) + ")");
        return kFailed;
    }
    const TTrack& track = document.Tracks[static_cast<size_t>(trackNumber) - 1];

    TTrackComposer composer;
    composer.Prepare(track);
    // The overrides are applied after Prepare, so they replace the instruments Prepare chose from
    // the track.
    if (instrument1) composer.Instrument1 = *instrument1;
    if (instrument2) composer.Instrument2 = *instrument2;
    std::printf("track %d: %s (%zu points)\n", trackNumber, track.Name.c_str(), track.Count());
    std::printf("scale: %d %s\n", composer.ScaleSelector, Tr(composer.Scale().Name));
    for (int part = 1; part <= 2; ++part) {
        // The instrument number indexes TMidiPrograms directly. The command line limits it to 0 to
        // 39.
        const TMidiProgram& p =
            TMidiPrograms[static_cast<size_t>(part == 1 ? composer.Instrument1 : composer.Instrument2)];
        std::printf("instrument%d: %d %s (program %d, %s)\n", part,
                    part == 1 ? composer.Instrument1 : composer.Instrument2, Tr(p.Name), p.Program,
                    GeneralMidiNames[p.Program]);
    }
    std::printf("samples: %zu, step %.1f s\n", composer.SpeedSeries->Count(), composer.SampleStep);
    if (!composer.ComposeToFile(options.output, ui)) return kFailed;
    // The end tick divided by 1920 is printed as seconds at 120 bpm. An end tick of 3840 prints
    // 2.000 s.
    std::printf("%s: %d ticks, %.3f s at 120 bpm\n", options.output.c_str(), composer.LastEndTick,
                composer.LastEndTick / 1920.0);

    // The WAV is rendered from the MIDI file just written, so it comes only after ComposeToFile
    // succeeded.
    if (!wavPath.empty()) {
        std::string error;
        if (!RenderMidiToWav(options.output, wavPath, &error)) {
            ui.ShowErrorBox(wavPath + ": " + error);
            return kFailed;
        }
        // The rendered file is read back to report its length and loudest sample. A file that is
        // not 16-bit PCM counts as a failure even when rendering reported success.
        const WavFacts wav = MeasureWav(wavPath);
        if (!wav.ok) {
            ui.ShowErrorBox(wavPath + ": not a 16-bit WAV file");
            return kFailed;
        }
        std::printf("%s: %.3f s, peak %d\n", wavPath.c_str(), wav.seconds, wav.peak);
    }
    return kOk;
}

const CliRegistration kMusic{
    {"music", "compose the tune of a track as the composing dialog does, and render it",
     [](CLI::App& command) -> CliRun {
         // The options are shared between the bindings made here and the callable that runs after
         // parsing.
         auto options = std::make_shared<MusicOptions>();
         AddTrackOptions(command, options->tour, options->track);
         AddWholeOption(command, "--instrument1", options->instrument1,
                        "instrument 0 to 39 of the speed melody (default: chosen from the track)", 0, 39);
         AddWholeOption(command, "--instrument2", options->instrument2,
                        "instrument 0 to 39 of the altitude melody (default: chosen from the track)", 0, 39);
         // -o is required because the MIDI file is always written and is also the source of the
         // WAV.
         command.add_option("-o,--output", options->tour.output, "the Standard MIDI File to write")
             ->required()
             ->type_name("TUNE.mid");
         command.add_option("--wav", options->wavPath, "also render the tune through the synthesizer")
             ->type_name("TUNE.wav");
         return [options](TerminalUserInterface& ui) { return RunMusic(*options, ui); };
     }}};

}  // namespace
}  // namespace tb::cli
