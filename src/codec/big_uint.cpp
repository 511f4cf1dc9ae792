#include "big_uint.h"

#include <gmp.h>

namespace chirpex {

struct BigUint::Impl {
    mpz_t value;
    Impl() { mpz_init(value); }
    ~Impl() { mpz_clear(value); }
};

BigUint::BigUint() : impl_(std::make_unique<Impl>()) {}
BigUint::~BigUint() = default;
BigUint::BigUint(BigUint&&) noexcept = default;
BigUint& BigUint::operator=(BigUint&&) noexcept = default;

std::optional<BigUint> BigUint::from_digits(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    const char top = static_cast<char>('0' + base - 1);
    for (const char c : digits) {
        if (c < '0' || c > top) return std::nullopt;
    }
    BigUint number;
    const std::string text(digits);  // GMP wants a terminated string
    if (mpz_set_str(number.impl_->value, text.c_str(), base) != 0) return std::nullopt;
    return number;
}

bool BigUint::is_zero() const {
    return mpz_sgn(impl_->value) == 0;
}

std::string BigUint::to_digits(int base) const {
    std::string text(mpz_sizeinbase(impl_->value, base) + 2, '\0');
    mpz_get_str(text.data(), base, impl_->value);
    text.resize(text.find('\0'));
    return text;
}

}  // namespace chirpex
