// Dialog control helpers: numbers read as "%d" and "%f" read them, printf formats, and the
// drop-down list of values with its size limit.

#include "dialogs/controls.h"

#include "platform/dialog/Dialog.h"
#include "platform/gui/MessageBox.h"
#include "tests/platform/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace kv {
namespace {

// Checks number scanning and formatting on plain strings first, then the same conversions through
// a live dialog. The scan tests expect an empty optional when no number can be read, and the
// dialog tests show how that becomes a false return with the caller's variable untouched. The
// fixture builds one small dialog with an edit and a drop-down list, which the later tests fill
// and read back by control id. The last test fills the value list to its limit and expects the
// next add to end the process.
TEST(ScanNumbers, ReadsTheLeadingNumberLikeScanf) {
    struct IntCase {
        const char* text;
        std::optional<int32_t> value;
    };
    // Scanning stops at the first character that cannot continue an integer, so " 1.9" gives 1.
    // 2147483647 is the largest int32_t; one more must give no value instead of wrapping round.
    for (IntCase c : {IntCase{"7050", 7050}, IntCase{"  -1", -1}, IntCase{"+12abc", 12}, IntCase{" 1.9", 1},
                      IntCase{"", std::nullopt}, IntCase{"abc", std::nullopt}, IntCase{"-", std::nullopt},
                      IntCase{"2147483647", 2147483647}, IntCase{"2147483648", std::nullopt},
                      IntCase{"99999999999999999999", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scanInt(c.text), c.value);
    }
    struct FloatCase {
        const char* text;
        std::optional<float> value;
    };
    // The expected values are all exactly representable as float, so comparing without a tolerance
    // is sound.
    for (FloatCase c : {FloatCase{"7050.5", 7050.5f}, FloatCase{" 3.5x", 3.5f}, FloatCase{"-25", -25.0f},
                        FloatCase{"1e3", 1000.0f}, FloatCase{".5", 0.5f}, FloatCase{"", std::nullopt},
                        FloatCase{"kHz", std::nullopt}, FloatCase{".", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scanFloat(c.text), c.value);
    }
    // Single precision: the nearest float, not the nearest double.
    EXPECT_EQ(*scanFloat("29999.999"), 29999.998046875f);
    EXPECT_TRUE(std::isinf(*scanFloat("INF")));
    // NaN compares unequal even to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(*scanFloat("NAN")));
}

TEST(FormatNumbers, UsesPrintfFormatsWithAPoint) {
    EXPECT_EQ(formatValue(" %1.4f", 1.0), " 1.0000");
    EXPECT_EQ(formatValue(" %2.3f", -30.0), " -30.000");
    EXPECT_EQ(formatValue("+%f", 2.5), "+2.500000");
    EXPECT_EQ(formatValue(" %d", 1), " 1");
    EXPECT_EQ(formatValue("%d", -1), "-1");
}

constexpr int kEdit = 6708;
constexpr int kPorts = 6702;
inline constexpr ControlTemplate kControls[] = {
    {ControlKind::Edit, kEdit, "", 10, 10, 50, 11},
    {ControlKind::DropDownList, kPorts, nullptr, 10, 30, 60, 61},
};
inline constexpr DialogTemplate kTemplate{"Controls", "Controls", 100, 60, {8, "MS Sans Serif"}, kControls};

// GoogleTest builds a new fixture for each test, so edit text and list rows never carry over from
// one to the next.
class ControlHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureGuiApplication();
        // A fatal failure in SetUp skips the test body, so no test runs on a dialog that was not
        // created.
        ASSERT_TRUE(dialog.create(kTemplate, nullptr));
    }
    Dialog dialog;
};

TEST_F(ControlHelpers, ReadsAndShowsValuesInEdits) {
    // Both variables start at 1, a value the text does not hold, so a read that stored nothing
    // would show.
    int32_t delay = 1;
    float gain = 1.0f;
    dialog.setText(kEdit, "3.5");
    EXPECT_TRUE(readFloat(dialog, kEdit, gain));
    EXPECT_EQ(gain, 3.5f);
    EXPECT_TRUE(readInt(dialog, kEdit, delay));
    EXPECT_EQ(delay, 3);
    // Text without a number keeps the previous value.
    dialog.setText(kEdit, "gain");
    EXPECT_FALSE(readFloat(dialog, kEdit, gain));
    EXPECT_FALSE(readInt(dialog, kEdit, delay));
    EXPECT_EQ(gain, 3.5f);
    EXPECT_EQ(delay, 3);
    showValue(dialog, kEdit, "%f", 2.0);
    EXPECT_EQ(dialog.text(kEdit), "2.000000");
    showValue(dialog, kEdit, " %d", -1);
    EXPECT_EQ(dialog.text(kEdit), " -1");
}

// Values are independent of row numbers: 101 sits in row 2, and choosing row 0 yields 1.
TEST_F(ControlHelpers, ValueListSelectsByValue) {
    ValueList ports(dialog, kPorts);
    ports.add("COM1", 1);
    ports.add("COM3", 3);
    ports.add("KVQ", 101);
    ports.add("NONE", -1);
    EXPECT_EQ(dialog.count(kPorts), 4);
    EXPECT_EQ(dialog.itemText(kPorts, 1), "COM3");
    EXPECT_EQ(ports.selectedValue(-1), -1);  // nothing selected yet
    EXPECT_TRUE(ports.selectValue(101));
    EXPECT_EQ(dialog.selection(kPorts), 2);
    EXPECT_FALSE(ports.selectValue(5));  // a port no longer present
    EXPECT_EQ(dialog.selection(kPorts), 2);
    dialog.choose(kPorts, 0);
    EXPECT_EQ(ports.selectedValue(-1), 1);
}

TEST_F(ControlHelpers, ValueListOverflowReportsTheAssertion) {
    // The child runs this test alone in a fresh process: the GUI has threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ValueList values(dialog, kPorts);
    // The loop adds values 0 to 30, which fills the list exactly.
    for (int i = 0; i < ValueList::kMaxValues; ++i) values.add("v", i);
    EXPECT_EQ(values.size(), 31);
    // The child runs the test body again up to this statement, so its list is full as well when
    // the extra add runs.
    EXPECT_EXIT(
        {
            setMessageBoxResponder([](const MessageBoxRequest& r) {
                // The death test matches against stderr, so the box's caption and text are printed
                // there, and IDOK answers it without a user.
                std::fprintf(stderr, "%s|%s\n", r.caption.c_str(), r.text.c_str());
                return IDOK;
            });
            values.add("one too many", 31);
        },
        ::testing::ExitedWithCode(255), "Assertion Failed\\|\"_cPos < MAX_POS\" in file controls, line 106");
}

} // namespace
} // namespace kv
