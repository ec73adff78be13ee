// The rigctld protocol against a table of requests and the replies hamlib's own daemon gives
// for them (plain and extended), and the checks on what a client sends.

#include <gtest/gtest.h>

#include "remote/RigctlProtocol.h"

namespace kv {
namespace {

// Feeds single request lines to rigctl::interpret together with a hand-built RigState and checks
// the Step that comes back. A read, a refusal or a set that would change nothing carries its reply
// at once; a real set carries a request and an empty reply; a strength read may ask to wait. For a
// set, interpret also fills the PendingSet from which finishSet later builds the reply, so both
// calls need the same object, in that order. No socket takes part. The tables spell out this
// sample state, so a value changed here must change there: volume 0.5 is read back as 0.500000.
RigState sampleState() {
    RigState s;
    s.frequencyHz = 7050000;
    s.mode = 3;  // LSB
    s.passbandHz = 2400;
    s.strengthDb = -21;
    s.volume = 0.5;
    s.attenuatorDb = 10;
    s.ifGainDb = 20;
    return s;
}

// A request is one line without its newline; a reply is the whole output with its newlines,
// compared exactly.
struct Exchange {
    const char* request;
    const char* reply;
};

// Every request of `table` gets its reply at once, and asks nothing of the receiver.
template <size_t N>
void expectReplies(const Exchange (&table)[N], const RigState& state) {
    for (const Exchange& e : table) {
        // A fresh PendingSet per row keeps one request from leaning on what an earlier one left
        // behind.
        rigctl::PendingSet pending;
        const rigctl::Step step = rigctl::interpret(e.request, state, pending);
        EXPECT_EQ(step.reply, e.reply) << "request \"" << e.request << "\"";
        // Holds for set commands too: "V VFOA" and "T 0" ask for what is already so, and are
        // acknowledged without involving the receiver.
        EXPECT_FALSE(step.request) << e.request;
    }
}

TEST(RigctlProtocol, GetsAnswerPlainlyAndInTheExtendedForms) {
    // A plain read gives bare values with no report, except get_lock_mode. The prefix picks the
    // separator: '+' a newline, ';' or '|' itself. The command is echoed by its long name even
    // when the short one was sent, and the final RPRT line ends in a newline whatever the
    // separator: ";f" gives "get_freq:;Frequency: 7050000;RPRT 0\n". An empty line gets no reply
    // at all.
    const Exchange table[] = {
        {"f", "7050000\n"},
        {"\\get_freq", "7050000\n"},
        {"+f", "get_freq:\nFrequency: 7050000\nRPRT 0\n"},
        {";f", "get_freq:;Frequency: 7050000;RPRT 0\n"},
        {"|\\get_freq", "get_freq:|Frequency: 7050000|RPRT 0\n"},
        {"m", "LSB\n2400\n"},
        {"+m", "get_mode:\nMode: LSB\nPassband: 2400\nRPRT 0\n"},
        {";m", "get_mode:;Mode: LSB;Passband: 2400;RPRT 0\n"},
        {"l STRENGTH", "-21\n"},
        {"+l STRENGTH", "get_level: STRENGTH\n-21\nRPRT 0\n"},
        {"l AF", "0.500000\n"},
        {"l ATT", "10\n"},
        {"l IF", "20\n"},
        {"l RFPOWER", "RPRT -11\n"},
        {"v", "VFOA\n"},
        {"+v", "get_vfo:\nVFO: VFOA\nRPRT 0\n"},
        {"t", "0\n"},
        {"s", "0\nVFOA\n"},
        {"+s", "get_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n"},
        {"\\chk_vfo", "0\n"},
        {"\\get_powerstat", "1\n"},
        {"+\\get_powerstat", "get_powerstat:\nPower Status: 1\nRPRT 0\n"},
        {"\\get_lock_mode", "0\nRPRT 0\n"},
        {"V VFOA", "RPRT 0\n"},
        {"V Main", "RPRT 0\n"},
        {"V VFOB", "RPRT -16\n"},
        {"T 0", "RPRT 0\n"},
        {"T 1", "RPRT -11\n"},
        {";T 1", "set_ptt: 1;RPRT -11\n"},
        {"X", "RPRT -4\n"},
        {"\\no_such_command", "RPRT -4\n"},
        {"q", "RPRT 0\n"},
        {"", ""},
    };
    expectReplies(table, sampleState());
}

// Where hamlib 4.5.4's `rigctld -m 1` answered and we did not: extended block replies
// under their command's name, split, RIT and the VFO summary, as the daemon gives them for a
// receiver with one VFO, no split and no RIT.
TEST(RigctlProtocol, AnswersAsHamlibsDaemonForOneVfoNoSplitAndNoRit) {
    // The mode list keeps its trailing space and its own newline even under ';', so there the
    // separator shows only after the echoed command. The error tells the reasons apart: "S x VFOA"
    // is no number (-1), "S 1 VFOA" is well formed but not available (-11), and "S 0 VFOX" names
    // an unknown VFO (-16). get_vfo_info without an argument answers as for VFOA.
    const Exchange table[] = {
        {"+\\set_mode ?", "set_mode: ?\nFM AM USB LSB CW AMS SAH SAL SAM ECSSUSB ECSSLSB \nRPRT 0\n"},
        {";\\set_mode ?", "set_mode: ?;FM AM USB LSB CW AMS SAH SAL SAM ECSSUSB ECSSLSB \nRPRT 0\n"},
        {"\\set_mode ?", "FM AM USB LSB CW AMS SAH SAL SAM ECSSUSB ECSSLSB \nRPRT 0\n"},
        {"S 0 VFOA", "RPRT 0\n"},
        {"+S 0 VFOA", "set_split_vfo: 0 VFOA\nRPRT 0\n"},
        {";S 0 VFOA", "set_split_vfo: 0 VFOA;RPRT 0\n"},
        {"S 1 VFOA", "RPRT -11\n"},
        {"S 0 VFOX", "RPRT -16\n"},
        {"S x VFOA", "RPRT -1\n"},
        {"j", "0\n"},
        {"+j", "get_rit:\nRIT: 0\nRPRT 0\n"},
        {";j", "get_rit:;RIT: 0;RPRT 0\n"},
        {"J 0", "RPRT 0\n"},
        {"J 100", "RPRT -11\n"},
        {"\\get_vfo_info VFOA", "7050000\nLSB\n2400\n0\n0\n"},
        {"\\get_vfo_info", "7050000\nLSB\n2400\n0\n0\n"},
        {"+\\get_vfo_info VFOA",
         "get_vfo_info: VFOA\nFreq: 7050000\nMode: LSB\nWidth: 2400\nSplit: 0\nSatMode: 0\nRPRT 0\n"},
        {";\\get_vfo_info currVFO",
         "get_vfo_info: currVFO;Freq: 7050000;Mode: LSB;Width: 2400;Split: 0;SatMode: 0;RPRT 0\n"},
        {"\\get_vfo_info VFOB", "RPRT -16\n"},
    };
    expectReplies(table, sampleState());
    // The state dump: extended, under its name and ended with a report; frequency and mode
    // targetable, so that hamlib's client never switches to a VFO the receiver lacks.
    const RigState state = sampleState();
    rigctl::PendingSet pending;
    // The plain dump serves as the yardstick for both extended forms, so these checks need no edit
    // when a line of the dump changes.
    const std::string plain = rigctl::interpret("\\dump_state", state, pending).reply;
    // The newlines on both sides make this match a whole line; without the last one, 0x30 would
    // pass as well.
    EXPECT_NE(plain.find("\ntargetable_vfo=0x3\n"), std::string::npos) << plain;
    EXPECT_EQ(rigctl::interpret("+\\dump_state", state, pending).reply, "dump_state:\n" + plain + "RPRT 0\n");
    // Only the separator after the name becomes ';'. The dump's own lines keep their newlines.
    EXPECT_EQ(rigctl::interpret(";\\dump_state", state, pending).reply, "dump_state:;" + plain + "RPRT 0\n");
}

// A signal level measured before the receiver's last change is not answered as the level
// of what the client tuned to: the line waits for a newer state, or until it is overdue.
TEST(RigctlProtocol, StrengthWaitsForALevelMeasuredAfterTheLastChange) {
    // Waiting takes both conditions: the level's generation (7) differs from that of the
    // parameters (8), and levels are arriving. The fresh copy differs in its generation, now 8,
    // and in its level, so the reply shows which state was read.
    RigState stale = sampleState();
    stale.paramsGeneration = 8;
    stale.strengthGeneration = 7;
    stale.levelsArriving = true;
    RigState fresh = stale;
    fresh.strengthGeneration = 8;
    fresh.strengthDb = -14;
    rigctl::PendingSet pending;
    for (const char* line : {"l STRENGTH", "+l STRENGTH", "\\get_level STRENGTH"}) {
        const rigctl::Step waiting = rigctl::interpret(line, stale, pending);
        EXPECT_TRUE(waiting.waitForMeasurement) << line;
        // The extended form must stay silent too: an echoed "get_level: STRENGTH" sent early would
        // leave the client with half a reply.
        EXPECT_EQ(waiting.reply, "") << line;
        EXPECT_FALSE(rigctl::interpret(line, fresh, pending).waitForMeasurement) << line;
    }
    EXPECT_EQ(rigctl::interpret("l STRENGTH", fresh, pending).reply, "-14\n");
    // The last argument says that the wait is over, so the same stale state is now answered with
    // its old level.
    EXPECT_EQ(rigctl::interpret("l STRENGTH", stale, pending, true).reply, "-21\n");  // overdue
    // Without new levels coming (no capture running) there is nothing to wait for.
    RigState stopped = stale;
    // The generations still differ, 7 against 8, yet the read is answered at once.
    stopped.levelsArriving = false;
    EXPECT_EQ(rigctl::interpret("l STRENGTH", stopped, pending).reply, "-21\n");
    // Other levels and reads do not wait.
    for (const char* line : {"l AF", "l ATT", "f", "m"})
        EXPECT_FALSE(rigctl::interpret(line, stale, pending).waitForMeasurement) << line;
}

// `value` is an integer, so the volume row leaves it 0 and the loop compares with 0.25 itself. A
// further volume row with another level would need its own field.
struct SetCase {
    const char* request;
    RigRequest::Kind kind;
    int64_t value;       // frequency, mode, attenuator or passband by kind
    int32_t passband;    // for modes
    const char* okReply;  // the reply once the receiver accepted it
};

TEST(RigctlProtocol, SetsBecomeRequestsAndAreAnsweredWhenCarriedOut) {
    // A passband left out becomes -1, the same as an explicit -1, while 0 is passed on as 0: "M
    // CW" gives mode 4 with -1, "+M USB 0" gives mode 2 with 0. A frequency may carry a decimal
    // fraction. The extended reply repeats the arguments as they were sent.
    const SetCase table[] = {
        {"F 7050000", RigRequest::Kind::Frequency, 7050000, 0, "RPRT 0\n"},
        {"F 7050000.000000", RigRequest::Kind::Frequency, 7050000, 0, "RPRT 0\n"},
        {"+F 7050000", RigRequest::Kind::Frequency, 7050000, 0, "set_freq: 7050000\nRPRT 0\n"},
        {";\\set_freq 14000000", RigRequest::Kind::Frequency, 14000000, 0, "set_freq: 14000000;RPRT 0\n"},
        {"M LSB 2400", RigRequest::Kind::Mode, 3, 2400, "RPRT 0\n"},
        {"+M USB 0", RigRequest::Kind::Mode, 2, 0, "set_mode: USB 0\nRPRT 0\n"},
        {"M AM -1", RigRequest::Kind::Mode, 1, -1, "RPRT 0\n"},
        {"M CW", RigRequest::Kind::Mode, 4, -1, "RPRT 0\n"},
        {"M SAM 0", RigRequest::Kind::Mode, 9, 0, "RPRT 0\n"},
        {"M SAH 0", RigRequest::Kind::Mode, 7, 0, "RPRT 0\n"},
        {"M ECSSLSB 0", RigRequest::Kind::Mode, 8, 0, "RPRT 0\n"},
        {"M AMS 0", RigRequest::Kind::Mode, 6, 0, "RPRT 0\n"},
        {"L ATT 20", RigRequest::Kind::Attenuator, 20, 0, "RPRT 0\n"},
        {"+L AF 0.25", RigRequest::Kind::Volume, 0, 0, "set_level: AF 0.25\nRPRT 0\n"},
    };
    for (const SetCase& c : table) {
        rigctl::PendingSet pending;
        const rigctl::Step step = rigctl::interpret(c.request, sampleState(), pending);
        // Must be an ASSERT, as the lines below dereference the request. A failure here ends the
        // whole test, not just this row.
        ASSERT_TRUE(step.request) << c.request;
        EXPECT_TRUE(step.reply.empty()) << c.request;
        EXPECT_EQ(step.request->kind, c.kind) << c.request;
        switch (c.kind) {
        case RigRequest::Kind::Frequency: EXPECT_EQ(step.request->frequencyHz, c.value) << c.request; break;
        case RigRequest::Kind::Mode:
            EXPECT_EQ(step.request->mode, c.value) << c.request;
            EXPECT_EQ(step.request->passbandHz, c.passband) << c.request;
            break;
        case RigRequest::Kind::Attenuator: EXPECT_EQ(step.request->attenuatorDb, c.value) << c.request; break;
        case RigRequest::Kind::Volume: EXPECT_DOUBLE_EQ(step.request->volume, 0.25) << c.request; break;
        }
        // The result alone does not say how to answer; `pending` remembers from interpret whether
        // the reply is extended, its separator and the command to echo.
        EXPECT_EQ(rigctl::finishSet(pending, 0), c.okReply) << c.request;
    }
    rigctl::PendingSet pending;
    rigctl::interpret("+F 7050000", sampleState(), pending);
    // Failures are passed as negative codes, here -5. The echoed command still comes first, so a
    // client reading the extended form finds the same layout as on success.
    EXPECT_EQ(rigctl::finishSet(pending, -rigctl::kTimeout), "set_freq: 7050000\nRPRT -5\n");
}

TEST(RigctlProtocol, BadNumbersAndUnknownModesAreRefusedWithoutARequest) {
    // 8999 and 30000001 lie one step outside the range of 9000 to 30000000 Hz that the state dump
    // announces. "nan" needs its own rows because it compares false with both bounds, and 1e300
    // because it does not fit an integer. -1 marks an argument that cannot be used, -11 a mode or
    // level that is not offered for setting. Being between two accepted values is not enough: ATT
    // 15 is refused although 20 is taken.
    const Exchange table[] = {
        {"F", "RPRT -1\n"},
        {"F abc", "RPRT -1\n"},
        {"F nan", "RPRT -1\n"},
        {"F inf", "RPRT -1\n"},
        {"F 7050000x", "RPRT -1\n"},
        {"F 1e300", "RPRT -1\n"},
        {"F 8999", "RPRT -1\n"},
        {"F 30000001", "RPRT -1\n"},
        {"F -7050000", "RPRT -1\n"},
        {"+F 99999999999", "set_freq: 99999999999\nRPRT -1\n"},
        {"M", "RPRT -1\n"},
        {"M WFM 0", "RPRT -11\n"},
        {"M DRM 0", "RPRT -11\n"},
        {"M USB wide", "RPRT -1\n"},
        {"M USB 1000000", "RPRT -1\n"},
        {"L ATT 15", "RPRT -1\n"},
        {"L AF 2", "RPRT -1\n"},
        {"L AF nan", "RPRT -1\n"},
        {"L IF 10", "RPRT -11\n"},
        {"L RFPOWER 1", "RPRT -11\n"},
        {"F %s%s%n", "RPRT -1\n"},
    };
    for (const Exchange& e : table) {
        rigctl::PendingSet pending;
        const rigctl::Step step = rigctl::interpret(e.request, sampleState(), pending);
        EXPECT_EQ(step.reply, e.reply) << "request \"" << e.request << "\"";
        EXPECT_FALSE(step.request) << e.request;
    }
}

TEST(RigctlProtocol, ModesMapBothWaysAndDrmIsReportedAsAmButCannotBeSet) {
    // The index is the mode number. "AM" stands at 1 and at 5, so the name alone cannot lead back
    // to 5.
    const char* names[] = {"FM", "AM", "USB", "LSB", "CW", "AM", "AMS", "SAH", "SAL", "SAM"};
    for (int mode = 0; mode < 10; ++mode) {
        EXPECT_EQ(rigctl::modeName(mode), names[mode]) << mode;
        // Mode 5 is left out because its name maps back to 1, as checked after the loop.
        if (mode != 5) {
            EXPECT_EQ(rigctl::modeFromName(names[mode]), mode) << mode;
        }
    }
    EXPECT_EQ(rigctl::modeFromName("AM"), 1);
    // A number outside the table still yields a usable name.
    EXPECT_EQ(rigctl::modeName(99), "USB");
}

TEST(RigctlProtocol, DumpStateListsOurRangeModesAndLevelsAndEndsWithDone) {
    rigctl::PendingSet pending;
    const std::string dump = rigctl::interpret("\\dump_state", sampleState(), pending).reply;
    // rfind with position 0 can match only at the start, so this compares the prefix without
    // searching the rest of the dump.
    EXPECT_EQ(dump.rfind("1\n2\n0\n9000.000000 30000000.000000 0x7022f -1 -1 0x1 0x3\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n", 0), 0u)
        << dump;
    EXPECT_NE(dump.find("\n10 20 \n"), std::string::npos);
    EXPECT_NE(dump.find("\n0x4000004a\n0xa\n"), std::string::npos);
    // "done\n" is five characters long, so nothing may follow it, not even an empty line.
    EXPECT_EQ(dump.substr(dump.size() - 5), "done\n");
}

} // namespace
} // namespace kv
