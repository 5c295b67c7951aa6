/*
 * Tests the loading and importing of common events by building event entries in memory, turning
 * them into file bytes and reading those bytes back through the real loader. Most tests go through
 * LoadBytes, which writes the bytes into a temporary folder, points the data path at it, calls
 * LoadCommonEvents and hands back its result with whatever went to stderr. The outcome is then
 * read from the global CommonEventList, so a test that cares about earlier records must set the
 * list up itself. Other shared state is DataFileCursor, CodePageSlot and DataFileMemoryBudget,
 * each set just before the call that depends on it. Damage is simulated by cutting the bytes
 * short, overwriting counts at known offsets or choosing odd marker bytes.
 */
#include "data/common_event.h"

#include <gtest/gtest.h>

#include "data/data_cursor.h"
#include "data/paths.h"
#include "data/text_encoding.h"
#include "support/data_path_scope.h"
#include "support/memory_budget_scope.h"
#include "support/records_writer.h"
#include "support/temp_folder.h"

namespace {

using namespace testsupport;

// Heads the report of an unexpected section marker. Such a report doesn't by itself make the load
// fail, which is why it is counted apart from the damage caption.
const char* const kMarkerCaption = "[読み込み失敗]";
const char* const kDamagedCaption = "[Error]";
const char* const kFileName = "BasicData/CommonEvent.dat";

// The search resumes one byte after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The captions counted here can't overlap themselves, so for them the result is
// the number of reports.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The outcome of one load: what LoadCommonEvents returned and all it wrote to stderr while it ran.
struct Load {
    bool loaded = false;
    std::string messages;
};

// Loads the bytes as the game's common-event file into a fresh list.
Load LoadBytes(const std::vector<uint8_t>& bytes, bool freshList = true) {
    // A new table holds one blank record, so nothing from an earlier load can pass for something
    // just read. Pass false to keep the current list, as the tests of reloading over existing
    // records do.
    if (freshList) CommonEventList = CommonEventTable();
    // One folder serves every call, and each call writes over the same file; a test can therefore
    // load hundreds of variants without leaving a folder for each.
    static TempFolder data;
    data.Write(kFileName, AsText(bytes));
    // GoogleTest allows one stderr capture at a time, so the capture started here must be
    // collected below before anything else starts another.
    testing::internal::CaptureStderr();
    Load result;
    DataPathScope scope(data.Path() + "/");
    result.loaded = LoadCommonEvents(kFileName);
    result.messages = testing::internal::GetCapturedStderr();
    return result;
}

// Wraps the events in a file with the default header, version and trailer. Tests that vary those
// fill a CommonEventFileContent themselves.
std::vector<uint8_t> FileOf(std::vector<CommonEventEntry> events) {
    CommonEventFileContent file;
    file.events = std::move(events);
    return CommonEventFileBytes(file);
}

// An event whose every section holds a value that shows whether the section was read.
CommonEventEntry MarkedEvent() {
    CommonEventEntry content = CommonEvent("Ev", {Command(0)});
    CommonEventRecord& r = content.record;
    // Most list lengths here differ from the reset lengths of a record: 12 texts against 11, 3
    // kind bytes against 10, 11 text lists against 10, 6 numbers against 5. A list left at its
    // reset length thus shows that section 2 was not read.
    r.textList = std::vector<std::string>(12, "t");
    r.kindBytes = {1, 2, 3};
    r.textLists = std::vector<std::vector<std::string>>(11, {"a", "b"});
    r.numberLists = std::vector<std::vector<int32_t>>(10, {7});
    r.numbers = std::vector<int32_t>(6, 9);
    r.extraNumber = 77;
    r.selfVariableTexts[3] = "self";
    r.extraText = "x1";
    r.extraText2 = "x2";
    // The reset value is -1, so 4 can come only from section 5; SectionsRead relies on this.
    r.returnSelfVariable = 4;
    return content;
}

// The last section that was read into the record.
int SectionsRead(const CommonEventRecord& r) {
    // Tested from the last section backwards, because a record with section 5 read holds the marks
    // of the earlier ones as well. The values must match those set in MarkedEvent; a record with
    // none of them counts as 1.
    if (r.returnSelfVariable == 4) return 5;
    if (r.extraText == "x1") return 4;
    if (r.extraNumber == 77) return 3;
    if (!r.textList.empty() && r.textList[0] == "t") return 2;
    return 1;
}

// Three events cover the shapes a file can mix: one with every section filled, one of a single
// section without commands, and an ordinary one behind them that is read correctly only if the
// first two ended at the right byte.
TEST(CommonEvents, LoadsEveryFieldAndNumbersEventsByIndex) {
    CommonEventEntry first = MarkedEvent();
    // The stored numbers 40, 41 and 42 match no index, so the check for 0, 1 and 2 below proves
    // that the position in the file decides the number.
    first.record.number = 40;
    first.record.trigger = 0x12;
    first.record.conditionVariable = 1600003;
    first.record.conditionValue = -4;
    first.record.settingByteA = 5;
    first.record.settingByteB = 6;
    // One command with a text, one with a route and the terminator: each needs a different part of
    // the command reader, and a slip in one would shift all that follows.
    first.record.commands = {Command(101, {}, {"hi"}), WithRoute(Command(201, {-2}), Route({Step(1)})), Command(0)};
    first.record.byteList = {3, 4};
    first.record.byteListText = "bytes";
    CommonEventEntry second = CommonEvent("Two", {});
    second.record.number = 41;
    second.sections = 1;
    CommonEventEntry third = CommonEvent("Three", {Command(0)});
    third.record.number = 42;
    Load load = LoadBytes(FileOf({first, second, third}));
    ASSERT_TRUE(load.loaded) << load.messages;
    EXPECT_EQ(load.messages, "");
    ASSERT_EQ(CommonEventList.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(CommonEventList[i].number, static_cast<int32_t>(i));

    const CommonEventRecord& r = CommonEventList[0];
    EXPECT_EQ(r.name, "Ev");
    // The entry sets just the narrow texts; the wide ones are checked to show that loading fills
    // both forms.
    EXPECT_EQ(r.wideName, u"Ev");
    EXPECT_EQ(r.trigger, 0x12);
    EXPECT_EQ(r.conditionVariable, 1600003);
    EXPECT_EQ(r.conditionValue, -4);
    EXPECT_EQ(r.settingByteA, 5);
    EXPECT_EQ(r.settingByteB, 6);
    ASSERT_EQ(r.commands.size(), 3u);
    EXPECT_EQ(r.commands[0].strings[0], "hi");
    EXPECT_EQ(r.commands[1].routes.size(), 1u);
    EXPECT_EQ(r.commands[2].Code(), kTerminatorCommandCode);
    EXPECT_EQ(r.byteList, (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(r.byteListText, "bytes");
    EXPECT_EQ(r.textList.size(), 12u);
    EXPECT_EQ(r.wideTextList[11], u"t");
    EXPECT_EQ(r.kindBytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(r.textLists.size(), 11u);
    EXPECT_EQ(r.textLists[10], (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.numberLists[9], std::vector<int32_t>{7});
    EXPECT_EQ(r.numbers, std::vector<int32_t>(6, 9));
    EXPECT_EQ(r.extraNumber, 77);
    EXPECT_EQ(r.selfVariableTexts[3], "self");
    EXPECT_EQ(r.wideSelfVariableTexts[3], u"self");
    EXPECT_EQ(r.extraText, "x1");
    EXPECT_EQ(r.extraText2, "x2");
    EXPECT_EQ(r.returnSelfVariable, 4);
    // No stored commands: a lone terminator.
    ASSERT_EQ(CommonEventList[1].commands.size(), 1u);
    EXPECT_EQ(CommonEventList[1].commands[0].Code(), kTerminatorCommandCode);
    EXPECT_EQ(CommonEventList[2].name, "Three");
}

// Each section is followed by a marker byte that says whether another one comes. The table walks
// through the markers after sections 1 to 5 with expected, unknown and zero values.
TEST(CommonEvents, SectionMarkersEndTheEventIntroduceTheNextSectionOrAreReported) {
    // `sections` is how many sections are written; `reported` counts marker reports and
    // `sectionsRead` is what SectionsRead should give. For a case that must not load,
    // `sectionsRead` is not looked at.
    struct Case {
        const char* what;
        int sections;
        // Entry 0 is the marker after section 1, entry 1 the one after section 2, and so on.
        // Markers not listed are left to the writer, which is how an empty list can still give a
        // well-formed event of three or more sections.
        std::vector<uint8_t> markers;
        bool finalMarker;
        bool loads;
        size_t reported;
        int sectionsRead;
    };
    // The rules differ by position. An unknown marker 1 is reported and section 2 is still read,
    // while an unknown marker 2, 3 or 4 is reported and ends the event. Zero is damage after
    // sections 1 to 4 but merely reported after section 5, where no further section could follow.
    const Case cases[] = {
        {"0x8E ends after section 1", 1, {}, true, true, 0, 1},
        {"0x8F introduces section 2", 2, {0x8F}, true, true, 0, 2},
        {"0x90 introduces section 2", 2, {0x90}, true, true, 0, 2},
        {"an unknown marker 1 is reported and section 2 read", 2, {0x77}, true, true, 1, 2},
        {"marker 1 of 0 is damage", 1, {0}, true, false, 0, 0},
        {"0x90 after section 2 introduces section 3", 3, {}, true, true, 0, 3},
        {"an unknown marker 2 is reported and ends the event", 2, {0x8F, 0x91}, true, true, 1, 2},
        {"marker 2 of 0 is damage", 2, {0x8F, 0}, true, false, 0, 0},
        {"0x91 after section 3 introduces section 4", 4, {}, true, true, 0, 4},
        {"an unknown marker 3 is reported", 3, {0x8F, 0x90, 0x55}, true, true, 1, 3},
        {"marker 3 of 0 is damage", 3, {0x8F, 0x90, 0}, true, false, 0, 0},
        {"0x92 after section 4 introduces section 5", 5, {}, true, true, 0, 5},
        {"an unknown marker 4 is reported", 4, {0x8F, 0x90, 0x91, 0x33}, true, true, 1, 4},
        {"marker 4 of 0 is damage", 4, {0x8F, 0x90, 0x91, 0}, true, false, 0, 0},
        {"a last marker of 0 is only reported", 5, {0x8F, 0x90, 0x91, 0x92, 0}, true, true, 1, 5},
        {"an unknown last marker is only reported", 5, {0x8F, 0x90, 0x91, 0x92, 0x44}, true, true, 1, 5},
        // A missing marker takes the trailer in its place and the file runs out.
        {"a missing marker 1", 1, {}, false, false, 0, 0},
        {"a missing last marker", 5, {}, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        CommonEventEntry event = MarkedEvent();
        event.sections = c.sections;
        event.markers = c.markers;
        event.writeFinalMarker = c.finalMarker;
        // The list starts fresh for each case; otherwise fields kept from the case before would
        // make SectionsRead answer too high.
        Load load = LoadBytes(FileOf({event}));
        EXPECT_EQ(load.loaded, c.loads) << c.what;
        EXPECT_EQ(Count(load.messages, kMarkerCaption), c.reported) << c.what;
        // A failed load must report damage exactly once, and a load that succeeds must not mention
        // it, even when it reported a marker.
        EXPECT_EQ(Count(load.messages, kDamagedCaption), c.loads ? 0u : 1u) << c.what;
        if (!c.loads) continue;
        const CommonEventRecord& r = CommonEventList[0];
        EXPECT_EQ(SectionsRead(r), c.sectionsRead) << c.what;
        if (c.sectionsRead == 1) {
            // Every read starts the section-2 lists from their reset sizes.
            EXPECT_EQ(r.textList.size(), 11u);
            EXPECT_EQ(r.kindBytes.size(), 10u);
            EXPECT_EQ(r.textLists.size(), 10u);
            EXPECT_EQ(r.numberLists.size(), 10u);
            EXPECT_EQ(r.numbers.size(), 5u);
            EXPECT_EQ(r.returnSelfVariable, -1);
        }
    }
    // A start byte of 0 is damage too.
    CommonEventEntry event = MarkedEvent();
    event.startByte = 0;
    EXPECT_FALSE(LoadBytes(FileOf({event})).loaded);

    // Records that stay are read in place: fields of sections the file lacks keep their values.
    ASSERT_TRUE(LoadBytes(FileOf({MarkedEvent()})).loaded);
    // The list is kept for this second load. The new name comes from section 1, while extraText
    // belongs to a section this event doesn't have, so "x1" from the load before must survive.
    CommonEventEntry shorter = CommonEvent("Short", {Command(0)});
    shorter.sections = 1;
    ASSERT_TRUE(LoadBytes(FileOf({shorter}), false).loaded);
    EXPECT_EQ(CommonEventList[0].name, "Short");
    EXPECT_EQ(CommonEventList[0].extraText, "x1");
}

// The same two events must come back whichever way the header is stored. The second name is right
// only if the first event was read to its exact end.
TEST(CommonEvents, EveryHeaderFormLoads) {
    for (HeaderForm form : {HeaderForm::Plain, HeaderForm::Protected, HeaderForm::Scrambled}) {
        CommonEventFileContent file;
        file.header.form = form;
        file.header.seeds = {0x12, 0x34, 0x56};
        file.events = {MarkedEvent(), CommonEvent("Second", {Command(0)})};
        Load load = LoadBytes(CommonEventFileBytes(file));
        ASSERT_TRUE(load.loaded) << static_cast<int>(form) << load.messages;
        EXPECT_EQ(CommonEventList[1].name, "Second");
        EXPECT_EQ(SectionsRead(CommonEventList[0]), 5);
    }
}

// Both bytes have their own set of accepted values: 0xC9 is accepted as the version but refused as
// the trailer, while 0x8F and 0x90 do for either.
TEST(CommonEvents, VersionAndTrailerBytes) {
    struct Case {
        uint8_t version;
        uint8_t trailer;
        bool loads;
    };
    const Case cases[] = {{0x8F, 0x90, true}, {0x90, 0x8F, true}, {0xC9, 0x90, true},
                          {0x91, 0x90, false}, {0x8E, 0x90, false}, {0x90, 0xC9, false}};
    for (const Case& c : cases) {
        CommonEventFileContent file;
        file.version = c.version;
        file.trailer = c.trailer;
        file.events = {MarkedEvent()};
        Load load = LoadBytes(CommonEventFileBytes(file));
        // The casts to int make a failure print numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(load.loaded, c.loads) << int(c.version) << " " << int(c.trailer);
        EXPECT_EQ(load.messages, "") << int(c.version) << " " << int(c.trailer);  // silent either way
    }
    // No events: an empty list, which its owners make non-empty.
    ASSERT_TRUE(LoadBytes(FileOf({})).loaded);
    EXPECT_TRUE(CommonEventList.empty());
    EnsureCommonEventListNotEmpty();
    ASSERT_EQ(CommonEventList.size(), 1u);
    EXPECT_EQ(CommonEventList[0].number, 0);
    EXPECT_EQ(CommonEventTable().size(), 1u);
}

TEST(CommonEvents, MissingAndDamagedFilesAreReported) {
    // LoadBytes would write the file, so the missing-file case captures stderr and sets the data
    // path by hand.
    TempFolder empty;
    testing::internal::CaptureStderr();
    DataPathScope scope(empty.Path() + "/");
    EXPECT_FALSE(LoadCommonEvents(kFileName));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[読み込みエラー]\nコモンイベントデータの読み込みに失敗しました\n");

    // Cut short: byte by byte through the header and the start of the first event, then at a
    // stride (writing files is slow; one event is cut at every byte below).
    std::vector<uint8_t> whole = FileOf({MarkedEvent(), MarkedEvent()});
    std::vector<size_t> lengths;
    // Lengths run 0, 1, 2 up to 70, then 93, 116 and so on in steps of 23. The stride can step
    // past the length that lacks just the last byte, so that one is added separately.
    for (size_t length = 0; length < whole.size(); length += length < 70 ? 1 : 23) lengths.push_back(length);
    lengths.push_back(whole.size() - 1);
    // The end of the reported path, its closing quote and the message, so the check doesn't depend
    // on where the temporary folder lies.
    const std::string damagedLine = std::string("/").append(kFileName).append("\"が破損しています。");
    for (size_t length : lengths) {
        Load load = LoadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        ASSERT_FALSE(load.loaded) << length;
        // Length 0 is included: an empty file counts as damaged, not as missing.
        ASSERT_EQ(Count(load.messages, kDamagedCaption), 1u) << length;
        ASSERT_NE(load.messages.find(damagedLine), std::string::npos);
    }

    // Counts the file cannot hold. The offsets are those of the first event: count at 11, its
    // command count at 38 and byte-list count at 50, then section 2's counts.
    struct Patch {
        const char* what;
        size_t offset;
        int32_t stored;
        int32_t value;
    };
    // The offsets follow from MarkedEvent. The name length at 31 is 3 ("Ev" and its zero byte), so
    // the command count lies at 31 + 4 + 3 = 38. The twelve one-letter texts after the count at 61
    // take 6 bytes each, giving 61 + 4 + 72 = 137 for the kind bytes, then 137 + 4 + 3 = 144 for
    // the text lists and 148 for the first of them. Changing MarkedEvent's name or these lists
    // moves the offsets.
    const Patch patches[] = {
        {"huge event count", 11, 2, 0x7FFFFFFF},
        {"negative event count", 11, 2, -1},
        {"more events than can be numbered", 11, 2, kMaxCommonEventCount + 1},
        {"huge command count", 38, 1, 0x7FFFFFFF},
        {"negative command count", 38, 1, -2},
        {"huge byte-list count", 50, 1, 0x7FFFFFFF},
        {"huge text-list count", 61, 12, 0x7FFFFFFF},
        {"negative kind-byte count", 137, 3, -1},
        {"huge count of text lists", 144, 11, 0x7FFFFFFF},
        {"huge first text list", 148, 2, 0x7FFFFFFF},
        {"name longer than the file", 31, 3, 0x7FFFFFFF},
    };
    for (const Patch& p : patches) {
        // Each patch goes into its own copy, so one broken count can't hide the effect of the
        // next.
        ByteWriter out;
        out.Bytes(whole);
        // The offset holds what the writer put there.
        ASSERT_EQ(static_cast<int32_t>(whole.at(p.offset)), p.stored) << p.what;
        out.PatchInt32(p.offset, p.value);
        Load load = LoadBytes(out.Data());
        EXPECT_FALSE(load.loaded) << p.what;
        EXPECT_EQ(Count(load.messages, kDamagedCaption), 1u) << p.what;
    }
}

// Records cost many times their stored bytes (an event of 30 bytes is a record of some 7 KB with
// its self-variable texts); each is charged to the file's budget before it is made. The charge
// covers what the records take, a budget of the file and its records loads the file, and one a
// byte short refuses it (or an import of the same events), the list left alone: as a file that
// cannot be read for want of memory, never as a damaged one.
TEST(CommonEvents, FilesWhoseRecordsPassTheMemoryBudgetAreRefusedForTheirMemory) {
    // The sizes of the string objects alone. Texts with contents on the heap cost more, so sums
    // built from these are lower bounds.
    constexpr int64_t kText = sizeof(std::string), kWide = sizeof(std::u16string);
    struct Case {
        const char* what;
        std::vector<CommonEventEntry> events;
        // What the records take at the least.
        int64_t held;
    };
    std::vector<Case> cases(4);
    cases[0].what = "events";
    for (int i = 0; i < 300; ++i) {
        cases[0].events.push_back(CommonEvent("", {Command(0)}));
        cases[0].events.back().sections = 1;
    }
    // Every record carries 100 self-variable texts in narrow and wide form, which exist even when
    // empty and far outweigh the few bytes stored for such an event.
    cases[0].held = 300 * (static_cast<int64_t>(sizeof(CommonEventRecord)) + 100 * (kText + kWide));
    cases[1].what = "commands";
    cases[1].events = {CommonEvent("", std::vector<EventCommand>(2000, Command(150)))};
    cases[1].held = 2000 * static_cast<int64_t>(sizeof(EventCommand));
    cases[2].what = "lists of texts";
    cases[2].events = {CommonEvent("", {Command(0)})};
    cases[2].events[0].record.textLists = std::vector<std::vector<std::string>>(1000, {""});
    cases[2].held = 1000 * (static_cast<int64_t>(sizeof(std::vector<std::string>)) + kText);
    cases[3].what = "self-variable texts";
    cases[3].events = {CommonEvent("", {Command(0)})};
    cases[3].events[0].record.selfVariableTexts.assign(kCommonSelfVariableCount, std::string(200, 's'));
    // Each text of 200 letters takes 201 bytes with its terminator, and its wide form 2 x 201 =
    // 402; a hundred of them make 60,300 bytes.
    cases[3].held = 100 * (201 + 2 * 201);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = FileOf(c.events);
        bool loaded = false;
        // The charge is measured with the normal budget in force. It leaves out the bytes of the
        // file itself, so these are added wherever a budget is set below.
        const int64_t charged = BytesChargedBy([&] { loaded = LoadBytes(bytes).loaded; });
        ASSERT_TRUE(loaded);
        EXPECT_GE(charged, c.held);

        MemoryBudgetScope exact(static_cast<int64_t>(bytes.size()) + charged);
        EXPECT_TRUE(LoadBytes(bytes).loaded);
        // Takes one byte off the budget that the scope has just set, so the load that fitted
        // exactly must now be refused.
        DataFileMemoryBudget -= 1;
        Load refused = LoadBytes(bytes);
        EXPECT_FALSE(refused.loaded);
        // Running out of memory must not look like damage: the report has the general load-error
        // caption and the out-of-memory line in place of "[Error]".
        EXPECT_EQ(Count(refused.messages, kDamagedCaption), 0u) << refused.messages;
        EXPECT_EQ(Count(refused.messages, "[読み込みエラー]\n"), 1u) << refused.messages;
        EXPECT_EQ(Count(refused.messages, "CommonEvent.dat\r\nメモリが確保できませんでした"), 1u) << refused.messages;
    }

    // An import file of the same events is held to the same budget.
    TempFolder folder;
    const std::vector<uint8_t> import = CommonEventImportBytes(cases[0].events);
    const std::string path = folder.Write("events.common", AsText(import));
    CommonEventList = CommonEventTable();
    const int64_t charged = BytesChargedBy([&] { EXPECT_EQ(ImportCommonEvents(path, 0), 300); });
    EXPECT_GE(charged, cases[0].held);
    // `held` is a lower bound of the charge, as checked just above, so a budget one byte below it
    // plus the file can't be enough.
    MemoryBudgetScope tooSmall(static_cast<int64_t>(import.size()) + cases[0].held - 1);
    // Back to one record, so a size of 1 after the refused import shows that none of the 300
    // events got in.
    CommonEventList = CommonEventTable();
    EXPECT_EQ(ImportCommonEvents(path, 0), -1);
    EXPECT_EQ(CommonEventList.size(), 1u);
}

// A file refused part-way, damaged or past the budget (a reload in test play), leaves the list the
// game had whole: the events are read into a list of their own, which replaces the live one only
// once every event was read.
TEST(CommonEvents, AFileRefusedPartWayLeavesTheListWhole) {
    std::vector<CommonEventEntry> old;
    for (int i = 0; i < 3; ++i) old.push_back(CommonEvent("Old " + std::to_string(i), {Command(101, {}, {"old"}), Command(0)}));
    std::vector<CommonEventEntry> events;
    for (int i = 0; i < 5; ++i)
        events.push_back(CommonEvent("New " + std::to_string(i), std::vector<EventCommand>(200, Command(121, {1, 2, 3, 4}))));
    const std::vector<uint8_t> bytes = FileOf(events);
    bool loaded = false;
    // This load gives the exact charge for the second case below; the old events are put back into
    // the list before each refusal.
    const int64_t charged = BytesChargedBy([&] { loaded = LoadBytes(bytes).loaded; });
    ASSERT_TRUE(loaded);
    ASSERT_EQ(CommonEventList.size(), 5u);

    // The last event is cut inside its commands: four of the five are read before the damage.
    std::vector<uint8_t> damaged = bytes;
    damaged.resize(bytes.size() - 400);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int64_t budget;
    };
    // The damaged file gets the normal budget and the whole file one that is a byte short, so each
    // case has a single reason to fail.
    const Case cases[] = {{"damaged", damaged, kDataFileMemoryBudget},
                          {"past the budget", bytes, static_cast<int64_t>(bytes.size()) + charged - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old list is loaded before the small budget takes effect; the other way round, this
        // load would be held to it too.
        ASSERT_TRUE(LoadBytes(FileOf(old)).loaded);
        MemoryBudgetScope budget(c.budget);
        // The list must be kept here: a fresh one would wipe the old events before the refusal
        // could be seen to spare them.
        EXPECT_FALSE(LoadBytes(c.file, false).loaded);
        ASSERT_EQ(CommonEventList.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // Names, numbers and command texts are compared as well as the size, since records
            // overwritten in place would leave three entries with the wrong contents.
            EXPECT_EQ(CommonEventList[i].name, "Old " + std::to_string(i));
            EXPECT_EQ(CommonEventList[i].number, static_cast<int32_t>(i));
            ASSERT_EQ(CommonEventList[i].commands.size(), 2u);
            EXPECT_EQ(CommonEventList[i].commands[0].strings.at(0), "old");
        }
    }
}

// The common events of a large game stay far within the budget: 20,000 commands of the usual kinds
// (messages, variable operations, branches, calls, with their texts) cost less than a tenth of it,
// so the some hundred thousand commands of the largest games fit with room to spare.
TEST(CommonEvents, AGamesCommonEventsLoadWellWithinTheBudget) {
    std::vector<CommonEventEntry> events;
    for (int e = 0; e < 200; ++e) {
        std::vector<EventCommand> commands;
        // Each round adds four commands, so an event has 25 x 4 + 1 = 101 with its terminator, and
        // 200 events have 20,200.
        for (int k = 0; k < 25; ++k) {
            commands.push_back(Command(101, {}, {"\\f[12]A line of a message that the player reads " + std::to_string(k)}));
            commands.push_back(Command(121, {1000000 + k, 0, 2000, 0x1000}, {}, 1));
            commands.push_back(Command(111, {1, 1000000 + k, 5, 0x21}, {}, 1));
            commands.push_back(Command(210, {500 + e, 0, 0, 0, 0}, {"Event name"}, 2));
        }
        commands.push_back(Command(0));
        events.push_back(CommonEvent("Common event " + std::to_string(e), std::move(commands)));
        events.back().record.selfVariableTexts[0] = "counter";
    }
    const std::vector<uint8_t> bytes = FileOf(events);
    bool loaded = false;
    const int64_t charged = BytesChargedBy([&] { loaded = LoadBytes(bytes).loaded; });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(CommonEventList.size(), 200u);
    EXPECT_EQ(CommonEventList[199].commands.size(), 101u);
    // The file's bytes count against the budget along with its records, so both are in the sum
    // that must stay below a tenth.
    EXPECT_LT(10 * (static_cast<int64_t>(bytes.size()) + charged), kDataFileMemoryBudget);
}

// Reads a single event straight from the cursor. With no file to write, every length can be tried,
// from nothing at all to all but the last byte.
TEST(CommonEvents, EventsCutShortAnywhereAreRefused) {
    ByteWriter out;
    WriteCommonEvent(out, MarkedEvent());
    const std::vector<uint8_t>& whole = out.Data();
    DataFileCursor.Load(whole);
    CommonEventRecord complete;
    // The whole event must read successfully first; otherwise the refusals below would prove
    // nothing about the cuts.
    ASSERT_TRUE(ReadCommonEvent(complete));
    for (size_t length = 0; length < whole.size(); ++length) {
        DataFileCursor.Load(std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        CommonEventRecord record;
        EXPECT_FALSE(ReadCommonEvent(record)) << length;
    }
}

TEST(CommonEvents, TextsAreConvertedAndLimited) {
    CommonEventEntry event = MarkedEvent();
    event.record.name = std::string(600, 'n');
    event.record.selfVariableTexts[0] = std::string(300, 's');
    event.record.extraText = std::string(3000, 'e');
    // These two bytes are the hiragana "あ" in code page 932, whose UTF-8 form is the three bytes
    // expected at the end of the test.
    event.record.textList[0] = "\x82\xA0";
    CommonEventFileContent file;
    // Marks the texts as code-page text, so loading has to convert them; CodePageSlot chooses the
    // code page and must be set before the load.
    file.header.utf8 = false;
    CodePageSlot = 1;
    file.events = {event};
    ASSERT_TRUE(LoadBytes(CommonEventFileBytes(file)).loaded);
    const CommonEventRecord& r = CommonEventList[0];
    // Each kind of text has its own limit, and the inputs of 600, 300 and 3000 letters each exceed
    // theirs. The limit counts the letters kept, and a longer text is cut rather than refused.
    EXPECT_EQ(r.name, std::string(kMaxCommonTextBytes, 'n'));
    EXPECT_EQ(r.selfVariableTexts[0], std::string(kMaxSelfVariableTextBytes, 's'));
    EXPECT_EQ(r.extraText, std::string(kMaxCommonExtraTextBytes, 'e'));
    EXPECT_EQ(r.textList[0], "\xE3\x81\x82");
}

TEST(CommonEvents, RunConditionRebasesThisEventsSelfVariables) {
    std::vector<int32_t> reads;
    int32_t value = 0;
    // Stands in for the game's variables: it notes which number was asked for and answers with the
    // current case's value.
    NumberVariableReader read = [&](int32_t v) {
        reads.push_back(v);
        return value;
    };
    struct Case {
        const char* what;
        uint8_t trigger;
        int32_t variable;
        int32_t conditionValue;
        int32_t variableValue;
        bool met;
        int32_t readNumber;
    };
    // The high four bits of the trigger choose the comparison: 0 greater, 1 at least, 2 equal, 3
    // at most, 4 less, 5 not equal, 6 all bits of the condition value set; 7 is unknown and not
    // met. For the bit test, 7 & 6 is 6 and passes, while 2 & 6 is 2 and fails. In event 7,
    // variable 1600005 is read as 15000000 + 7 x 100 + 5 = 15000705.
    const Case cases[] = {
        {"own self variable 5 of event 7", 0x22, 1600005, 3, 3, true, 15000705},
        {"another band is read as it is", 0x22, 2000001, 3, 3, true, 2000001},
        {"bits 1 and 2 set", 0x61, 5, 6, 7, true, 5},
        {"bit 2 missing", 0x61, 5, 6, 2, false, 5},
        {"greater", 0x02, 5, 6, 7, true, 5},
        {"at least", 0x12, 5, 6, 6, true, 5},
        {"at most", 0x32, 5, 6, 7, false, 5},
        {"less", 0x42, 5, 6, 5, true, 5},
        {"not equal", 0x52, 5, 6, 6, false, 5},
        {"the value is a literal even when it looks like a variable", 0x22, 5, 1000000, 1000000, true, 5},
        {"unknown comparison", 0x72, 5, 6, 6, false, 5},
    };
    for (const Case& c : cases) {
        CommonEventRecord record;
        record.number = 7;
        record.trigger = c.trigger;
        record.conditionVariable = c.variable;
        record.conditionValue = c.conditionValue;
        value = c.variableValue;
        reads.clear();
        EXPECT_EQ(record.IsConditionMet(read), c.met) << c.what;
        // Exactly one read is expected per case, even for an unknown comparison. The condition
        // value never reaches the reader, so 1000000 is compared as a plain number.
        EXPECT_EQ(reads, std::vector<int32_t>{c.readNumber}) << c.what;
    }
}

TEST(CommonEvents, ImportAppendsEventsOrLeavesTheListAlone) {
    TempFolder folder;
    // Five records with record 1 marked by a name and an extra text, so both an overwritten and a
    // preserved field can be told from a blank record.
    auto startList = [] {
        CommonEventList = CommonEventTable();
        ResizeCommonEventList(5);
        CommonEventList[1].extraText = "old";
        CommonEventList[1].name = "one";
    };
    std::vector<CommonEventEntry> events = {CommonEvent("A", {Command(0)}), CommonEvent("B", {Command(0)}),
                                           CommonEvent("C", {Command(0)})};
    std::string path = folder.Write("events.common", AsText(CommonEventImportBytes(events)));

    startList();
    // Importing three events at index 10 into a list of five grows it to 10 + 3 = 13. The gap,
    // records 5 to 9, is filled with blank numbered records that each hold a lone terminator.
    EXPECT_EQ(ImportCommonEvents(path, 10), 3);
    ASSERT_EQ(CommonEventList.size(), 13u);
    for (size_t i = 5; i < 10; ++i) {
        EXPECT_EQ(CommonEventList[i].number, static_cast<int32_t>(i));
        EXPECT_EQ(CommonEventList[i].name, "");
        EXPECT_EQ(CommonEventList[i].commands.size(), 1u);
    }
    EXPECT_EQ(CommonEventList[10].name, "A");
    EXPECT_EQ(CommonEventList[12].name, "C");
    EXPECT_EQ(CommonEventList[12].number, 12);
    EXPECT_EQ(CommonEventList[12].commands[0].Code(), kTerminatorCommandCode);

    // Into records that exist: read in place, the list not shortened.
    CommonEventEntry shortEvent = CommonEvent("new", {Command(0)});
    // The event ends after section 1, so the import replaces the name of record 1 but has nothing
    // to put in its extraText.
    shortEvent.sections = 1;
    std::string shortPath = folder.Write("short.common", AsText(CommonEventImportBytes({shortEvent}, false)));
    startList();
    CodePageSlot = 1;
    EXPECT_EQ(ImportCommonEvents(shortPath, 1), 1);
    EXPECT_EQ(CommonEventList.size(), 5u);
    EXPECT_EQ(CommonEventList[1].name, "new");
    EXPECT_EQ(CommonEventList[1].extraText, "old");

    // Code-page text by its magic.
    std::vector<CommonEventEntry> codePage = {CommonEvent("\x82\xA0", {Command(0)})};
    std::string codePagePath = folder.Write("cp.common", AsText(CommonEventImportBytes(codePage, false)));
    startList();
    // Index 5 is just past the last record, so the event is appended without a gap. CodePageSlot
    // is still 1 from the import above, which the conversion needs.
    EXPECT_EQ(ImportCommonEvents(codePagePath, 5), 1);
    EXPECT_EQ(CommonEventList[5].name, "\xE3\x81\x82");

    // Failures: the list stays as it was.
    std::vector<uint8_t> whole = CommonEventImportBytes(events);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
    ByteWriter wrongMagic;
    // The magic takes the first four bytes of an import file and the event count the next four,
    // hence the offsets 0 and 4 in these patches.
    wrongMagic.Bytes(whole).PatchInt32(0, 0x030C386E);
    bad.push_back({"wrong magic", wrongMagic.Data()});
    ByteWriter hugeCount;
    hugeCount.Bytes(whole).PatchInt32(4, 0x7FFFFFFF);
    bad.push_back({"huge count", hugeCount.Data()});
    ByteWriter negativeCount;
    negativeCount.Bytes(whole).PatchInt32(4, -3);
    bad.push_back({"negative count", negativeCount.Data()});
    for (size_t length = 0; length < whole.size(); length += length < 40 ? 1 : 19)
        bad.push_back({"cut at " + std::to_string(length), std::vector<uint8_t>(whole.begin(), whole.begin() + length)});
    bad.push_back({"last byte missing", std::vector<uint8_t>(whole.begin(), whole.end() - 1)});
    for (const auto& [what, bytes] : bad) {
        // Rebuilt for each bad file, so a change made by one can't be blamed on another.
        startList();
        std::string badPath = folder.Write("bad.common", AsText(bytes));
        EXPECT_EQ(ImportCommonEvents(badPath, 3), -1) << what;
        // Three events at index 3 would need six records, so a size of 5 shows that the list had
        // not been grown before the failure was found.
        ASSERT_EQ(CommonEventList.size(), 5u) << what;
        EXPECT_EQ(CommonEventList[3].name, "") << what;
        EXPECT_EQ(CommonEventList[4].number, 4) << what;
    }
    startList();
    EXPECT_EQ(ImportCommonEvents(folder / "missing.common", 3), -1);
    EXPECT_EQ(ImportCommonEvents(path, -1), -1);
    // Three events from here would end at kMaxCommonEventCount + 1, one more than allowed, so a
    // file that is itself in order is refused for where it would go.
    EXPECT_EQ(ImportCommonEvents(path, kMaxCommonEventCount - 2), -1);
    EXPECT_EQ(CommonEventList.size(), 5u);
}

}  // namespace
