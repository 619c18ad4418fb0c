#include "storage/recovery.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "model/tour_document.h"
#include "test_support.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

TEST(Recovery, AFileIsOfferedOnlyOnceItsProgramIsGoneAndCarriesTheToursName) {
    test::TempDir dir;
    const std::string folder = dir.File("state/trailbook");
    TourDocument doc;
    auto w = std::make_unique<TWaypoint>();
    w->Name = "男体山";
    doc.Waypoints.Add(std::move(w));
    doc.FileName = dir.File("日光.tbk");
    std::string path;
    {
        RecoveryFile file(folder);
        ASSERT_TRUE(file.Usable());
        ASSERT_TRUE(file.Write(doc));
        path = file.Path();
        EXPECT_TRUE(fs::exists(path));
        // Its program still runs: nobody else may take it.
        EXPECT_TRUE(FindAbandonedTours(folder).empty());
        // Nor can a second file of this process share it.
        EXPECT_FALSE(RecoveryFile(folder).Usable());
    }
    const std::vector<AbandonedTour> found = FindAbandonedTours(folder);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, path);
    EXPECT_EQ(found[0].originalName, doc.FileName);
    RemoveAbandonedTour(found[0]);
    EXPECT_TRUE(FindAbandonedTours(folder).empty());
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(Recovery, DiscardRemovesTheFileAndNothingIsLeftWithoutAWrite) {
    test::TempDir dir;
    const std::string folder = dir.File("trailbook");
    TourDocument doc;
    {
        RecoveryFile file(folder);
        ASSERT_TRUE(file.Write(doc));
        file.Discard();
        EXPECT_FALSE(fs::exists(file.Path()));
    }
    EXPECT_TRUE(FindAbandonedTours(folder).empty());
    EXPECT_TRUE(fs::is_empty(folder));
    // A killed run that never wrote leaves only its lock: the next run clears it.
    test::WriteFileBytes(folder + "/recovery-99999999.lock", "");
    { RecoveryFile next(folder); }
    EXPECT_TRUE(fs::is_empty(folder));
    // No folder at all: not usable, nothing written, no crash.
    RecoveryFile none("");
    EXPECT_FALSE(none.Usable());
    EXPECT_FALSE(none.Write(doc));
}

}  // namespace
}  // namespace tb
