// A listener's messages, as a table: each one sent to a welcomed session on its own
// receiver, with what the session does (applies, refuses and answers, closes) and what the
// receiver holds after it. Then the hello's rules and the binary messages' layout.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "dsp/Modes.h"
#include "receiver/Receiver.h"
#include "web/ListenerSession.h"
#include "web/WireFormat.h"

namespace kv::web {
namespace {

using Status = ListenerSession::Outcome::Status;
// Half the 48000 Hz rate lies on each side of the centre. Tests also hand this value to every
// handle() call as the centre in force.
constexpr int32_t kCentre = 7000000;  // I/Q at 48000 Hz: the band is 6976000 .. 7024000

// One listener's world, built fresh for each case. The session is constructed from the two members
// above it, so they must stay declared before it. The hello test replaces access after
// construction and counts on the session seeing the new secrets.
struct Fixture {
    Receiver receiver;
    Access access;
    ListenerSession session{receiver, access};
    Fixture() {
        receiver.setInputMode(0);
        // The start, 7010000, is inside the band but is no frequency a message in these tests asks
        // for, so finding it afterwards proves that a tune was not applied.
        receiver.setFixedBandTuning(7010000, kCentre);
    }
};

// One row of the table: the text sent, the outcome expected, and a check of receiver and session
// that runs whatever the outcome was.
struct Case {
    const char* message;
    Status status;
    std::function<bool(const Receiver&, const ListenerSession&)> holds;
};

TEST(ListenerProtocol, MessagesAppliedRefusedOrClosing) {
    // Checks the centre as well, so a tune that reached its frequency by moving the shared centre
    // would fail.
    const auto tuned = [](int32_t hz) { return [hz](const Receiver& r, const ListenerSession&) { return r.state().tuning.tunedHz == hz && r.state().tuning.centerHz == kCentre; }; };
    // For rows where only the outcome matters; it says nothing about the receiver's state.
    const auto any = [](const Receiver&, const ListenerSession&) { return true; };
    // Refused is for a well-formed request that cannot be granted, Close for a message that breaks
    // the format. So 7100000 Hz, above the band's top of 7024000, is refused, while 7001000.5, a
    // quoted number, a repeated key or an unknown key closes. Likewise swapped pass band edges are
    // refused and leave the upper edge at 2700, but an agc of 3 closes. Rows that do not apply
    // check, where they look at state, that the starting value is still there.
    const Case cases[] = {
        {R"({"cmd":"tune","hz":7001000})", Status::Applied, tuned(7001000)},
        {R"( { "hz" : 6990000 , "cmd" : "tune" } )", Status::Applied, tuned(6990000)},
        {R"({"cmd":"tune","hz":7100000})", Status::Refused, tuned(7010000)},  // outside the shared band
        {R"({"cmd":"tune","hz":7001000.5})", Status::Close, tuned(7010000)},
        {R"({"cmd":"tune","hz":-5})", Status::Close, any},
        {R"({"cmd":"tune","hz":"7001000"})", Status::Close, any},
        {R"({"cmd":"tune"})", Status::Close, any},
        {R"({"cmd":"tune","hz":7001000,"hz":7002000})", Status::Close, tuned(7010000)},
        {R"({"cmd":"tune","hz":7001000,"extra":1})", Status::Close, any},
        {R"({"cmd":"mode","mode":"lsb"})", Status::Applied,
         [](const Receiver& r, const ListenerSession& s) { return r.state().mode == kModeLsb && !s.stereo(); }},
        {R"({"cmd":"mode","mode":"cqam-stereo"})", Status::Applied,
         [](const Receiver& r, const ListenerSession& s) { return r.state().mode == kModeCquam && s.stereo(); }},
        {R"({"cmd":"mode","mode":"drm"})", Status::Close, any},
        {R"({"cmd":"passband","upper":2400,"lower":200})", Status::Applied,
         [](const Receiver& r, const ListenerSession&) { return r.state().upperEdgeHz == 2400 && r.state().lowerEdgeHz == 200; }},
        {R"({"cmd":"passband","upper":200,"lower":2400})", Status::Refused,
         [](const Receiver& r, const ListenerSession&) { return r.state().upperEdgeHz == 2700; }},
        {R"({"cmd":"agc","agc":2})", Status::Applied, [](const Receiver& r, const ListenerSession&) { return r.state().agcMode == 2; }},
        {R"({"cmd":"agc","agc":3})", Status::Close, [](const Receiver& r, const ListenerSession&) { return r.state().agcMode == 0; }},
        {R"({"cmd":"nr","on":true})", Status::Applied, [](const Receiver& r, const ListenerSession&) { return r.state().noiseReduction; }},
        {R"({"cmd":"nr","on":1})", Status::Close, any},
        {R"({"cmd":"step","hz":5000})", Status::Applied, [](const Receiver& r, const ListenerSession&) { return r.state().tuningStepHz == 5000; }},
        {R"({"cmd":"waterfall","width":512})", Status::Applied, [](const Receiver&, const ListenerSession& s) { return s.waterfallWidth() == 512; }},
        {R"({"cmd":"waterfall","width":100000})", Status::Close, [](const Receiver&, const ListenerSession& s) { return s.waterfallWidth() == 1024; }},
        // What everyone shares: only with the operator token.
        {R"({"cmd":"centre","hz":9000000})", Status::Refused, tuned(7010000)},
        {R"({"cmd":"attenuator","index":2})", Status::Refused, [](const Receiver& r, const ListenerSession&) { return r.state().attenuator == 0; }},
        // Not messages.
        {R"({"cmd":"hello"})", Status::Close, any},  // a second hello
        {R"({"cmd":"shutdown"})", Status::Close, any},
        {R"({"cmd":"tune","hz":{"a":1}})", Status::Close, any},
        {R"(["tune",7001000])", Status::Close, any},
        {R"({"cmd":"tune","hz":7001000}x)", Status::Close, any},
        {R"({"cmd":"tune","hz":1e999})", Status::Close, any},
        {"{\"cmd\":\"tu\x01ne\"}", Status::Close, any},
        {"", Status::Close, any},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Fixture f;
        // The hello has to come first: a session not yet welcomed closes on any of the commands
        // here, which would hide the outcome under test. With no password set, none is needed.
        ASSERT_EQ(f.session.handle(R"({"cmd":"hello","codec":"opus"})", kCentre).status, Status::Applied);
        const ListenerSession::Outcome out = f.session.handle(c.message, kCentre);
        EXPECT_EQ(out.status, c.status);
        // Holds both ways: an applied message gets no answer, and a refused or closing one must
        // carry some text.
        EXPECT_EQ(out.status == Status::Applied, out.reply.empty()) << out.reply;
        EXPECT_TRUE(c.holds(f.receiver, f.session));
        // No row has operator rights, so nothing may be passed on for the shared receiver, not
        // even the centre and attenuator requests.
        EXPECT_FALSE(out.forward);
    }
}

TEST(ListenerProtocol, MessageSizeAndStringLimits) {
    Fixture f;
    f.session.handle(R"({"cmd":"hello"})", kCentre);
    std::string padded = R"({"cmd":"tune","hz":7001000})";
    // Spaces after the opening brace are legal JSON, as the table's second row shows, so only the
    // length can be at fault: the limit plus the message's own 27 bytes.
    padded.insert(1, kMaxMessageBytes, ' ');
    EXPECT_EQ(f.session.handle(padded, kCentre).status, Status::Close);
    // Given straight to the parser, so the 200-character string is turned down for its length and
    // not by a comparison with a password.
    const std::string longPassword = R"({"cmd":"hello","password":")" + std::string(200, 'a') + "\"}";
    EXPECT_FALSE(parseCommand(longPassword).command);
}

TEST(ListenerProtocol, HelloPasswordTokenAndSharedChanges) {
    struct HelloCase {
        const char* hello;
        bool welcomed, isOperator;
    };
    // The token counts only together with the right password, and both must match whole: "knobs"
    // still gets in, but as an ordinary listener, while "sof" or a token alone does not get in.
    const HelloCase cases[] = {
        {R"({"cmd":"hello","password":"sofa"})", true, false},
        {R"({"cmd":"hello","password":"sofa","token":"knob"})", true, true},
        {R"({"cmd":"hello","password":"sofa","token":"knobs"})", true, false},
        {R"({"cmd":"hello","password":"sof"})", false, false},
        {R"({"cmd":"hello","token":"knob"})", false, false},
        {R"({"cmd":"tune","hz":7001000})", false, false},  // before the hello
    };
    for (const HelloCase& c : cases) {
        SCOPED_TRACE(c.hello);
        Fixture f;
        f.access = {"sofa", "knob"};
        const ListenerSession::Outcome out = f.session.handle(c.hello, kCentre);
        EXPECT_EQ(out.status == Status::Close, !c.welcomed);
        EXPECT_EQ(f.session.welcomed(), c.welcomed);
        EXPECT_EQ(f.session.isOperator(), c.isOperator);
        // Neither secret ever comes back in an answer.
        EXPECT_EQ(out.reply.find("sofa"), std::string::npos);
        EXPECT_EQ(out.reply.find("knob"), std::string::npos);
        if (!c.isOperator) continue;
        const ListenerSession::Outcome shared = f.session.handle(R"({"cmd":"centre","hz":9000000})", kCentre);
        // Asserted, not just expected, because the next lines read through forward.
        ASSERT_TRUE(shared.forward);
        EXPECT_EQ(shared.forward->kind, Command::Kind::Centre);
        EXPECT_EQ(shared.forward->hz, 9000000);
        EXPECT_EQ(f.receiver.state().tuning.centerHz, kCentre);  // the program's receiver applies it
    }
}

TEST(ListenerProtocol, BinaryLayoutAndRowLevels) {
    std::vector<uint8_t> out;
    // Qualified because plain Status in this namespace is the alias for a session outcome.
    web::Status s;
    s.mode = kModeCquam;
    s.stereo = true;
    s.agcMode = -1;
    s.tunedHz = 7001000;
    s.levelDbfs = -73.5f;
    s.stepHz = 1000;
    appendStatus(out, s);
    // The fixed offsets read below are valid only if the size is right, so a mismatch ends the
    // test here.
    ASSERT_EQ(out.size(), static_cast<size_t>(kStatusBytes));
    int32_t tuned = 0, step = 0;
    float level = 0;
    // Copying avoids misaligned reads from the byte buffer. The bytes are taken in the machine's
    // own order, so the comparisons rely on the wire using that order too.
    std::memcpy(&tuned, &out[4], 4);
    std::memcpy(&level, &out[24], 4);
    std::memcpy(&step, &out[36], 4);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], kModeCquam);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(tuned, 7001000);
    // Exact comparison is sound here: -73.5 has an exact float representation.
    EXPECT_EQ(level, -73.5f);
    EXPECT_EQ(step, 1000);

    // The append functions add to the end, so the buffer is emptied first and the audio header
    // then starts at kRowHeaderBytes.
    out.clear();
    appendRowHeader(out, 1024, 7, 6976000.0, 48000.0 / 1024);
    appendAudioHeader(out, Kind::AudioOpus, 2, 24000, 9);
    ASSERT_EQ(out.size(), static_cast<size_t>(kRowHeaderBytes + kAudioHeaderBytes));
    double first = 0;
    std::memcpy(&first, &out[8], 8);
    EXPECT_EQ(first, 6976000.0);
    // The width is sent low byte first: 1024 is 0x0400, so out[2] is 0 and out[3] is 4, and 4 << 8
    // gives 1024.
    EXPECT_EQ(out[2] | out[3] << 8, 1024);
    EXPECT_EQ(out[kRowHeaderBytes], 1);
    EXPECT_EQ(out[kRowHeaderBytes + 1], 2);

    // Levels are clamped at both ends: anything at or under the floor is 0, anything over the top
    // is 255, and -65 falls mid-range at 128.
    EXPECT_EQ(rowLevel(-200), 0);
    EXPECT_EQ(rowLevel(kRowFloorDb), 0);
    EXPECT_EQ(rowLevel(-65), 128);
    EXPECT_EQ(rowLevel(3), 255);
    // NaN compares false with every bound, so a plain clamp can let it through, and converting it
    // to an integer is undefined; it has to come out as 0.
    EXPECT_EQ(rowLevel(std::nan("")), 0);
}

} // namespace
} // namespace kv::web
