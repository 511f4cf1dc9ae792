// SPDX-License-Identifier: GPL-2.0-or-later
// Failures of the codec travel as values: either the result or an owned message text.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace chirpex {

// The failure side of both Result and Status; the message is held by value, so it outlives
// whatever text it was built from.
struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
  public:
    // Both constructors are implicit, so a function returning Result<T> can return a T or an
    // Error{...} directly; in_place_index picks the alternative by position.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Every accessor goes through std::get, so reading the value of a failed result throws
    // std::bad_variant_access; test ok() first.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // The reverse precondition: error() and take_error() are only for a failed result.
    const std::string& error() const { return std::get<1>(state_).message; }
    Error take_error() && { return std::get<1>(std::move(state_)); }

  private:
    std::variant<T, Error> state_;
};

// A result that carries nothing on success.
class [[nodiscard]] Status {
  public:
    Status() = default;
    // ok() tests whether a message is present, not its content, so a Status built from Error{""}
    // still counts as a failure.
    Status(Error error) : error_(std::move(error.message)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Empty on success.
    const std::string& error() const {
        // A function-local static gives error() a reference it can return on success.
        static const std::string none;
        return error_ ? *error_ : none;
    }
    // On success this yields an Error with an empty message.
    Error take_error() && { return Error{error_ ? std::move(*error_) : std::string()}; }

  private:
    std::optional<std::string> error_;
};

}  // namespace chirpex
