#include "platform/terminal/keyboard_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/console/console.h"
#include "platform/terminal/keyboard_decoder.h"
#include "tests/support/input_pipe.h"

namespace zarn::test {
namespace {

using namespace zarn::host;

// Each test types into a pipe that stands for the terminal.
class KeyPipe : public ::testing::Test {
protected:
    void type(const std::string& bytes) { pipe_.type(bytes); }
    void end_input() { pipe_.end(); }
    int input() const { return pipe_.fd(); }

private:
    InputPipe pipe_;
};

TEST_F(KeyPipe, TypedAheadKeysComeOneAtATime) {
    KeyReader keys(input());
    type("x\x1b[Ay\x1b[1;5S\x7f\r");
    EXPECT_EQ(keys.read_key(), 'x');
    EXPECT_EQ(keys.read_key(), console_extended_key(SCAN_UP));
    EXPECT_EQ(keys.read_key(), 'y');
    EXPECT_EQ(keys.read_key(), KEY_SWAP_DISK);
    EXPECT_EQ(keys.read_key(), KEY_BACKSPACE);
    EXPECT_EQ(keys.read_key(), KEY_ENTER);
}

// ESC with nothing after it is a key of its own once the short wait shows
// no sequence follows; a letter typed later is the next key.
TEST_F(KeyPipe, LoneEscapeThenLaterLetter) {
    KeyReader keys(input());
    type("\x1b");
    EXPECT_EQ(keys.read_key(), KEY_ESC);
    type("a");
    EXPECT_EQ(keys.read_key(), 'a');
}

TEST_F(KeyPipe, EndOfInputAfterTheLastKeys) {
    KeyReader keys(input());
    type("q\x1b");
    end_input();
    EXPECT_EQ(keys.read_key(), 'q');
    EXPECT_EQ(keys.read_key(), KEY_ESC);
    EXPECT_EQ(keys.read_key(), KEY_INPUT_ENDED);
    EXPECT_EQ(keys.read_key(), KEY_INPUT_ENDED);
    EXPECT_TRUE(keys.ended());
}

// While a child program runs, the input is taken without waiting: Ctrl-C is
// counted and not kept, the rest waits for read_key, and what does not fit
// the buffer is lost rather than written past it.
TEST_F(KeyPipe, TakeAvailableInputCountsCtrlCAndKeepsTheRest) {
    KeyReader keys(input());
    EXPECT_EQ(keys.take_available_input(), 0);  // nothing there: returns at once
    type(
        "a\x03"
        "b\x03");
    EXPECT_EQ(keys.take_available_input(), 2);
    type(std::string(300, 'k') + "\x03");
    EXPECT_EQ(keys.take_available_input(), 1);
    end_input();
    EXPECT_EQ(keys.read_key(), 'a');
    EXPECT_EQ(keys.read_key(), 'b');
    int kept = 0;
    while (keys.read_key() == 'k') ++kept;
    EXPECT_EQ(kept, 256 - 2);
    EXPECT_EQ(keys.read_key(), KEY_INPUT_ENDED);
}

// A wait that takes no key drops what was typed ahead and what comes in,
// whole sequences included, and ends when the wake descriptor is readable;
// Ctrl-C among the dropped bytes, and the end of the input, are still told.
TEST_F(KeyPipe, DroppingInputTakesNoKeyButTellsCtrlCAndTheEnd) {
    KeyReader keys(input());
    InputPipe wake;
    keys.wake_on(wake.fd());
    type("x\x1b[A");
    EXPECT_EQ(keys.read_key(), 'x');  // the arrow waits in the buffer
    wake.type("w");
    EXPECT_EQ(keys.drop_input_until_woken(), KEY_WOKEN);
    type("c\x1b[1;5S\r");
    EXPECT_EQ(keys.drop_input_until_woken(), KEY_WOKEN);
    type("y");
    EXPECT_EQ(keys.read_key(), 'y');
    type(
        "a\x03"
        "b");
    EXPECT_EQ(keys.drop_input_until_woken(), KEY_CTRL_C);
    type(
        "z\x03"
        "\x03");
    EXPECT_EQ(keys.read_key(), 'z');
    EXPECT_EQ(keys.drop_buffered_input(), 2);
    EXPECT_EQ(keys.drop_buffered_input(), 0);
    type("q");
    end_input();
    EXPECT_EQ(keys.drop_input_until_woken(), KEY_INPUT_ENDED);
    EXPECT_EQ(keys.read_key(), KEY_INPUT_ENDED);
}

}  // namespace
}  // namespace zarn::test
