// A shared library opened while the program runs (dlopen), for the few
// libraries that only some runs need: the program does not link them, so a
// run that never asks for them never loads them and starts as fast as
// before, and a system without them still runs everything else.
//
// Errors travel as values: a library or a symbol that is missing gives the
// loader's reason, never an abort.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace tarnwick {

// Whether closing the handle may unload the library. Libraries that
// register process-wide state they cannot take back (the GLib type system,
// fontconfig's caches) must stay loaded until the process ends.
enum class Unloading : std::uint8_t { Allowed, Never };

// An open shared library; moving hands the handle over, destruction closes it.
class SharedLibrary {
public:
    // Opens the library by its soname ("libcairo.so.2"), with its
    // dependencies, resolving every symbol at once so that a library with a
    // missing dependency fails here and not in the middle of a call. Fails,
    // with the loader's reason, when the library cannot be found or loaded,
    // or when this process cannot load libraries at all (a statically
    // linked executable, whose C library would be a second, uninitialised
    // copy inside the loaded one).
    static std::variant<SharedLibrary, std::string> open(const char* soname, Unloading unloading);

    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    // The function `name` of the library (or of its dependencies) as a
    // pointer of type Function, or the loader's reason when it has none.
    // Function must be the function's true type, e.g. decltype(&cairo_create)
    // with the library's own header.
    template <typename Function>
    std::variant<Function, std::string> function(const char* name) const {
        std::variant<void*, std::string> found = symbol(name);
        if (auto* reason = std::get_if<std::string>(&found)) {
            return std::move(*reason);
        }
        // POSIX guarantees that a function's address from dlsym converts to
        // a function pointer.
        return reinterpret_cast<Function>(std::get<void*>(found));
    }

    const std::string& soname() const { return soname_; }

private:
    SharedLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}
    std::variant<void*, std::string> symbol(const char* name) const;

    void* handle_ = nullptr;
    std::string soname_;
};

// Looks the function `name` up in `library` into `to`, unless an earlier
// look-up failed (`failure` not empty); keeps the first failure's reason
// in `failure`. For a caller that looks up several functions and reports
// the first that is missing.
template <typename Function>
void lookUpFunction(const SharedLibrary& library, const char* name, Function& to, std::string& failure) {
    if (!failure.empty()) {
        return;
    }
    std::variant<Function, std::string> found = library.function<Function>(name);
    if (auto* reason = std::get_if<std::string>(&found)) {
        failure = std::move(*reason);
        return;
    }
    to = std::get<Function>(found);
}

}  // namespace tarnwick
