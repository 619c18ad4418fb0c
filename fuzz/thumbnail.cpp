// Thumbnails of JPEG photos: the frame header, the camera's embedded
// thumbnail and the reduced decode.
#include <exception>
#include <new>

#include "fuzz_input.h"
#include "photos/image.h"
#include "photos/thumbnail.h"
#include "platform/ui.h"

using namespace tb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::InputFolderCleanup cleanup;
    const std::string path = fuzz::WriteInput(data, size, ".jpg");
    SilentUserInterface ui;
    int width = 0;
    int height = 0;
    (void)JpegDataSize(data, size, width, height);
    try {
        (void)LoadThumbnail(path, 3, ui);
    } catch (const std::bad_alloc&) {
        // Reported to the user as lack of memory; the frame limit keeps it rare.
    }
    return 0;
}
