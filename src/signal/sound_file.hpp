// Sound files (WAV, FLAC, AIFF and the other formats libsndfile reads) as
// records of samples: their rate and channels from the file, their samples
// as doubles, frame by frame.
//
// libsndfile is loaded when a sound file is first read (see
// common/shared_library.hpp), not linked: the program's start, the
// dialogue's included, loads none of it, and a system without it still
// reads text tables. Integer samples (PCM of 8 to 32 bits) are read as
// fractions of full scale, -1 to 1; float samples as they are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/result.hpp"

namespace tarnwick {

// The first bytes of a file that tell a sound file from a text table.
inline constexpr std::size_t kSoundMagicBytes = 12;

// Whether `head` (the first bytes of a file, fewer when it is shorter)
// starts as a sound file does: RIFF, RIFX, RF64 or BW64 (WAV), FORM
// (AIFF), fLaC, OggS, .snd (AU) or caff. Text tables never start so.
bool looksLikeSoundFile(std::span<const unsigned char> head);

// The soname loaded and the Debian package that has it.
inline constexpr const char* kSoundLibrary = "libsndfile.so.1";
inline constexpr const char* kSoundPackage = "libsndfile1";

struct SoundFormat {
    double rateHz = 0;
    std::size_t channels = 0;
    std::uint64_t frames = 0;  // as the header gives them
};

// An open sound file.
class SoundFile {
public:
    // Opens the sound file on `fileDescriptor` (from its start; the
    // descriptor stays the caller's). Errors (no file named): libsndfile
    // missing ("sound files need libsndfile (Debian package libsndfile1):
    // REASON"), a file libsndfile cannot read ("not a sound file libsndfile
    // reads: REASON"), and a header that gives more samples than the file
    // holds ("the header gives N bytes of samples, the file holds M: the
    // file is cut short or its header is wrong").
    static Result<SoundFile> open(int fileDescriptor);

    SoundFile(SoundFile&&) noexcept;
    SoundFile& operator=(SoundFile&&) noexcept;
    ~SoundFile();

    const SoundFormat& format() const { return format_; }

    // Reads up to frames.size() / channels whole frames (interleaved) into
    // `frames`; the count read, 0 at the end, or "cannot read: REASON".
    Result<std::size_t> read(std::span<double> frames);

private:
    struct Handle;
    explicit SoundFile(std::unique_ptr<Handle> handle, SoundFormat format);
    std::unique_ptr<Handle> handle_;
    SoundFormat format_;
};

}  // namespace tarnwick
