/*
 * Shared bookkeeping for elevation sources: a capped, duplicate-free problem list, and a chain
 * that hands positions to its sources in order.
 */
#include "terrain/elevation_source.h"

#include <algorithm>

namespace tb {

void ElevationSource::Problem(std::string text) {
    // The same fault on many tiles says nothing new after a few.
    if (problems_.size() < 20 && std::find(problems_.begin(), problems_.end(), text) == problems_.end())
        problems_.push_back(std::move(text));
}

void ElevationChain::Lookup(const std::vector<GeoPosition>& positions, std::vector<double>& heights) {
    for (auto& source : sources_) {
        // Stops once no height is NaN, so later sources are not asked and fetch nothing.
        if (std::none_of(heights.begin(), heights.end(), [](double h) { return std::isnan(h); })) return;
        source->Lookup(positions, heights);
    }
}

std::vector<std::string> ElevationChain::AllProblems() const {
    // The chain's own problems come first, then each source's in order, without duplicates.
    std::vector<std::string> all = Problems();
    for (const auto& source : sources_)
        for (const auto& p : source->AllProblems())
            if (std::find(all.begin(), all.end(), p) == all.end()) all.push_back(p);
    return all;
}

}  // namespace tb
