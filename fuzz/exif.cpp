// The Exif header of JPEG photos: the parser, the readers of time and
// position, and the geotag writer rebuilding the segment of a hostile photo.
#include <exception>

#include "fuzz_input.h"
#include "photos/exif.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    const std::string path = fuzz::WriteInput(data, size, ".jpg");
    try {
        TExif exif(path, false);
        (void)exif.GetTagText(kIfd0, 306);
        (void)exif.GetTagText(kExifIfd, 36867);
        exif.SetGpsInfo(35.5, 139.5, 100.0, 42000.5);
        exif.SaveAs(fuzz::InputFile(".out.jpg"));
    } catch (const std::exception&) {
    }
    try {
        (void)ReadGeoTag(path);
        (void)ReadPhotoTime(path);
    } catch (const std::exception&) {
    }
    return 0;
}
