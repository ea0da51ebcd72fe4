// Results as values: what a function made, or the error that kept it from
// being made, with the place of the fault. Every reader, computation and
// writer of the core returns its errors this way; no exception and no exit
// crosses from the core to a front end, and the front ends render every
// error by the one function errorText.
//
//   Result<TableRecords> read = readTable(descriptor, options);
//   if (!read) {
//       report(errorText(read.error()));  // "seat.csv:12:7: expected a number ..."
//   }
#pragma once

#include <cassert>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tarnwick {

// What went wrong, and where.
struct Error {
    std::string file;  // the file it concerns as the user named it ("-": a standard stream); may be empty
    std::uint64_t line = 0;    // 1-based line of the fault in `file`; 0 when it has no place in a text
    std::uint64_t column = 0;  // 1-based byte column in that line; 0 with line 0
    int systemError = 0;       // errno of a failed system call; 0 for any other fault
    std::string text;          // what went wrong, as it reads after "FILE:LINE:COLUMN: ", such as
                       // "expected a number in column 2, found 'abc'" or "cannot read: Is a directory"
};

// An error that is its text alone: no file (the caller may name one), no
// place, no errno.
Error textError(std::string text);

// The one text of an error: "FILE:LINE:COLUMN: TEXT", "FILE: TEXT" when it
// has no place in a text, "TEXT" when it concerns no file.
std::string errorText(const Error& error);

// The error of a failed system call on `file`: its text is "WHAT: REASON",
// REASON the system's text for `systemError` ("cannot read: Is a directory").
Error systemFailure(std::string file, std::string_view what, int systemError);

// The error of memory that ran out while `records` records of `file` were
// held: "not enough memory to hold N records" (errno ENOMEM); with no
// count, "not enough memory to hold its records".
Error memoryFailure(std::string file, std::optional<std::uint64_t> records);

// Runs `work`; false when memory ran out in it (std::bad_alloc, or the
// std::length_error of a container asked to grow beyond what it can
// hold), so that the caller can make that the error of its input
// (memoryFailure) and go on with the others. Any other exception passes.
template <typename Work>
bool withinMemory(Work&& work) {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// A value of type T, or the Error that stands in its place.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(Error error)
        : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T& value() & {
        assert(ok());
        return *std::get_if<0>(&state_);
    }
    const T& value() const& {
        assert(ok());
        return *std::get_if<0>(&state_);
    }
    T&& value() && {
        assert(ok());
        return std::move(*std::get_if<0>(&state_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The error; only when not ok().
    Error& error() & {
        assert(!ok());
        return *std::get_if<1>(&state_);
    }
    const Error& error() const& {
        assert(!ok());
        return *std::get_if<1>(&state_);
    }
    Error&& error() && {
        assert(!ok());
        return std::move(*std::get_if<1>(&state_));
    }

private:
    std::variant<T, Error> state_;
};

// Done, or the Error that kept it from being done.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const Error& error() const& {
        assert(!ok());
        return *error_;
    }
    Error&& error() && {
        assert(!ok());
        return std::move(*error_);
    }

private:
    std::optional<Error> error_;
};

}  // namespace tarnwick
