/* The I/O floor of a whole run: reads the input file to its end and writes
 * two files of given sizes, as a run writes its output file and "wint.out",
 * through the system calls a run uses (read and write in 64 KiB pieces,
 * files created anew or emptied). It computes nothing.
 *
 *   io_floor INPUT OUTPUT OUTPUT_BYTES LISTING LISTING_BYTES
 *
 * Exit status 0 when everything was read and written, 1 otherwise. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

enum { kPiece = 64 * 1024 };

static char piece[kPiece];

/* Writes `size` bytes of `piece` to a new file `name`; 0 on success. */
static int writeFileOfSize(const char* name, long size) {
    const int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return 1;
    }
    while (size > 0) {
        const size_t want = size < kPiece ? (size_t)size : (size_t)kPiece;
        const ssize_t written = write(descriptor, piece, want);
        if (written <= 0) {
            close(descriptor);
            return 1;
        }
        size -= (long)written;
    }
    return close(descriptor) != 0;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        return 1;
    }
    const int input = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        return 1;
    }
    ssize_t got = 0;
    while ((got = read(input, piece, kPiece)) > 0) {
    }
    close(input);
    if (got < 0) {
        return 1;
    }
    return writeFileOfSize(argv[2], atol(argv[3])) | writeFileOfSize(argv[4], atol(argv[5]));
}
