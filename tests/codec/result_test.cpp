// SPDX-License-Identifier: GPL-2.0-or-later
#include "codec/result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace chirpex {
namespace {

// A success made in memory full of stale bytes: reading its error must not read them.
TEST(StatusTest, ErrorOfASuccessIsEmpty) {
    alignas(Status) unsigned char storage[sizeof(Status)];
    std::memset(storage, 0xAB, sizeof storage);
    Status* success = new (storage) Status;
    ASSERT_TRUE(success->ok());
    EXPECT_TRUE(success->error().empty());
    EXPECT_TRUE(std::move(*success).take_error().message.empty());
    success->~Status();

    Status failure = Error{"disk full"};
    EXPECT_FALSE(failure.ok());
    EXPECT_EQ(failure.error(), "disk full");
    EXPECT_EQ(std::move(failure).take_error().message, "disk full");
}

}  // namespace
}  // namespace chirpex
