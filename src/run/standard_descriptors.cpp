#include "run/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace tarnwick {

unsigned openClosedStandardDescriptors() {
    unsigned closed = 0;
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        closed |= 1u << descriptor;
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
    return closed;
}

}  // namespace tarnwick
