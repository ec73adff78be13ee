#pragma once
// The control link to the Q210: a worker thread that turns the queued link bytes into line
// signal on the receiver's own audio output device, and the commands the program sends.
//
// Locks: the main lock (recursive) guards the playback set and the tuning state and is
// held by the thread while it modulates; tuneReceiver, sendControls, startLink and
// restartLink hold it for their changes, never while they wait for a reply. The receive
// queue has its own lock inside LinkQueues. The exchange lock guards the queue of
// exchanges with the receiver; it is taken alone, never with another.

#include "audio/ActiveObject.h"
#include "audio/Player.h"
#include "link/LinkHardware.h"
#include "link/protocol/LinkQueues.h"
#include "platform/core/AutoResetEvent.h"
#include "platform/core/CriticalSection.h"
#include "platform/core/Outcome.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kv {

class Window;

// What the receiver's front end is set to: the controls frame carries the attenuator and
// the IF gain, the level of the line's left channel selects the antenna.
struct LinkControls {
    int32_t attenuator = 0;  // 0 ATT 0, 1 ATT-10, 2 ATT-20
    int32_t ifGain = 2;      // 0..3: IF -10, +0, +20, +40
    int32_t antenna = 0;     // 0 ANT 1, 1 ANT 2
};

class USBlink : public ActiveObject {
public:
    static constexpr int kFramesPerBuffer = 2048;

    // `owner`: the main window. `postTuningReset`: the audio input's reset after every
    // tuning command (may be empty); `sampleRate` that of the link's playback set. The
    // thread stays suspended until the first startLink.
    USBlink(const Window* owner, std::function<void()> postTuningReset, int32_t sampleRate = 48000);
    ~USBlink() override;

    // Resumes the thread and opens the playback set on the link device; fails (without a
    // box) when it cannot be opened. Then sends Go and waits 0.5 s for its reply (whatever
    // it is), after any information request still waiting for its own.
    Outcome startLink(SoundDeviceChoice& devices);
    // Announces the program to the receiver (no reply).
    void sendStart();
    // Asks for the receiver's information block and waits up to 2 s. True for a good
    // reply; the reply data (replyLength() bytes) is then copied to `destination`, which
    // is left untouched otherwise. Served by the exchange thread like requestInfoLater;
    // the caller waits for it holding no lock.
    bool requestInfo(ReplyData& destination);
    // The same without waiting: `answered` runs on the link's exchange thread once the
    // receiver answered (true, with the reply data) or 2 s passed (false). Exchanges
    // (these requests and startLink's Go) are served one after the other; the destructor
    // waits for the one in progress (at most 2 s) and drops those not begun. `answered`
    // must not block (post the answer on).
    using InfoAnswer = std::function<void(bool answered, const ReplyData& data)>;
    void requestInfoLater(InfoAnswer answered);
    // Sends band, controls and LO frequency, unless `frequency` is the one sent last and
    // `force` is clear. Then calls the audio input's post-tuning reset.
    void tuneReceiver(int32_t frequency, bool force);
    // Sends band and controls alone, for the band of the last tuning.
    void sendControls();
    // The front end's settings the next frames carry and the line's antenna level from
    // its next buffer; sends nothing by itself. The thread that sends (the GUI thread).
    void setControls(const LinkControls& controls);
    // After an audio restart: the new sample rate, a new playback set, reopened if the old one
    // was open. Fails when the replacement failed (the exception's box) or the reopening
    // failed (no box).
    Outcome restartLink(int32_t sampleRate, SoundDeviceChoice& devices);

    // Bytes of the in-band data receiver (capture thread).
    void pushReceived(uint8_t byte) { queues_.pushReceived(byte); }

    int32_t replyLength() const { return queues_.replyLength(); }
    const ReplyData& replyData() const { return queues_.replyData(); }
    int32_t lastFrequencySent() const { return lastFrequencySent_; }
    int32_t band() const { return band_; }
    // The band table and control bits it sends with, and what it sent last. Set while no
    // command is being sent (at start, after a memory recall); the sending thread's.
    const LinkHardware& hardware() const { return hardware_; }
    void setHardware(const LinkHardware& hardware);
    bool isOpen() const;

    // The queues themselves, for tests and benchmarks that look at the line without a
    // sound device.
    LinkQueues& queues() { return queues_; }

protected:
    void InitThread() override {}
    void Run() override;
    void FlushThread() override { wake_.set(); }

private:
    void queueBandAndControls(int32_t nibble);
    void modulateCurrentBuffer();
    // Runs `exchange` (a command and the wait for its reply) on the exchange thread after
    // those queued before it: one at a time reads the receive ring.
    void queueExchange(std::function<void()> exchange);
    void serveExchanges();
    bool exchangeInfo(ReplyData& destination);

    [[maybe_unused]] const Window* owner_;  // the main window; boxes are shown by the application
    std::function<void()> postTuningReset_;
    LinkControls controls_;            // the sending thread's
    LinkHardware hardware_;            // likewise
    std::atomic<int32_t> antenna_{0};  // the link thread modulates with it
    CriticalSection mainLock_;
    AutoResetEvent wake_;
    std::unique_ptr<PlayerM16> player_;
    LinkQueues queues_;
    std::array<int16_t, 2 * kLinkBlockFrames> block_{};  // one modulated block, left/right
    int32_t lastFrequencySent_ = 0;  // Hz
    int32_t band_ = 0;               // whole MHz of the last tuning, 0..32
    bool resumed_ = false;           // the thread has been let run (first startLink)

    // The exchanges waiting their turn and the thread that serves them (started by the
    // first one).
    std::mutex exchangeLock_;
    std::condition_variable exchangesWaiting_;
    std::deque<std::function<void()>> exchanges_;
    bool exchangesEnd_ = false;
    std::thread exchangeThread_;
};

} // namespace kv
