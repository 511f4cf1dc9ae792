// SPDX-License-Identifier: GPL-2.0-or-later
// Arbitrary-precision unsigned integer, served by GMP; the header keeps GMP out of its users.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace chirpex {

class BigUint {
  public:
    BigUint();  // zero
    ~BigUint();
    BigUint(BigUint&&) noexcept;
    BigUint& operator=(BigUint&&) noexcept;
    BigUint(const BigUint&) = delete;
    BigUint& operator=(const BigUint&) = delete;

    // A non-empty text of the digits 0-9 (base 10) or 0-1 (base 2); nothing else.
    static std::optional<BigUint> from_digits(std::string_view digits, int base);

    bool is_zero() const;
    // Digits without leading zeros; "0" for zero.
    std::string to_digits(int base) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace chirpex
