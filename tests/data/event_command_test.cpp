/*
 * Checks how stored event commands and command lists are read, using bytes built in memory. The
 * writing helpers turn commands into bytes, DataFileCursor.Load makes those bytes the input, and
 * the reader fills a command while it moves the cursor. The cursor is global state shared by the
 * tests, so each case loads its bytes anew before it reads. A refusal shows both in the false
 * result and in the cursor's overrun flag. Lists add two rules to those of single commands: a
 * terminator at the end and a charge against the memory budget.
 */
#include "data/event_command.h"

#include <gtest/gtest.h>

#include "data/data_cursor.h"
#include "data/text_encoding.h"
#include "support/memory_budget_scope.h"
#include "support/records_writer.h"

namespace {

using testsupport::Command;
using testsupport::ByteWriter;
using testsupport::Route;
using testsupport::Step;
using testsupport::WithRoute;
using testsupport::WriteCommandList;
using testsupport::WriteEventCommand;

// The bytes of the command alone, with no count or header before them, so after a read the
// cursor's position equals the bytes the command took.
std::vector<uint8_t> CommandBytes(const EventCommand& command) {
    ByteWriter out;
    WriteEventCommand(out, command);
    return out.Data();
}

TEST(EventCommand, SmallestCommandTakesEightBytes) {
    // The eight bytes are the argument count (1), the code as an int32 (4), the byte that follows
    // the arguments (1), the string count (1) and the route flag (1).
    std::vector<uint8_t> bytes = CommandBytes(Command(150));
    ASSERT_EQ(bytes.size(), 8u);
    DataFileCursor.Load(bytes);
    EventCommand command;
    ASSERT_TRUE(ReadEventCommand(command));
    EXPECT_EQ(command.Code(), 150);
    EXPECT_EQ(DataFileCursor.position, 8);
    EXPECT_TRUE(command.strings.empty() && command.routes.empty());
}

TEST(EventCommand, FileRoundTripIsByteExact) {
    // The last entry fills both count bytes: the code is stored as the first argument, so 126 more
    // make 127, the most a signed byte holds, and the strings reach 127 as well.
    const EventCommand commands[] = {
        Command(101, {}, {"Hello", ""}, 2),
        Command(121, {1000000, -5, 0x7FFFFFFF, -2147483647 - 1}, {}, 1),
        WithRoute(Command(201, {-2, 0}), Route({Step(1), Step(40, {3}, "face.png")}, kRouteRepeat)),
        WithRoute(Command(201, {-1}), Route({})),  // a route with no steps
        Command(0, std::vector<int32_t>(126, 7), std::vector<std::string>(127, "s")),
    };
    for (const EventCommand& original : commands) {
        std::vector<uint8_t> bytes = CommandBytes(original);
        DataFileCursor.Load(bytes);
        EventCommand read;
        ASSERT_TRUE(ReadEventCommand(read)) << original.Code();
        EXPECT_EQ(DataFileCursor.position, static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(read.arguments, original.arguments);
        EXPECT_EQ(read.strings, original.strings);
        EXPECT_EQ(read.routes.size(), original.routes.size());
        EXPECT_TRUE(read.compiledData.empty() && read.operandPointers.empty());
        // Writing the command back covers what is not compared field by field above, such as the
        // steps inside a route.
        EXPECT_EQ(CommandBytes(read), bytes);
    }
}

TEST(EventCommand, StringsOfCodePageFilesAreConverted) {
    ByteWriter out;
    // The string takes seven bytes here: an int32 length, the two text bytes and one closing byte.
    // With the eight bytes of the smallest command that gives the position 15 expected below.
    out.Int8(1).Int32(101).Int8(0).Int8(1).String("\x82\xA0").Int8(0);
    DataFileCursor.Load(out.Data());
    // Set after Load, so that it holds for this read. The bytes 82 A0 are one Shift_JIS character,
    // which becomes the three UTF-8 bytes E3 81 82.
    DataFileCursor.isUtf8 = 0;
    CodePageSlot = 1;
    EventCommand command;
    ASSERT_TRUE(ReadEventCommand(command));
    // The flag belongs to the shared cursor, so it goes back to UTF-8 before the results are
    // compared.
    DataFileCursor.isUtf8 = 1;
    EXPECT_EQ(command.strings, std::vector<std::string>{"\xE3\x81\x82"});
    EXPECT_EQ(DataFileCursor.position, 15);
}

TEST(EventCommand, DamagedCommandsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Returns a copy of the bytes, because the writer that holds them ends with the call.
    auto bytes = [](auto build) {
        ByteWriter out;
        build(out);
        return out.Data();
    };
    // Counts are signed bytes: 0x80 reads as -128 and 0xFF as -1. A count of 0 is refused too,
    // since even the smallest command counts its code as an argument. The last case has a
    // well-formed route header, but no steps follow its count of 60000.
    const Case cases[] = {
        {"no arguments", bytes([](ByteWriter& o) { o.Int8(0).Int8(0).Int8(0).Int8(0); })},
        {"negative argument count", bytes([](ByteWriter& o) { o.Int8(0x80).Int32(1).Int8(0).Int8(0).Int8(0); })},
        {"arguments beyond the end", bytes([](ByteWriter& o) { o.Int8(127).Int32(1).Int8(0).Int8(0).Int8(0); })},
        {"negative string count", bytes([](ByteWriter& o) { o.Int8(1).Int32(1).Int8(0).Int8(0xFF).Int8(0); })},
        {"strings beyond the end", bytes([](ByteWriter& o) { o.Int8(1).Int32(1).Int8(0).Int8(100).Int32(1).Int8(0).Int8(0); })},
        {"string length beyond the end", bytes([](ByteWriter& o) { o.Int8(1).Int32(1).Int8(0).Int8(1).Int32(0x7FFFFFFF).Int8(0); })},
        {"negative string length", bytes([](ByteWriter& o) { o.Int8(1).Int32(1).Int8(0).Int8(1).Int32(-2).Int8(0); })},
        {"negative route flag", bytes([](ByteWriter& o) { o.Int8(1).Int32(1).Int8(0).Int8(0).Int8(0xFF); })},
        {"route with a huge step count",
         bytes([](ByteWriter& o) { o.Int8(1).Int32(201).Int8(0).Int8(0).Int8(1).Int8(3).Int8(3).Int8(3).Int8(0).Int8(3).Int8(2).Int32(60000); })},
    };
    for (const Case& c : cases) {
        DataFileCursor.Load(c.bytes);
        EventCommand command;
        EXPECT_FALSE(ReadEventCommand(command)) << c.what;
        // Some of these inputs are wrong in value rather than short, such as the argument count of
        // 0, and the flag must be set for them as well.
        EXPECT_TRUE(DataFileCursor.overrun) << c.what;
    }
    // Cut short anywhere.
    std::vector<uint8_t> whole = CommandBytes(WithRoute(Command(201, {5}, {"ab"}), Route({Step(40, {1}, "t")})));
    // Stops one byte before the full size, since the whole command would be read. The command has
    // an argument, a string and a route step, so the cuts fall inside each of these parts.
    for (size_t length = 0; length < whole.size(); ++length) {
        DataFileCursor.Load(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        EventCommand command;
        EXPECT_FALSE(ReadEventCommand(command)) << length;
    }
}

TEST(EventCommand, EveryCommandListEndsWithItsTerminator) {
    struct Case {
        std::vector<EventCommand> stored;
        size_t expectedSize;
    };
    const Case cases[] = {
        {{Command(101, {}, {"a"}), Command(0)}, 2},  // the last command read becomes the terminator
        {{Command(101, {}, {"a"})}, 1},             // whatever its code was
        {{}, 1},                                    // no commands: one terminator is added
    };
    for (const Case& c : cases) {
        ByteWriter out;
        WriteCommandList(out, c.stored);
        DataFileCursor.Load(out.Data());
        int32_t count = DataFileCursor.ReadInt32();
        // Starts with three commands to show that reading replaces the old contents: none of the
        // expected sizes is 3 or more.
        std::vector<EventCommand> list{Command(55), Command(56), Command(57)};
        ASSERT_TRUE(ReadEventCommandList(list, count));
        ASSERT_EQ(list.size(), c.expectedSize);
        EXPECT_EQ(list.back().Code(), kTerminatorCommandCode);
        // In a list of one, the stored command has itself become the terminator, so only a longer
        // list has an ordinary command left to compare.
        if (c.stored.size() > 1) {
            EXPECT_EQ(list.front().strings, c.stored.front().strings);
        }
    }
    // Counts the file cannot hold are refused before anything is allocated.
    for (int32_t count : {-1, 0x7FFFFFFF, 2}) {
        ByteWriter out;
        // One command of eight bytes is all the input holds, so even a count of 2, which needs at
        // least 16, must fail.
        WriteEventCommand(out, Command(1));
        DataFileCursor.Load(out.Data());
        std::vector<EventCommand> list;
        EXPECT_FALSE(ReadEventCommandList(list, count)) << count;
        EXPECT_TRUE(DataFileCursor.overrun);
    }
}

// A command costs many times its stored bytes (8 bytes make a record of some 160), so what a list
// makes is charged to the file's budget before it is made: the charge covers every record, and a
// budget a byte short of the file and its records refuses the list as damaged.
TEST(EventCommand, ListsAreChargedToTheFilesBudgetBeforeTheyAreMade) {
    struct Case {
        const char* what;
        std::vector<EventCommand> commands;
        // What the records take at the least, besides the commands themselves.
        int64_t heldBeside;
    };
    // The extra sizes count heap contents. Twenty arguments and the code are 21 int32 values, 84
    // bytes a command. The 40-character string needs 41 bytes with its terminator, while the empty
    // one adds only its string object. A route step adds its record and one int32 argument.
    const Case cases[] = {
        {"smallest commands", std::vector<EventCommand>(1000, Command(150)), 0},
        {"arguments beyond those a command holds", std::vector<EventCommand>(100, Command(121, std::vector<int32_t>(20, 1))),
         100 * 21 * 4},
        {"strings", std::vector<EventCommand>(100, Command(101, {}, {std::string(40, 'x'), ""})),
         100 * (2 * static_cast<int64_t>(sizeof(std::string)) + 41)},
        {"route steps", {WithRoute(Command(201), Route(std::vector<MoveCommand>(1000, Step(1, {2}))))},
         1000 * static_cast<int64_t>(sizeof(MoveCommand) + 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteWriter out;
        WriteCommandList(out, c.commands);
        const std::vector<uint8_t>& bytes = out.Data();
        auto read = [&bytes] {
            DataFileCursor.Load(bytes);
            std::vector<EventCommand> list;
            // The count is read while the argument is evaluated, which leaves the cursor on the
            // first command when the list reader starts.
            return ReadEventCommandList(list, DataFileCursor.ReadInt32());
        };
        bool whole = false;
        const int64_t charged = testsupport::BytesChargedBy([&] { whole = read(); });
        ASSERT_TRUE(whole);
        EXPECT_GE(charged, static_cast<int64_t>(c.commands.size() * sizeof(EventCommand)) + c.heldBeside);

        // The budget comes from the charge just measured, so the limit follows the record sizes of
        // the platform instead of a fixed number.
        testsupport::MemoryBudgetScope exact(static_cast<int64_t>(bytes.size()) + charged);
        EXPECT_TRUE(read());
        DataFileMemoryBudget -= 1;
        EXPECT_FALSE(read());
        EXPECT_TRUE(DataFileCursor.overrun);
    }
}

}  // namespace
