// Small pieces every reader and writer of the interchange formats shares:
// the error kinds the commands tell apart, strict number parsing and path
// helpers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/file_names.h"
#include "platform/i18n.h"

namespace tb {

// A reader's own file-level failure: missing file, wrong format.
class FileIoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kMessageFileNotFound = TrNoop("ファイルが見つかりません。");
inline constexpr const char* kMessageCannotOpen = TrNoop("ファイルが開けません。");
inline constexpr const char* kMessageBadNumber = TrNoop("数値の形式が正しくありません。");

// A decimal number with "." as separator, optional sign and exponent,
// blanks around it allowed. Raises ConversionError otherwise.
double ParseDecimal(std::string_view text);
bool TryParseDecimal(std::string_view text, double& value);
// A decimal integer that fits 32 bits. Raises ConversionError otherwise.
std::int32_t ParseInteger(std::string_view text);
bool TryParseInteger(std::string_view text, std::int32_t& value);
// An integer stored in 16 bits (higher bits dropped, as a 16-bit field keeps them).
std::int16_t ParseInteger16(std::string_view text);
// 1 is true, any other integer false; not an integer raises ConversionError.
bool ParseFlag(std::string_view text);

// Before a reader opens path: raises FileIoError(missing) when nothing is
// there and FileIoError(notRegular) for a folder, FIFO or device, which would
// read as empty or wait for ever.
void RequireRegularFile(const std::string& path, const char* missing, const char* notRegular);

// Room for any double in fixed notation with up to kMaxFixedDecimals decimals
// (309 integer digits, sign, point): writers never cut a number short.
inline constexpr int kMaxFixedDecimals = 9;
inline constexpr std::size_t kFixedTextSize = 330;
// "%.*f" of value, in buffer, without the cost of printf.
std::string_view FixedText(char (&buffer)[kFixedTextSize], double value, int decimals);
std::string FixedString(double value, int decimals);
// The whole part of value toward zero, clamped to int; nan gives 0.
int TruncatedInt(double value);

// The size of a read buffer for the rest of the file: the bytes left and one
// more (to see the end) when that is below limit, else limit. A small file is
// read faster than a large buffer is cleared.
std::size_t ReadBufferSize(std::FILE* file, std::size_t limit);

// Before appending to a large vector read from a file: grows it once to the
// size the rest of the file suggests instead of doubling, so a track of a
// million points never holds two copies of itself. startByte: where the
// vector's items began in the file; now, total: current offset and file size.
template <class Vector>
void ReserveByFileSize(Vector& items, long long startByte, long long now, long long total) {
    std::size_t n = items.size();
    if (n < items.capacity() || n < 4096 || now <= startByte || total <= now) return;
    double bytesPerItem = static_cast<double>(now - startByte) / static_cast<double>(n);
    auto estimate = static_cast<std::size_t>(static_cast<double>(total - now) / bytesPerItem * 1.02);
    items.reserve(n + std::max(n / 4, estimate + 1024));
}

}  // namespace tb
