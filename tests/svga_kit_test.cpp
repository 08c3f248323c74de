/*
 * Tests the SVGA kit's adapter menu, its key-to-adapter mapping, and its mode and bank switching
 * on an emulated machine. Each menu test builds a Machine, makes it the active one, queues keys
 * through an input script attached as the front end, and clears the kit's global settings before
 * calling ChooseAdapter. It then reads the results from the console's text rows and attributes and
 * from kit::AdapterSettings.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/machine/console.h"
#include "platform/machine/machine.h"
#include "platform/machine/svga_kit.h"
#include "tests/support/input_script.h"
#include "tests/support/program_exit.h"

namespace gp58 {
namespace {

using testing::InputScript;

// Pads the left text with spaces out to the column, or cuts it there, then appends the right text;
// the menu's second column starts at 52.
std::string Padded(std::string left, size_t column, const std::string& right) {
  left.resize(column, ' ');
  return left + right;
}

class AdapterMenuTest : public ::testing::Test {
 protected:
  void Run(platform::MachineConfig config, std::initializer_list<uint16_t> keys) {
    machine_ = std::make_unique<platform::Machine>(config);
    active_ = std::make_unique<platform::ActiveMachine>(*machine_);
    // Each key becomes its own script step, pushed in order.
    for (uint16_t key : keys) script_.Then([key](platform::Machine& m) { m.PushKey(key); });
    machine_->AttachFrontEnd(&script_);
    // The settings are global and keep values from earlier tests, so they are cleared before each
    // run.
    kit::AdapterSettings = {};
  }
  std::string Row(int row) const { return platform::ConsoleRowText(*machine_, row); }
  uint8_t Attribute(int column, int row) const {
    // The text buffer is row-major: cell (column, row) sits at row × textColumns + column.
    return machine_->text[row * machine_->textColumns + column].attribute;
  }

  InputScript script_;
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::ActiveMachine> active_;
};

TEST_F(AdapterMenuTest, ShowsTheMenuAndTakesTheAdaptersWords) {
  // The low byte of each key word is its character, and the high byte is the scan code; F1's
  // character is 0 and Enter's is 0x0D, and neither picks an adapter.
  Run({}, {'M', 'm', 0x3B00 /* F1: no character */, 0x1C0D, 'g'});
  kit::ChooseAdapter();

  EXPECT_EQ(machine_->mode, platform::DisplayMode::Console640x480);
  EXPECT_EQ(Row(1), "Detected:");
  EXPECT_EQ(Row(2), std::string(19, ' ') + "VESA compatible SVGA");
  EXPECT_EQ(Row(5), Padded("Choose a VGA card: 0. PARADISE P1024", 52, "A. NCR"));
  EXPECT_EQ(Row(13), Padded(std::string(19, ' ') + "3. ORCHID PRO DESIGNER II", 52, "G. STEALTH VRAM"));
  EXPECT_EQ(Row(20), std::string(19, ' ') + "6. AHEAD A");
  EXPECT_EQ(Row(23), Padded(std::string(19, ' ') + "9. STB", 52, "ESC. QUIT NOW"));
  EXPECT_EQ(Attribute(0, 1), 3);   // "Detected:" in cyan
  EXPECT_EQ(Attribute(0, 5), 3);   // "Choose a VGA card:" in cyan
  EXPECT_EQ(Attribute(19, 5), 7);  // the menu in the default colour

  // "M" and "m" were ignored, "g" chose the S3.
  EXPECT_EQ(kit::AdapterSettings.adapterIndex, 16);
  EXPECT_EQ(kit::AdapterSettings.mode640x480, 0x0101);
  EXPECT_EQ(kit::AdapterSettings.mode640x400, 0x0101);
  EXPECT_EQ(kit::AdapterSettings.mode800x600, 0x0103);
  EXPECT_TRUE(script_.done());
}

TEST_F(AdapterMenuTest, EscLeavesInTextModeWithExitCodeZero) {
  Run({}, {0x011B});
  // Esc ends the program, so the call is wrapped to capture the exit code instead of letting it
  // end the test.
  EXPECT_EQ(testing::ExitCodeOf([] { kit::ChooseAdapter(); }), 0);
  EXPECT_EQ(machine_->mode, platform::DisplayMode::Text80x25);
}

TEST_F(AdapterMenuTest, WithoutAVesaBiosTheAdapterIsUnknown) {
  platform::MachineConfig config;
  config.vesaBios = false;
  Run(config, {'1'});
  kit::ChooseAdapter();
  EXPECT_EQ(Row(1), "Detected:          Unknown SVGA");
  // Without VESA, detection fits on one row, so the menu starts at row 3 instead of row 5.
  EXPECT_EQ(Row(3), "Choose a VGA card: 0. PARADISE P1024" + std::string(16, ' ') + "A. NCR");
  EXPECT_EQ(kit::AdapterSettings.mode640x480, 0x4F02);
}

TEST(AdapterKeys, DigitsAndLettersInBothCases) {
  struct Case {
    uint8_t key;
    int index;
  };
  const Case cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'a', 10}, {'G', 16}, {'g', 16},
                        {'L', 21}, {'l', 21}, {'M', -1}, {'m', -1}, {0x0D, -1}, {' ', -1}};
  for (const Case& c : cases) EXPECT_EQ(kit::AdapterIndexForKey(c.key), c.index) << c.key;
  for (int i = 0; i < kit::kAdapterCount; ++i) EXPECT_EQ(kit::AdapterIndexForKey(kit::AdapterTable[i].key), i);
}

TEST(KitModeSet, EveryResolutionOtherThanOneAndThreeGivesTheBankedScreen) {
  for (uint8_t resolution : {0, 2, 4, 255}) {
    platform::Machine machine;
    platform::ActiveMachine active(machine);
    kit::SetVideoMode(resolution);
    EXPECT_EQ(machine.mode, platform::DisplayMode::Graphics640x480) << int{resolution};
    kit::SwitchBank(3);
    EXPECT_EQ(machine.bank, 3);
  }
}

}  // namespace
}  // namespace gp58
