#include "signal/sound_file.hpp"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/shared_library.hpp"

namespace tarnwick {
namespace {

// The functions read, typed by libsndfile's own header.
struct Functions {
    decltype(&sf_open_fd) openFd = nullptr;
    decltype(&sf_readf_double) readFrames = nullptr;
    decltype(&sf_close) close = nullptr;
    decltype(&sf_strerror) errorText = nullptr;
    decltype(&sf_command) command = nullptr;
};

// The count N of a line "NAME : N (should be M)" of libsndfile's log of
// the header, where it notes a chunk whose stated length the file does not
// hold; nothing when the samples' chunk is as stated.
struct Mismatch {
    std::string stated;
    std::string held;
};

std::optional<Mismatch> samplesMismatch(std::string_view log) {
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find('\n', start);
        end = end == std::string_view::npos ? log.size() : end;
        std::string_view line = log.substr(start, end - start);
        start = end + 1;
        // The chunk of the samples: "data" in WAV and W64, "SSND" in AIFF.
        if (!line.starts_with("data") && !line.starts_with("SSND")) {
            continue;
        }
        const std::size_t colon = line.find(':');
        const std::size_t should = line.find("(should be ");
        if (colon == std::string_view::npos || should == std::string_view::npos || should < colon) {
            continue;
        }
        const auto trim = [](std::string_view text) {
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
                text.remove_prefix(1);
            }
            while (!text.empty() && (text.back() == ' ' || text.back() == ')' || text.back() == '\r')) {
                text.remove_suffix(1);
            }
            return std::string(text);
        };
        return Mismatch{trim(line.substr(colon + 1, should - colon - 1)),
                        trim(line.substr(should + std::strlen("(should be ")))};
    }
    return std::nullopt;
}

}  // namespace

struct SoundFile::Handle {
    explicit Handle(SharedLibrary opened) : library(std::move(opened)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SharedLibrary library;
    Functions call;
    SNDFILE* file = nullptr;

    ~Handle() {
        if (file != nullptr) {
            call.close(file);
        }
    }
};

bool looksLikeSoundFile(std::span<const unsigned char> head) {
    static constexpr std::array<std::string_view, 9> kMagic{"RIFF", "RIFX", "RF64", "BW64", "FORM",
                                                            "fLaC", "OggS", ".snd", "caff"};
    if (head.size() < 4) {
        return false;
    }
    const std::string_view start(reinterpret_cast<const char*>(head.data()), 4);
    return std::find(kMagic.begin(), kMagic.end(), start) != kMagic.end();
}

SoundFile::SoundFile(std::unique_ptr<Handle> handle, SoundFormat format)
    : handle_(std::move(handle)), format_(format) {}
SoundFile::SoundFile(SoundFile&&) noexcept = default;
SoundFile& SoundFile::operator=(SoundFile&&) noexcept = default;
SoundFile::~SoundFile() = default;

Result<SoundFile> SoundFile::open(int fileDescriptor) {
    const auto missing = [](const std::string& reason) {
        return textError(std::string("sound files need libsndfile (Debian package ") + kSoundPackage +
                         "): " + reason);
    };
    std::variant<SharedLibrary, std::string> opened = SharedLibrary::open(kSoundLibrary, Unloading::Never);
    if (auto* reason = std::get_if<std::string>(&opened)) {
        return missing(*reason);
    }
    auto handle = std::make_unique<Handle>(std::move(std::get<SharedLibrary>(opened)));
    Functions& f = handle->call;
    std::string failure;
    lookUpFunction(handle->library, "sf_open_fd", f.openFd, failure);
    lookUpFunction(handle->library, "sf_readf_double", f.readFrames, failure);
    lookUpFunction(handle->library, "sf_close", f.close, failure);
    lookUpFunction(handle->library, "sf_strerror", f.errorText, failure);
    lookUpFunction(handle->library, "sf_command", f.command, failure);
    if (!failure.empty()) {
        return missing(failure);
    }
    SF_INFO info{};
    handle->file = f.openFd(fileDescriptor, SFM_READ, &info, 0);
    if (handle->file == nullptr) {
        return textError(std::string("not a sound file libsndfile reads: ") + f.errorText(nullptr));
    }
    std::array<char, 8192> log{};
    f.command(handle->file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    if (const std::optional<Mismatch> mismatch = samplesMismatch(std::string_view(log.data()))) {
        return textError("the header gives " + mismatch->stated + " bytes of samples, the file holds " +
                         mismatch->held + ": the file is cut short or its header is wrong");
    }
    if (info.channels < 1 || info.samplerate < 1) {
        return textError("the header gives " + std::to_string(info.channels) + " channels at " +
                         std::to_string(info.samplerate) + " Hz");
    }
    const SoundFormat format{static_cast<double>(info.samplerate), static_cast<std::size_t>(info.channels),
                             static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0))};
    return SoundFile(std::move(handle), format);
}

Result<std::size_t> SoundFile::read(std::span<double> frames) {
    const Functions& f = handle_->call;
    const auto wanted = static_cast<sf_count_t>(frames.size() / format_.channels);
    const sf_count_t got = f.readFrames(handle_->file, frames.data(), wanted);
    if (got < 0) {
        return textError(std::string("cannot read: ") + f.errorText(handle_->file));
    }
    return static_cast<std::size_t>(got);
}

}  // namespace tarnwick
