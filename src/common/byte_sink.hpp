// Where the program's texts go: a file, standard output or memory, as the
// caller chooses. The core writes its records and listings to a ByteSink and
// never opens, names or closes a file itself.
#pragma once

#include <string>
#include <string_view>

#include "common/file_stream.hpp"

namespace tarnwick {

class ByteSink {
public:
    // Takes the bytes as they stand (line ends are already in them). A
    // failure is kept by the sink and reported by its owner.
    virtual void write(std::string_view bytes) = 0;

protected:
    ByteSink() = default;
    ByteSink(const ByteSink&) = default;
    ByteSink& operator=(const ByteSink&) = default;
    ~ByteSink() = default;
};

// A sink over an open FileStream (a file, or standard output opened on its
// descriptor): the bytes go through the stream's buffer.
class StreamSink final : public ByteSink {
public:
    explicit StreamSink(FileStream& stream) : stream_(stream) {}
    void write(std::string_view bytes) override { writeBytes(stream_, bytes.data(), bytes.size()); }

private:
    FileStream& stream_;
};

// A sink that keeps everything in memory.
class StringSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace tarnwick
