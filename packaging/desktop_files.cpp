// Writes the desktop entry and the MIME package that the program installs,
// from the same functions that register the type for one user.
#include <cstdio>
#include <string>

#include "platform/atomic_file.h"
#include "shell/file_association.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DESKTOP-FILE MIME-PACKAGE\n", argv[0]);
        return 2;
    }
    const bool ok = tb::WriteFileAtomically(argv[1], tb::InstalledDesktopEntry()) &&
                    tb::WriteFileAtomically(argv[2], tb::TourMimePackageXml());
    return ok ? 0 : 1;
}
