/*
 * Turns a track into a two-part Standard MIDI File. Prepare resamples the track into a speed
 * series and an altitude series. It also sets the average sample gap, a scale selector and two
 * instrument indices. ComposeToFile calls ComposePart once per series to map each sample to a note
 * on the chosen scale. It then adds a conductor track with meter and tempo and hands the three
 * event lists to TSMFWrite. Prepare must run first, or ComposeToFile finds no series and fails.
 * ComposePart rebuilds NoteMap, shared state, for each part.
 */
#include "music/track_composer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "music/smf_write.h"
#include "platform/i18n.h"

namespace tb {

const char* const kComposeFailedMessage = TrNoop("スタンダードMIDIファイルの作成に失敗しました。");

// Each entry pairs a display name with a 0-based General MIDI program. SpeedInstrument and
// AltitudeInstrument give indices 0 to 39 into this table.
const std::array<TMidiProgram, 40> TMidiPrograms = {{
    {TrNoop("アコースティックピアノ"), 0},
    {TrNoop("エレクトリックピアノ"), 4},
    {TrNoop("ハープシコード"), 6},
    {TrNoop("オルゴール"), 10},
    {TrNoop("ビブラフォン"), 11},
    {TrNoop("マリンバ"), 12},
    {TrNoop("ハモンドオルガン"), 16},
    {TrNoop("パイプオルガン"), 19},
    {TrNoop("アコーディオン"), 21},
    {TrNoop("ハーモニカ"), 22},
    {TrNoop("クラシックギター"), 24},
    {TrNoop("ジャズギター"), 26},
    {TrNoop("ロックギター"), 29},
    {TrNoop("バイオリン"), 40},
    {TrNoop("ハープ"), 46},
    {TrNoop("ストリングス"), 48},
    {TrNoop("シンセストリングス"), 50},
    {TrNoop("クワイアー"), 52},
    {TrNoop("トランペット"), 56},
    {TrNoop("トロンボーン"), 57},
    {TrNoop("フレンチホルン"), 60},
    {TrNoop("ブラス"), 61},
    {TrNoop("シンセブラス"), 62},
    {TrNoop("アルトサックス"), 65},
    {TrNoop("オーボエ"), 68},
    {TrNoop("クラリネット"), 71},
    {TrNoop("フルート"), 73},
    {TrNoop("パンフルート"), 75},
    {TrNoop("尺八"), 77},
    {TrNoop("オカリナ"), 79},
    {TrNoop("シンセカリオペ"), 82},
    {TrNoop("ファンタジア"), 88},
    {TrNoop("クリスタル"), 98},
    {TrNoop("ブライトネス"), 100},
    {TrNoop("エコードロップス"), 102},
    {TrNoop("シタール"), 104},
    {TrNoop("バンジョー"), 105},
    {TrNoop("三味線"), 106},
    {TrNoop("琴"), 107},
    {TrNoop("バグパイプ"), 109},
}};

// Each entry gives the notes per octave, the key type, whether falling lines use another set, the
// rising semitones and, where Descending is set, the falling ones. Only the first Notes values of
// each array are read.
const std::array<TScale, 22> TMusicalScale = {{
    {TrNoop("クロマティックスケール"), 12, 2, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {}},
    {TrNoop("メジャースケール"), 7, 0, false, {0, 2, 4, 5, 7, 9, 11}, {}},
    {TrNoop("ナチュラルマイナースケール"), 7, 1, false, {0, 2, 3, 5, 7, 8, 10}, {}},
    {TrNoop("ハーモニックマイナースケール"), 7, 1, false, {0, 2, 3, 5, 7, 8, 11}, {}},
    {TrNoop("メロディックマイナースケール"), 7, 1, true, {0, 2, 3, 5, 7, 9, 11}, {0, 2, 3, 5, 7, 8, 10}},
    {TrNoop("ドリアンスケール"), 7, 1, false, {0, 2, 3, 5, 7, 9, 10}, {}},
    {TrNoop("フリジアンスケール"), 7, 1, false, {0, 1, 3, 5, 7, 8, 10}, {}},
    {TrNoop("リディアンスケール"), 7, 0, false, {0, 2, 4, 6, 7, 9, 11}, {}},
    {TrNoop("ミクソリディアンスケール"), 7, 0, false, {0, 2, 4, 5, 7, 9, 10}, {}},
    {TrNoop("ロクリアンスケール"), 7, 1, false, {0, 1, 3, 5, 6, 8, 10}, {}},
    {TrNoop("メジャーペンタトニックスケール"), 5, 0, false, {0, 2, 4, 7, 9}, {}},
    {TrNoop("マイナーペンタトニックスケール"), 5, 1, false, {0, 3, 5, 7, 10}, {}},
    {TrNoop("ブルーススケール"), 6, 1, false, {0, 3, 5, 6, 7, 10}, {}},
    {TrNoop("ホールトーンスケール"), 6, 2, false, {0, 2, 4, 6, 8, 10}, {}},
    {TrNoop("ディミニッシュスケール"), 8, 2, false, {0, 2, 3, 5, 6, 8, 9, 11}, {}},
    {TrNoop("コンビネーションオブディミニッシュスケール"), 8, 2, false, {0, 1, 3, 4, 6, 7, 9, 10}, {}},
    {TrNoop("スパニッシュスケール"), 8, 1, false, {0, 1, 3, 4, 5, 7, 8, 10}, {}},
    {TrNoop("オリエンタルスケール"), 7, 1, false, {0, 2, 3, 6, 7, 8, 11}, {}},
    {TrNoop("陽旋法"), 5, 0, true, {0, 2, 5, 7, 10}, {0, 2, 5, 7, 9}},
    {TrNoop("陰旋法"), 5, 1, true, {0, 1, 5, 7, 10}, {0, 1, 5, 7, 8}},
    {TrNoop("ヨナ抜き短音階"), 5, 1, false, {0, 2, 3, 7, 8}, {}},
    {TrNoop("琉球音階"), 5, 0, false, {0, 4, 5, 7, 11}, {}},
}};

// Maps ScaleSelector (0 to 11) to an index into TMusicalScale.
const std::array<int, 12> ScaleChoice = {1, 2, 5, 7, 8, 10, 11, 17, 18, 19, 20, 21};

// The index is the root in semitones from C: index 3 gives -3, three flats.
const std::array<int, 12> KeySignatureTable = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};

TNoteMap::TNoteMap() {
    // Until BuildNoteMap runs, position p picks note p.
    for (int i = 0; i < 128; ++i)
        Ascending[i] = Descending[i] = static_cast<uint8_t>(i);
}

void BuildNoteMap(TNoteMap& map, const TScale& scale, int root, int lower, int upper) {
    map.Count = 0;
    // Clamped so that a bad entry cannot index past the 12-element arrays.
    const int notes = std::clamp(scale.Notes, 0, 12);
    for (int octave = -1; octave <= 8; ++octave) {
        for (int j = 0; j < notes; ++j) {
            // Octave -1 puts the root itself at the bottom, so with root 0 octave 4 gives note 60.
            // The byte casts wrap values above 255.
            const auto base = static_cast<uint8_t>(octave * 12 + root + 12);
            const auto up = static_cast<uint8_t>(base + scale.Ascending[j]);
            const auto down = scale.Descending ? static_cast<uint8_t>(base + scale.Downwards[j]) : up;
            // A degree is kept only when its rising and falling notes both fit the range. Example:
            // the major scale between 60 and 84 keeps 60 to 71 (7 notes), 72 to 83 (7 notes) and
            // 84, for 15 positions.
            if (up < lower || up > upper || down < lower || down > upper) continue;
            // At most 128 positions are stored, the size of the arrays.
            if (map.Count >= map.Ascending.size()) return;
            map.Ascending[map.Count] = up;
            map.Descending[map.Count] = down;
            ++map.Count;
        }
    }
}

int PickNote(const TNoteMap& map, int position, bool descending) {
    if (position < 0) return 0;
    if (position >= map.Count) return 127;
    // The falling set is used only when the melody moves below the previous position.
    if (descending && position < map.Previous) return map.Descending[position];
    return map.Ascending[position];
}

int SpeedInstrument(double movingAverageSpeed) {
    // The product is truncated in extended precision: 12.34 km/h gives 1233,
    // where a double product would round up to 1234.
    const long double product = static_cast<long double>(movingAverageSpeed) * 100.0L;
    // A magnitude of 9e18 or more would overflow long long on conversion, and NaN or infinity has
    // no integer; both give instrument 0.
    if (!std::isfinite(product) || std::fabs(product) >= 9e18L) return 0;
    const auto whole = static_cast<long long>(product);
    // Adding 40 before the second modulo folds negative values into 0 to 39: -1 gives 39.
    return static_cast<int>(((whole % 40) + 40) % 40);
}

int AltitudeInstrument(int32_t totalClimb, int32_t totalDescent) {
    // Summed in 64 bits so that two large 32-bit totals cannot overflow. Example: 523 m climbed
    // and 517 m descended give 1040, instrument 0.
    const long long metres = static_cast<long long>(totalClimb) + totalDescent;
    return static_cast<int>(((metres % 40) + 40) % 40);
}

void TTrackComposer::Prepare(const TTrack& track) {
    // Fresh series each time, so an empty track leaves empty series, which ComposePart rejects.
    SpeedSeries = std::make_unique<TXYDataList>();
    AltitudeSeries = std::make_unique<TXYDataList>();
    SampleStep = 1.0;
    if (track.Empty()) return;

    const TTrackPoint& first = track[0];
    // Speed starts at 0 at time 0, since the first point has no earlier distance.
    SpeedSeries->Add(0, 0);
    AltitudeSeries->Add(0, first.Height);
    const TTrackPoint* lastKept = &first;
    for (size_t i = 1; i < track.Count(); ++i) {
        const TTrackPoint& point = track[i];
        const double dt = SegmentSeconds(point, *lastKept);
        // Points closer than kMinSampleSeconds to the last kept point are skipped rather than
        // averaged. This also avoids dividing by a tiny or zero interval.
        if (dt < composition::kMinSampleSeconds) continue;
        const double t = SegmentSeconds(point, first);
        // The factor 3.6 turns metres per second into km/h, the unit of the speed series.
        const double speed = (double(point.Distance) - double(lastKept->Distance)) / dt * 3.6;
        SpeedSeries->Add(t, speed);
        AltitudeSeries->Add(t, point.Height);
        lastKept = &point;
    }
    const size_t n = SpeedSeries->Count();
    // The average gap between kept samples: 11 samples spanning 600 s give 60 s. With a single
    // sample the step stays 1.
    if (n > 1) SampleStep = ((*SpeedSeries)[n - 1].X - (*SpeedSeries)[0].X) / double(n - 1);

    // The point count picks the scale: 250 points give 10, and ScaleChoice[10] is entry 11 of
    // TMusicalScale.
    ScaleSelector = static_cast<int>(track.Count() % 12);
    const auto& statistics = track.TrackStatistics;
    Instrument1 = SpeedInstrument(statistics.MovingAverageSpeed);
    Instrument2 = AltitudeInstrument(statistics.TotalClimb, statistics.TotalDescent);
}

const TScale& TTrackComposer::Scale() const {
    // Clamped so that a selector set from outside still indexes within ScaleChoice.
    return TMusicalScale[static_cast<size_t>(
        ScaleChoice[static_cast<size_t>(std::clamp(ScaleSelector, 0, 11))])];
}

int32_t TTrackComposer::ComposePart(const TXYDataList& series, TMidiEventList& events, int pan, int program,
                                    int velocity, double factor, int lower, int upper, const TScale& scale) {
    // A step of 0 (all samples at one instant) leaves no time to spread notes over.
    if (series.Empty() || !(SampleStep > 0) || !std::isfinite(SampleStep)) return 0;
    // k is ticks per second, chosen so that one sample step lasts one quarter note: a 60 s step
    // gives 16 ticks per second.
    const double k = composition::kTicksPerQuarter / SampleStep;
    const double x0 = series[0].X;
    const size_t n = series.Count();

    // The bar after the latest note start; with time stamps that run back the
    // last sample need not be the latest one.
    double latest = series[n - 1].X;
    for (const auto& sample : series)
        latest = std::max(latest, sample.X);
    // One quarter note past the latest start, later rounded up to a whole bar. Example: latest 600
    // s after x0 with k = 16 gives 9600 + 960 = 10560, which rounds up to 11520, three bars.
    const double endValue = (latest - x0) * k + composition::kTicksPerQuarter;
    // Every tick must fit the file's 32-bit times.
    if (!std::isfinite(endValue) ||
        endValue >= double(std::numeric_limits<int32_t>::max() - composition::kTicksPerBar))
        return 0;
    int64_t endTick = static_cast<int64_t>(endValue);
    // The bar of headroom checked above keeps this round-up inside int32_t.
    if (endTick % composition::kTicksPerBar != 0)
        endTick = (endTick / composition::kTicksPerBar + 1) * composition::kTicksPerBar;

    // Reset so that the first note of a part is not compared with the previous part's last
    // position.
    NoteMap.Previous = 0;
    BuildNoteMap(NoteMap, scale, composition::kRoot, lower, upper);

    events.AddProgramChange(0, program);
    events.AddControlChange(0, 10, pan);
    // Minor scales take the signature of the relative major three semitones up: root C gives table
    // index 3, three flats, marked minor. KeyType 2 gets no accidentals.
    switch (scale.KeyType) {
        case 0:
            events.AddKeySignature(0, KeySignatureTable[composition::kRoot], false);
            break;
        case 1:
            events.AddKeySignature(0, KeySignatureTable[(composition::kRoot + 3) % 12], true);
            break;
        default:
            events.AddKeySignature(0, 0, false);
            break;
    }

    const double maxY = series.MaxY();
    const double minY = series.MinY();
    for (size_t i = 0; i < n; ++i) {
        const double x = series[i].X;
        size_t next = i + 1;
        // Samples that share one time all last until the next distinct time.
        while (next < n && series[next].X == x)
            ++next;
        // The duration is the gap to that time in ticks, times factor, rounded. A 60 s gap at 16
        // ticks per second with factor 0.875 gives 840 ticks. The last sample gets factor times
        // one quarter note.
        double durationValue =
            next < n ? (series[next].X - x) * k * factor + 0.5 : composition::kTicksPerQuarter * factor + 0.5;
        // A sample that runs back in time gets the shortest note, not a negative one.
        int32_t duration =
            durationValue >= 1 ? static_cast<int32_t>(std::min(durationValue, double(INT32_MAX / 2))) : 1;
        const auto start = static_cast<int32_t>((x - x0) * k);

        int position;
        // A flat series would divide by zero, so every note takes the middle position.
        if (maxY == minY) {
            position = NoteMap.Count / 2;
        } else {
            // Maps the value linearly onto positions: with 15 positions, a value halfway between
            // min and max gives 7.
            position = static_cast<int>((series[i].Y - minY) / (maxY - minY) * NoteMap.Count);
            // Only the maximum itself reaches Count; it is moved onto the top note.
            if (position == NoteMap.Count) position = NoteMap.Count - 1;
        }
        const int note = PickNote(NoteMap, position, scale.Descending);
        events.AddNote(start, note, duration, velocity);
        // Remembered so that the next sample can tell whether the melody falls.
        NoteMap.Previous = static_cast<uint8_t>(std::clamp(position, 0, 255));
    }
    // The end-of-track event sits at the bar-aligned end, after every note start.
    events.AddEndOfTrack(static_cast<int32_t>(endTick));
    return static_cast<int32_t>(endTick);
}

bool TTrackComposer::ComposeToFile(const std::string& path) {
    LastEndTick = 0;
    // Prepare has not run.
    if (!SpeedSeries || !AltitudeSeries) return false;
    const TScale& scale = Scale();
    const TMidiProgram& program1 = TMidiPrograms[static_cast<size_t>(std::clamp(Instrument1, 0, 39))];
    const TMidiProgram& program2 = TMidiPrograms[static_cast<size_t>(std::clamp(Instrument2, 0, 39))];

    // Written beside the target and renamed at the end, so a failure leaves
    // whatever file was there before.
    const std::string partPath = path + ".part";
    TSMFWrite writer;
    if (!writer.OpenFile(partPath, 1)) return false;
    // Each failure after the part file exists goes through here, which closes the file and deletes
    // it; errors of the removal are ignored.
    auto fail = [&] {
        writer.CloseFile();
        std::error_code ec;
        std::filesystem::remove(partPath, ec);
        return false;
    };

    using namespace composition;
    // Both parts are composed before any track is written, so a part with nothing to compose stops
    // the whole tune early.
    TMidiEventList melody1(kMelody1Channel, GeneralMidiNames[program1.Program], "Melody1");
    const int32_t end1 = ComposePart(*SpeedSeries, melody1, kMelody1Pan, program1.Program, kVelocity,
                                     kNoteLengthFactor, kMelody1Lower, kMelody1Upper, scale);
    if (end1 == 0) return fail();
    TMidiEventList melody2(kMelody2Channel, GeneralMidiNames[program2.Program], "Melody2");
    const int32_t end2 = ComposePart(*AltitudeSeries, melody2, kMelody2Pan, program2.Program, kVelocity,
                                     kNoteLengthFactor, kMelody2Lower, kMelody2Upper, scale);
    if (end2 == 0) return fail();

    // Holds only the 4/4 meter and the tempo at tick 0.
    TMidiEventList conductor(0, "", "ScaleMapping");
    conductor.AddTimeSignature(0, 4, 24, 2);
    conductor.AddTempo(0, kTempo);
    // Ends with the longer melody so that the conductor track spans the whole tune.
    conductor.AddEndOfTrack(std::max(end1, end2));

    // The conductor track goes first, the usual place for tempo and meter in a format 1 file.
    if (!writer.WriteTrack(conductor) || !writer.WriteTrack(melody1) || !writer.WriteTrack(melody2))
        return fail();
    // If the track count cannot be stored, the part file is discarded as well.
    if (!writer.CloseFile()) return fail();
    std::error_code ec;
    // rename replaces any file already at path.
    std::filesystem::rename(partPath, path, ec);
    if (ec) {
        std::filesystem::remove(partPath, ec);
        return false;
    }
    // Set only once the file is in place, so it stays 0 after any failure.
    LastEndTick = std::max(end1, end2);
    return true;
}

bool TTrackComposer::ComposeToFile(const std::string& path, UserInterface& ui) {
    if (ComposeToFile(path)) return true;
    // Tr translates the marked message when it is shown.
    ui.ShowErrorBox(Tr(kComposeFailedMessage));
    return false;
}

}  // namespace tb
