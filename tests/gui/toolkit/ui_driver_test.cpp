// SPDX-License-Identifier: GPL-2.0-or-later
#include "gui/toolkit/ui_driver.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <thread>

#include "gui/toolkit/toolkit.h"
#include "gui/toolkit/toolkit_internal.h"

namespace chirpex::test {
namespace {

using ui::WidgetKind;

// Runs the same card twice, once with the button enabled and once disabled. The disabled pass must
// record no click, but its hover text must still appear and then go away.
TEST(UiDriver, EnabledButtonClickIsSeenOnceDisabledNever) {
    for (const bool enabled : {true, false}) {
        UiDriver d;
        int clicks = 0;
        d.run_card([&](ui::Ui& ui) {
            if (ui::button(ui, "Go", enabled, "does it")) ++clicks;
        });
        const ui::WidgetRecord go = d.get("Go", WidgetKind::Button);
        EXPECT_EQ(go.enabled, enabled);
        // Both passes click at the same recorded rectangle. Only the enabled state decides whether
        // the callback's counter moves.
        d.click(go);
        // The extra frames come after the click. A click reported in more than one frame would
        // push the count above one.
        d.frame(3);
        EXPECT_EQ(clicks, enabled ? 1 : 0) << "enabled " << enabled;
        // The hover text shows over the button, also while disabled.
        d.hover(go.rect.center(), 2);
        EXPECT_TRUE(d.has_text("does it"));
        // Moving the pointer off the button has to remove the hover text. This shows the text was
        // tied to the hover and not always drawn.
        d.move_away();
        EXPECT_FALSE(d.has_text("does it"));
    }
}

// Single-line and multiline edits run through the same steps. The record's multiline flag has to
// match the variant that was drawn.
TEST(UiDriver, TypedTextReachesTheBoundStringAndReplaceSelectsAll) {
    for (const bool multiline : {false, true}) {
        UiDriver d;
        std::string text;
        int changes = 0;
        d.run_card([&](ui::Ui& ui) {
            const ui::TextEdit options{.hint = "Type here"};
            const bool changed = multiline ? ui::text_edit_multiline(ui, text, options)
                                           : ui::text_edit_singleline(ui, text, options);
            if (changed) ++changes;
        });
        // The hint is drawn only while the bound string is empty. That is why it can serve as the
        // lookup label for the field.
        EXPECT_TRUE(d.has_text("Type here")) << "the hint shows while empty";
        const ui::WidgetRecord field = d.get("Type here", WidgetKind::TextEdit);
        EXPECT_EQ(field.multiline, multiline);

        // The text holds non-ASCII letters, so multibyte UTF-8 has to pass through typing into the
        // bound std::string without change.
        d.type_into(field, "Grüße");
        EXPECT_EQ(text, "Grüße");
        EXPECT_GT(changes, 0);
        // Once text is present the hint is no longer drawn, even though the field is still found
        // by the label it had while empty.
        EXPECT_FALSE(d.has_text("Type here"));
        EXPECT_TRUE(d.has_text("Grüße"));

        // The replacement must select everything first. Otherwise "10a" would be appended to
        // "Grüße" and the equality below would fail.
        d.replace_text(field, "10a");
        EXPECT_EQ(text, "10a");
        // Replacing with nothing empties the string, which brings the hint back.
        d.replace_text(field, "");
        EXPECT_EQ(text, "");
        EXPECT_TRUE(d.has_text("Type here"));
    }
}

// Each typed value is clamped into the drag's range of 0.001 to 1000. For example, "5000" becomes
// 1000, both "0" and "-7" become 0.001, and "12.5" lies inside the range and is kept.
TEST(UiDriver, DragValuesHoldTheirRangeWhenTyped) {
    struct Case {
        const char* typed;
        double expected;
    };
    for (const Case c :
         {Case{"5000", 1000.0}, Case{"0", 0.001}, Case{"-7", 0.001}, Case{"12.5", 12.5}}) {
        // A fresh driver and value for each case, so no clamped result carries over into the next
        // case.
        UiDriver d;
        double value = 1.0;
        d.run_card([&](ui::Ui& ui) { ui::drag_f64(ui, value, 0.01, 0.001, 1000.0, 3); });
        // The card draws only this one drag value, so the first record is the one to type into.
        d.type_value(d.widgets(WidgetKind::DragValue).at(0), c.typed);
        EXPECT_DOUBLE_EQ(value, c.expected) << "typed " << c.typed;
    }
}

// Dragging moves a value by speed times the points moved and stops at the range's ends. A range
// whose minimum equals its maximum cannot move at all.
TEST(UiDriver, DragValuesMoveWithThePointerAndStopAtTheEnds) {
    UiDriver d;
    std::uint32_t probe = 5;
    std::uint64_t frame_number = 1;
    d.run_card([&](ui::Ui& ui) {
        ui::row(ui, [&](ui::Ui& r) {
            ui::drag_u32(r, probe, 0.25F, 0, 8);
            ui::drag_u64(r, frame_number, 0.25F, 1, 1);  // a range of one value
        });
    });
    const auto drags = d.widgets(WidgetKind::DragValue);
    ASSERT_EQ(drags.size(), 2U);
    EXPECT_EQ(drags[0].value, "5");
    // At 0.25 per point, minus 8 points is minus 2, so 5 becomes 3.
    d.drag(drags[0], -8);  // 0.25 per point: two steps down
    EXPECT_EQ(probe, 3U);
    // Plus 300 points would add 75, which the maximum of 8 cuts down to 8.
    d.drag(drags[0], 300);
    EXPECT_EQ(probe, 8U);
    // The second drag's range is 1 to 1, so no drag distance can change it.
    d.drag(drags[1], 200);
    EXPECT_EQ(frame_number, 1U);
    // Typing a value outside the one-value range is clamped back to 1 as well.
    d.type_value(d.widgets(WidgetKind::DragValue).at(1), "9");
    EXPECT_EQ(frame_number, 1U);
}

// A row advances to the right for each item. The next item after the row starts a new line at the
// row's left edge.
TEST(UiDriver, RowsPlaceItemsSideBySideAndColumnsStack) {
    UiDriver d;
    d.run_card([&](ui::Ui& ui) {
        ui::row(ui, [&](ui::Ui& r) {
            ui::button(r, "A");
            ui::label(r, "B");
            ui::button(r, "C");
        });
        ui::button(ui, "D");
    });
    const auto a = d.get("A").rect;
    const auto b = d.get("B").rect;
    const auto c = d.get("C").rect;
    const auto below = d.get("D").rect;
    EXPECT_GT(b.min.x, a.max.x);
    EXPECT_GT(c.min.x, b.max.x);
    // Both buttons share a top edge, so the row aligns its items from a common top.
    EXPECT_FLOAT_EQ(a.min.y, c.min.y);
    EXPECT_GE(b.min.y, a.min.y);  // the label sits on the buttons' text line
    EXPECT_LE(b.max.y, a.max.y);
    // D starts at A's left edge and below the row's bottom, so the row's height is reserved before
    // the next item.
    EXPECT_FLOAT_EQ(below.min.x, a.min.x);
    EXPECT_GT(below.min.y, a.max.y);
}

// Two columns with a horizontal spacing of 14. Each end_row starts a new row, and each column
// takes the width of its widest cell.
TEST(UiDriver, GridCellsFormRowsAndColumns) {
    UiDriver d;
    d.run_card([&](ui::Ui& ui) {
        ui::grid(ui, "g", ui::GridLayout{2, {14, 4}, true}, [&](ui::Ui& g) {
            ui::label(g, "Chunk");
            ui::label(g, "13 bits");
            ui::end_row(g);
            ui::label(g, "Sample rate");
            ui::label(g, "250000 Hz");
            ui::end_row(g);
        });
    });
    const auto name1 = d.get("Chunk").rect;
    const auto value1 = d.get("13 bits").rect;
    const auto name2 = d.get("Sample rate").rect;
    const auto value2 = d.get("250000 Hz").rect;
    EXPECT_FLOAT_EQ(name1.min.y, value1.min.y);
    EXPECT_FLOAT_EQ(name2.min.y, value2.min.y);
    // The second row starts below the whole first row.
    EXPECT_GT(name2.min.y, name1.max.y);
    EXPECT_FLOAT_EQ(name1.min.x, name2.min.x);
    EXPECT_FLOAT_EQ(value1.min.x, value2.min.x);
    // The first column is as wide as its widest cell, then the spacing.
    EXPECT_NEAR(value1.min.x - name2.max.x, 14.0F, 1.0F);
}

// The default open state applies until the header is clicked. Each click then flips its own
// section independently.
TEST(UiDriver, CollapsingSectionsKeepTheirOpenStateFromTheDefault) {
    UiDriver d;
    d.run_card([&](ui::Ui& ui) {
        ui::collapsing(ui, "Lookup table", true,
                       [&](ui::Ui& body) { ui::label(body, "open one"); });
        ui::collapsing(ui, "Tone list", false,
                       [&](ui::Ui& body) { ui::label(body, "closed one"); });
    });
    EXPECT_TRUE(d.has_text("open one"));
    EXPECT_FALSE(d.has_text("closed one"));
    const auto header = d.get("Lookup table", WidgetKind::Collapsing);
    // For a collapsing header, the selected flag reports that the section is open.
    EXPECT_TRUE(header.selected);
    EXPECT_GT(d.get("open one").rect.min.x, header.rect.min.x) << "the body is indented";

    d.click("Lookup table", WidgetKind::Collapsing);
    d.click("Tone list", WidgetKind::Collapsing);
    // The clicks are followed by frames so that both headers' new states are drawn before the
    // texts are checked.
    d.frame(3);
    EXPECT_FALSE(d.has_text("open one"));
    EXPECT_TRUE(d.has_text("closed one"));
}

enum class Mode { One, Two };

// Each control writes straight into the variable it was given. A selectable value writes its own
// value, and a combo's list closes on the chosen entry and relabels the combo.
TEST(UiDriver, SelectableValuesCheckBoxesCombosAndSlidersWriteTheirVariables) {
    UiDriver d;
    Mode mode = Mode::One;
    bool stereo = false;
    int lut = 0;
    std::uint32_t digits = 5;
    d.run_card([&](ui::Ui& ui) {
        ui::row(ui, [&](ui::Ui& r) {
            ui::selectable_value(r, mode, Mode::One, "one");
            ui::selectable_value(r, mode, Mode::Two, "two");
        });
        ui::checkbox(ui, "Stereo", stereo);
        ui::combo(ui, "lut", lut == 0 ? "sequential" : "spread", [&](ui::Ui& list) {
            ui::selectable_value(list, lut, 0, "sequential");
            ui::selectable_value(list, lut, 1, "spread");
        });
        ui::slider_u32(ui, digits, 2, 6, "digits");
    });
    EXPECT_TRUE(d.get("one", WidgetKind::Selectable).selected);
    EXPECT_FALSE(d.get("two", WidgetKind::Selectable).selected);
    // Clicking "two" stores Mode::Two in mode. In the next frame the "one" entry no longer
    // matches, and "two" reports selected.
    d.click("two", WidgetKind::Selectable);
    EXPECT_EQ(mode, Mode::Two);
    EXPECT_TRUE(d.get("two", WidgetKind::Selectable).selected);

    d.click("Stereo", WidgetKind::Checkbox);
    EXPECT_TRUE(stereo);

    // The combo is found by its current text. Opening it makes its record report selected while
    // the list is shown.
    d.click("sequential", WidgetKind::Combo);
    EXPECT_TRUE(d.get("sequential", WidgetKind::Combo).selected) << "the list is open";
    d.click("spread", WidgetKind::Selectable);
    EXPECT_EQ(lut, 1);
    // After the pick the card computes the combo's text from lut again, so the combo now carries
    // the label "spread".
    EXPECT_TRUE(d.find("spread", WidgetKind::Combo).has_value());

    // The slider's range is 2 to 6. Drags of 2000 points in either direction overshoot and must
    // stop at the ends.
    const auto slider = d.get("digits", WidgetKind::Slider);
    d.drag(slider, 2000);
    EXPECT_EQ(digits, 6U);
    // The slider is looked up again because the earlier record describes the frame before the
    // first drag.
    d.drag(d.get("digits", WidgetKind::Slider), -2000);
    EXPECT_EQ(digits, 2U);
}

// The painter records each shape with its colour, width, radius or text. Text drawn through the
// painter counts among the frame's texts, and the painter reports hovering and the pointer's
// position.
TEST(UiDriver, PainterRecordsShapesWithStraightAlphaAndSensesHovering) {
    UiDriver d;
    ui::Painter seen;
    d.run_card([&](ui::Ui& ui) {
        // seen is overwritten in every frame, so after each driver call it holds the painter state
        // of the latest frame.
        seen = ui::allocate_painter(ui, {300, 150});
        const ui::Rect r = seen.rect;
        ui::fill_rect(seen, r, 10, ui::rgb(0x0E1015));
        ui::fill_rect(seen, r, 0, ui::from_premultiplied(6, 6, 6, 6));
        ui::line(seen, {r.min.x + 5, r.max.y - 22}, {r.min.x + 5, r.min.y + 26},
                 {2.0F, ui::rgb(0x7CA4FF)});
        ui::circle_filled(seen, {r.min.x + 5, r.min.y + 26}, 3.0F, ui::rgb(0x7CA4FF));
        ui::stroke_rect(seen, r, 10, {1.0F, ui::rgb(0x282C36)});
        ui::text(seen, {r.center().x, r.max.y - 4}, ui::Anchor::CenterBottom, "3",
                 {ui::rgb(0x8A92A0), 12, ui::Family::Proportional});
    });
    // Nothing has moved the pointer over the painter yet, so it is not hovered.
    EXPECT_FALSE(seen.hovered);
    const auto fills = d.paints(ui::PaintKind::FillRect);
    ASSERT_EQ(fills.size(), 2U);
    // The premultiplied colour (6, 6, 6, 6) is stored as straight alpha: 6 × 255 / 6 = 255 per
    // channel, giving (255, 255, 255, 6).
    EXPECT_EQ(fills[1].color, (ui::Color{255, 255, 255, 6}));
    EXPECT_EQ(d.paints(ui::PaintKind::Line).at(0).width, 2.0F);
    EXPECT_EQ(d.paints(ui::PaintKind::Circle).at(0).radius, 3.0F);
    const auto label = d.paints(ui::PaintKind::Text).at(0);
    EXPECT_EQ(label.text, "3");
    // The text is anchored at its bottom centre. Its rectangle's bottom lies 4 points above the
    // painter's bottom, and its centre x equals the painter's centre x.
    EXPECT_NEAR(label.rect.max.y, seen.rect.max.y - 4, 0.01);
    EXPECT_NEAR(label.rect.center().x, seen.rect.center().x, 0.01);
    EXPECT_TRUE(d.has_text("3")) << "painted text is among the frame's texts";

    // The point lies 40 points across and 70 down inside the 300 × 150 painter, so hovering it
    // must register.
    const ui::Vec2 point{seen.rect.min.x + 40, seen.rect.min.y + 70};
    d.hover(point, 2);
    EXPECT_TRUE(seen.hovered);
    ASSERT_TRUE(seen.pointer.has_value());
    EXPECT_EQ(*seen.pointer, point);
}

// Panels are laid out in the order they are added. The left side panel takes its width first, the
// bottom panel takes the rest of the width, and the central panel fills what remains.
TEST(UiDriver, PanelsShareTheWindowInOrder) {
    UiDriver d;
    d.set_update([](ToolkitContext& ctx) {
        // Going by the assertions below, the margin values apply in the order left, right, top,
        // bottom.
        const ui::Frame side{ui::rgb(0x111318), {12, 12, 12, 12}, 0, {}};
        const ui::Frame bottom{ui::rgb(0x111318), {18, 18, 8, 8}, 0, {}};
        const ui::Frame central{ui::rgb(0x111318), {6, 18, 16, 4}, 0, {}};
        ui::side_panel_left(ctx, "settings", 310, side, [](ui::Ui& ui) {
            ui::label(ui, "side");
            ui::set_min_size(ui, ui::available_size(ui));
        });
        ui::bottom_panel(ctx, "status", 20, bottom,
                         [](ui::Ui& ui) { ui::row(ui, [](ui::Ui& r) { ui::label(r, "Ready"); }); });
        ui::central_panel(ctx, central, [](ui::Ui& ui) {
            ui::label(ui, "middle");
            ui::label(ui, "width " + std::to_string(static_cast<int>(ui::available_width(ui))));
        });
    });
    // The two widths show that the side and bottom positions stay put. Only the central panel's
    // available width follows the window, for example 1220 − 310 − 6 − 18 = 886.
    for (const float width : {1220.0F, 900.0F}) {
        d.set_display_size({width, 800});
        d.frame(3);
        const auto side = d.get("side").rect;
        EXPECT_FLOAT_EQ(side.min.x, 12);
        EXPECT_FLOAT_EQ(side.min.y, 12);
        const auto status = d.get("Ready").rect;
        // The bottom panel starts right of the 310-point side panel, and its own left margin of 18
        // comes on top.
        EXPECT_FLOAT_EQ(status.min.x, 310 + 18);
        // The bottom panel is as high as its row (one frame height) and its margins.
        EXPECT_FLOAT_EQ(status.max.y, 800 - 8 - ImGui::GetStyle().FramePadding.y);
        const auto middle = d.get("middle").rect;
        EXPECT_FLOAT_EQ(middle.min.x, 310 + 6);
        EXPECT_FLOAT_EQ(middle.min.y, 16);
        EXPECT_TRUE(d.has_text("width " + std::to_string(static_cast<int>(width - 310 - 6 - 18))));
    }
}

// A frame insets its content by its margin on every side and keeps that margin below the content
// before the next item.
TEST(UiDriver, FramesKeepTheirMarginAroundTheContent) {
    UiDriver d;
    d.run_card([&](ui::Ui& ui) {
        ui::label(ui, "before");
        ui::frame(ui, ui::Frame{ui::rgb(0x1A1D24), ui::same_margin(16), 14, {}}, [&](ui::Ui& card) {
            ui::set_min_width(card, ui::available_width(card));
            ui::label(card, "inside");
            ui::label(card, "avail " + std::to_string(static_cast<int>(ui::available_width(card))));
        });
        ui::label(ui, "after");
    });
    const auto before = d.get("before").rect;
    const auto inside = d.get("inside").rect;
    EXPECT_FLOAT_EQ(inside.min.x, before.min.x + 16);
    // The card spans the 1220-point display width. Taking 16 off each side leaves 1188 points for
    // the content.
    EXPECT_TRUE(d.has_text("avail " + std::to_string(1220 - 32)));
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // "after" lies below the content by the bottom margin of 16 plus the item spacing. The 1 point
    // less allows for rounding.
    EXPECT_GT(d.get("after").rect.min.y, inside.max.y + 16 + spacing - 1);
}

// The context is shared with a thread that asks for a repaint once and is joined before any frame.
// Each frame's delayed request is recorded separately.
TEST(UiDriver, RepaintRequestsAreCountedFromAnyThread) {
    UiDriver d;
    // The thread captures its own shared pointer to the context, so the context outlives the
    // lambda whichever side finishes first.
    std::thread job([ctx = d.shared_context()] { ctx->request_repaint(); });
    job.join();
    d.set_update(
        [](ToolkitContext& ctx) { ctx.request_repaint_after(std::chrono::milliseconds(60)); });
    d.frame(2);
    // The thread's one request counts once, and the update adds a 60 ms request in each of the two
    // frames.
    EXPECT_EQ(d.repaint_requests(), 1);
    EXPECT_EQ(d.repaint_after_requests(),
              (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(60),
                                                      std::chrono::milliseconds(60)}));
}

// Labels pick the font baked for their family and size. No colour means the default colour, and
// the label's height equals the font size.
TEST(UiDriver, LabelsUseTheBakedFontOfTheirFamilyAndSize) {
    UiDriver d;
    d.run_card([&](ui::Ui& ui) {
        ui::label(ui, "plain");
        ui::label(ui, "1010", {ui::rgb(0x8A92A0), 12.5F, ui::Family::Monospace});
        ui::label(ui, "Chirpex", {std::nullopt, 26, ui::Family::Proportional});
    });
    const auto& texts = d.last().texts;
    ASSERT_EQ(texts.size(), 3U);
    // A label without a style gets the body text size.
    EXPECT_EQ(texts[0].size, ui::body_text_size);
    EXPECT_EQ(texts[1].family, ui::Family::Monospace);
    EXPECT_EQ(texts[1].color, ui::rgb(0x8A92A0));
    // The label's rectangle is exactly as tall as the requested font size.
    EXPECT_FLOAT_EQ(d.get("Chirpex").rect.height(), 26);
    EXPECT_FLOAT_EQ(d.get("1010").rect.height(), 12.5);
    // Every family and size combination used by the window must have a font of that exact size.
    // Each must contain the replacement character U+FFFD and the Latin-1 letter é, U+00E9.
    for (const ui::Family family : {ui::Family::Proportional, ui::Family::Monospace}) {
        for (const float size : {12.0F, 12.5F, 13.0F, 14.0F, 17.0F, 26.0F}) {
            ImFont* font = ui::font_for(&d.context(), family, size);
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->FontSize, size);
            EXPECT_NE(font->FindGlyphNoFallback(0xFFFD), nullptr) << "U+FFFD at " << size;
            EXPECT_NE(font->FindGlyphNoFallback(0x00E9), nullptr) << "Latin-1 at " << size;
        }
    }
}

}  // namespace
}  // namespace chirpex::test
