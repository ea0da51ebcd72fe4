#include "run/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace tarnwick {

void openClosedStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor is this one, since those below it are
        // open by now.
        int opened = -1;
        do {
            opened = ::open("/dev/null", O_RDWR);
        } while (opened < 0 && errno == EINTR);
        if (opened >= 0 && opened != descriptor) {
            ::close(opened);
        }
    }
}

}  // namespace tarnwick
