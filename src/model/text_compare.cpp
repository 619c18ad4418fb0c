/*
 * Compares UTF-8 names with an ICU collator for Japanese at secondary strength. It falls back to
 * case-folded byte order when the collator could not be created or a comparison fails. The shared
 * comparison function builds one collator on first use and reuses it.
 */
#include "model/text_compare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cctype>

namespace tb {

struct NameCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

NameCollator::NameCollator() : impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    impl_->collator.reset(icu::Collator::createInstance(icu::Locale("ja", "JP"), status));
    if (U_FAILURE(status)) impl_->collator.reset();
    // Secondary strength: case differences are ignored, accents are not.
    if (impl_->collator) impl_->collator->setStrength(icu::Collator::SECONDARY);
}

NameCollator::~NameCollator() = default;

// The collator's result is mapped onto -1, 0 or 1; a failed status drops through to the fallback
// below.
int NameCollator::Compare(std::string_view a, std::string_view b) const {
    if (impl_->collator) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            impl_->collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                         icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
        if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }
    // Without a collator: byte order after ASCII case folding.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal common part the shorter text sorts first, e.g. "ab" before "ABC".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int CompareNamesCaseInsensitive(std::string_view a, std::string_view b) {
    // A function-local static, created on the first call.
    static const NameCollator collator;
    return collator.Compare(a, b);
}

}  // namespace tb
