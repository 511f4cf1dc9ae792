// SPDX-License-Identifier: GPL-2.0-or-later
#include "big_uint.h"

#include <gmp.h>

#include <cstdlib>
#include <string_view>

#include "out_of_memory.h"

namespace chirpex {

namespace {

// GMP cannot take an allocation failure back (its own functions abort), so running out of
// memory inside it ends the program the way the entry reports exhausted memory everywhere else,
// or throws past the library (out_of_memory.h).
void* gmp_allocate(std::size_t size) {
    void* block = std::malloc(size);
    if (block == nullptr) library_out_of_memory();
    return block;
}

void* gmp_reallocate(void* block, std::size_t /*old_size*/, std::size_t new_size) {
    void* moved = std::realloc(block, new_size);
    if (moved == nullptr) library_out_of_memory();
    return moved;
}

void gmp_free(void* block, std::size_t /*size*/) {
    std::free(block);
}

// Before the first number exists; blocks stay compatible with GMP's defaults, which are the
// same C allocator.
void use_gmp_allocation() {
    [[maybe_unused]] static const bool installed = [] {
        mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_free);
        return true;
    }();
}

}  // namespace

struct BigUint::Impl {
    mpz_t value;
    Impl() {
        use_gmp_allocation();
        mpz_init(value);
    }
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
