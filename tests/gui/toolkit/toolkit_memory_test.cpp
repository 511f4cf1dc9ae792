// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/toolkit_memory.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>

#include "test_support.h"

namespace chirpex::ui {
namespace {

namespace testing = chirpex::testing;

TEST(ToolkitMemoryDeathTest, ExhaustedMemoryEndsWithTheTextInsteadOfACrash) {
    // A sanitizer's allocator reports a request this large as a fault of its own.
    if (testing::kSanitized) GTEST_SKIP() << "the sanitizer's allocator refuses it first";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto allocate_too_much = [] {
        use_toolkit_allocator();
        // More than any address space holds: the toolkit's own allocation of it is refused.
        void* block = ImGui::MemAlloc(SIZE_MAX / 2);
        std::_Exit(block == nullptr ? 3 : 4);
    };
    EXPECT_EXIT(allocate_too_much(), ::testing::ExitedWithCode(1), "^error: out of memory\n$");
}

TEST(ToolkitMemory, BlocksAreUsableAndGoBack) {
    use_toolkit_allocator();
    auto* block = static_cast<unsigned char*>(ImGui::MemAlloc(4096));
    ASSERT_NE(block, nullptr);
    block[0] = block[4095] = 0x5A;
    ImGui::MemFree(block);
    void* empty = ImGui::MemAlloc(0);
    EXPECT_NE(empty, nullptr);  // a block even for nothing, as the toolkit expects
    ImGui::MemFree(empty);
}

}  // namespace
}  // namespace chirpex::ui
