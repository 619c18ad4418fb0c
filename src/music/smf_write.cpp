/*
 * Writes a Standard MIDI File in one pass, then seeks back to fill in sizes it learns later.
 * OpenFile writes the header with a zero track count and remembers where that count lies.
 * BeginTrack writes each chunk tag with a zero length and remembers where that length lies.
 * EndTrack and CloseFile seek back to store the real values. Calls must run OpenFile, then
 * BeginTrack, events and EndTrack for each track, and CloseFile last. A remembered position of 0
 * means nothing is pending, since neither spot can be at offset 0.
 */
#include "music/smf_write.h"

#include "platform/text_encoding.h"

namespace tb {

TSMFWrite::~TSMFWrite() {
    // Closing here does not store the track count; only CloseFile does that.
    if (file_) std::fclose(file_);
}

bool TSMFWrite::Write(const void* bytes, size_t count) {
    // A closed writer and a short write both fail, so callers can chain writes with && and stop at
    // the first failure.
    return file_ && std::fwrite(bytes, 1, count, file_) == count;
}

// Emits the low `bytes` bytes of value, most significant first: WriteBig(960, 2) gives 0x03 0xC0.
// bytes must be 1 to 4 to stay inside the buffer.
bool TSMFWrite::WriteBig(uint32_t value, int bytes) {
    uint8_t buffer[4];
    for (int i = 0; i < bytes; ++i)
        buffer[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
    return Write(buffer, static_cast<size_t>(bytes));
}

bool TSMFWrite::OpenFile(const std::string& path, int format) {
    if (file_) CloseFile();
    trackCount_ = 0;
    headerCountPosition_ = 0;
    chunkLengthPosition_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    // The header chunk's length is 6 bytes: format, track count and division, two bytes each.
    const bool ok =
        Write("MThd", 4) && WriteBig(6, 4) && WriteBig(format == 0 || format == 1 ? format : 1, 2);
    // The offset of the two track-count bytes, right after the format; CloseFile overwrites the
    // zero written there.
    const long countPosition = ok ? std::ftell(file_) : -1;
    if (!ok || countPosition <= 0 || !WriteBig(0, 2) || !WriteBig(kDivision, 2)) {
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    headerCountPosition_ = countPosition;
    return true;
}

bool TSMFWrite::CloseFile() {
    if (!file_) return true;
    // Seeks back over the zero that OpenFile wrote and stores trackCount_, which grows once per
    // BeginTrack.
    bool ok = true;
    if (headerCountPosition_ > 0)
        ok = std::fseek(file_, headerCountPosition_, SEEK_SET) == 0 && WriteBig(trackCount_, 2);
    // fclose runs even when the patch failed, and both results are combined so that any failure is
    // reported.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    headerCountPosition_ = 0;
    chunkLengthPosition_ = 0;
    return ok;
}

bool TSMFWrite::BeginTrack() {
    // A chunk inside a chunk would corrupt the file.
    if (!file_ || chunkLengthPosition_ != 0 || trackCount_ >= kMaxTracks) return false;
    if (!Write("MTrk", 4)) return false;
    // Where the four length bytes after "MTrk" lie, for EndTrack to patch.
    const long position = std::ftell(file_);
    if (position <= 0 || !WriteBig(0, 4)) return false;
    chunkLengthPosition_ = position;
    // Counted as soon as the chunk starts, so a chunk that fails later still counts in the header.
    ++trackCount_;
    return true;
}

bool TSMFWrite::EndTrack(uint32_t delta) {
    if (!file_ || chunkLengthPosition_ == 0) return false;
    static const uint8_t kEnd[3] = {0xFF, 0x2F, 0x00};
    if (!WriteVarLen(delta) || !Write(kEnd, 3)) return false;
    const long end = std::ftell(file_);
    if (end < chunkLengthPosition_ + 4) return false;
    // The length covers the bytes after the four length bytes, up to the current end.
    const auto length = static_cast<uint32_t>(end - chunkLengthPosition_ - 4);
    // After patching, seeks back to the end so that the next chunk is appended.
    if (std::fseek(file_, chunkLengthPosition_, SEEK_SET) != 0 || !WriteBig(length, 4) ||
        std::fseek(file_, 0, SEEK_END) != 0)
        return false;
    chunkLengthPosition_ = 0;
    return true;
}

bool TSMFWrite::WriteVarLen(uint32_t value) {
    // Four 7-bit groups hold at most 28 bits, the limit of the format's variable-length numbers.
    if (value > 0x0FFFFFFF) return false;
    uint8_t buffer[4];
    int count = 0;
    // Groups are filled from the back: the last byte has its top bit clear and each earlier byte
    // has it set. Example: 200 (0xC8) puts 0x48 in buffer[3], then 1 with the flag as 0x81, so
    // 0x81 0x48 is written.
    buffer[3] = value & 0x7F;
    count = 1;
    while ((value >>= 7) != 0) {
        buffer[3 - count] = static_cast<uint8_t>((value & 0x7F) | 0x80);
        ++count;
    }
    return Write(buffer + 4 - count, static_cast<size_t>(count));
}

bool TSMFWrite::WriteEvent(uint32_t delta, const uint8_t* bytes, int32_t length) {
    if (!file_ || chunkLengthPosition_ == 0 || !bytes || length < 1) return false;
    const uint8_t status = bytes[0];
    if (status < 0x80 || (status >= 0xF1 && status <= 0xFE)) return false;  // running status, system common
    // Program change and channel pressure carry one data byte.
    if (status >= 0xC0 && status <= 0xDF) return length >= 2 && WriteVarLen(delta) && Write(bytes, 2);
    // The other channel messages, 0x80 to 0xBF and 0xE0 to 0xEF, carry two data bytes; extra input
    // bytes are dropped.
    if (status < 0xF0) return length >= 3 && WriteVarLen(delta) && Write(bytes, 3);
    // A meta event is copied whole, so its type and length bytes must already be in bytes.
    if (status == 0xFF) return length >= 3 && WriteVarLen(delta) && Write(bytes, static_cast<size_t>(length));
    // System exclusive: the stored bytes end with 0xF7; the file gives their count after 0xF0.
    if (length < 2 || bytes[length - 1] != 0xF7) return false;
    // For stored F0 43 10 F7 the file gets the delta, F0, the count 3, then 43 10 F7.
    return WriteVarLen(delta) && Write(bytes, 1) && WriteVarLen(static_cast<uint32_t>(length - 1)) &&
           Write(bytes + 1, static_cast<size_t>(length - 1));
}

bool TSMFWrite::WriteMetaText(uint8_t type, const std::string& text) {
    // An empty text writes nothing and counts as success.
    if (text.empty()) return true;
    const std::string bytes = Utf8ToCp932(text);
    // The leading 0 is the delta time, so both texts sit at tick 0.
    const uint8_t head[3] = {0x00, 0xFF, type};
    return Write(head, 3) && WriteVarLen(static_cast<uint32_t>(bytes.size())) &&
           Write(bytes.data(), bytes.size());
}

bool TSMFWrite::WriteTrack(TMidiEventList& list) {
    if (!BeginTrack()) return false;
    // Track and instrument names come first; on failure the chunk is still closed so that no
    // length stays unpatched.
    if (!WriteMetaText(0x03, list.trackName()) || !WriteMetaText(0x04, list.instrumentName())) {
        EndTrack(0);
        return false;
    }
    // Delta times are differences between successive events, so the events must be in time order.
    list.SortEvents();
    int32_t previous = 0;
    for (const TMidiEvent& event : list.events()) {
        // A negative difference (an event before tick 0) is beyond the variable-length limit.
        const int64_t difference = static_cast<int64_t>(event.time) - previous;
        // UINT32_MAX is beyond WriteVarLen's limit, so an event earlier than its predecessor makes
        // the track fail.
        const uint32_t delta = difference < 0 ? UINT32_MAX : static_cast<uint32_t>(difference);
        previous = event.time;
        const auto& d = event.data;
        // An end-of-track event in the list closes the chunk with its own delta. Any event after
        // it fails in WriteEvent, because no chunk is open.
        if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0x2F && d[2] == 0x00) {
            if (!EndTrack(delta)) return false;
        } else if (!WriteEvent(delta, d.data(), event.length())) {
            // Closes the chunk only if it is still open, that is, if no end-of-track event has
            // closed it already.
            if (chunkLengthPosition_ != 0) EndTrack(0);
            return false;
        }
    }
    // A list without its end-of-track event still gets a closed chunk.
    if (chunkLengthPosition_ != 0) return EndTrack(0);
    return true;
}

}  // namespace tb
