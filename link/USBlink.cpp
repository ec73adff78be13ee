#include "link/USBlink.h"

#include "audio/BufferCursor.h"
#include "link/protocol/ReceiverCommands.h"
#include "platform/core/WinException.h"

#include <algorithm>
#include <future>
#include <optional>

namespace kv {

namespace {

constexpr double kGoReplySec = 0.5;
constexpr double kInfoReplySec = 2.0;

} // namespace

USBlink::USBlink(const Window* owner, std::function<void()> postTuningReset, int32_t sampleRate)
    : owner_(owner),
      postTuningReset_(std::move(postTuningReset)),
      player_(std::make_unique<PlayerM16>(kFramesPerBuffer, sampleRate, 2, 16)),
      queues_(sampleRate) {}

USBlink::~USBlink() {
    {
        std::lock_guard hold(exchangeLock_);
        exchangesEnd_ = true;
        exchanges_.clear();
    }
    exchangesWaiting_.notify_all();
    if (exchangeThread_.joinable()) exchangeThread_.join();  // at most one reply's wait
    // A thread that was never resumed has nothing to stop: the base releases it at once,
    // where Kill would only sit out its 2 s wait.
    if (resumed_) {
        Kill();
        Reap();  // the worker must be gone before the playback set and the queues
    }
    CriticalSection::Hold hold(mainLock_);
    player_.reset();  // closes the device
}

bool USBlink::isOpen() const { return player_ && player_->isActive(); }

void USBlink::Run() {
    serveUntilDying(wake_, mainLock_, [this] {
        while (player_ && player_->IsBufferDone()) modulateCurrentBuffer();
    });
}

// Refills the buffer that has just completed: written first, then re-queued (the device
// may read a queued buffer at once), seven buffers behind the one the device plays.
void USBlink::modulateCurrentBuffer() {
    BufferCursor<PlayerM16> cursor(*player_);
    queues_.modulateBlock(block_, antenna_.load(std::memory_order_relaxed));
    const int samples = std::min<int>(cursor.framesPerBuffer * 2, static_cast<int>(block_.size()));
    for (int i = 0; i < samples; ++i) cursor.PutSample(2 * i, block_[i]);
    player_->NextBuffer();
}

Outcome USBlink::startLink(SoundDeviceChoice& devices) {
    Resume();
    resumed_ = true;
    {
        CriticalSection::Hold hold(mainLock_);
        if (!player_) return Outcome::failure();
        if (Outcome opened = player_->Open(wake_, true, devices); !opened) return opened;
    }
    // Go and the wait for its reply take their turn among the exchanges (an information
    // request of the first start's configuration dialog may still be waiting). The link
    // thread modulates Go and the SYN bytes of the wait meanwhile; the reply (if any) does
    // not matter.
    std::promise<void> done;
    std::future<void> waited = done.get_future();
    queueExchange([this, &done] {
        queues_.clearReceived();
        queues_.queueFrame(kGoPayload);
        queues_.awaitReply(kGoReplySec);
        done.set_value();
    });
    waited.wait();
    return {};
}

void USBlink::sendStart() { queues_.queueFrame(kStartPayload); }

bool USBlink::requestInfo(ReplyData& destination) {
    struct Reply {
        ReplyData data;
        int32_t length;  // bytes of `data` the receiver sent
    };
    std::promise<std::optional<Reply>> reply;
    std::future<std::optional<Reply>> answer = reply.get_future();
    requestInfoLater([this, &reply](bool answered, const ReplyData& data) {
        if (!answered) return reply.set_value(std::nullopt);
        reply.set_value(Reply{data, std::clamp<int32_t>(queues_.replyLength(), 0, kMaxReplyPayload)});
    });
    const std::optional<Reply> got = answer.get();
    if (!got) return false;
    std::copy_n(got->data.begin(), got->length, destination.begin());
    return true;
}

void USBlink::requestInfoLater(InfoAnswer answered) {
    queueExchange([this, answered = std::move(answered)] {
        ReplyData data{};
        const bool ok = exchangeInfo(data);
        answered(ok, data);
    });
}

void USBlink::queueExchange(std::function<void()> exchange) {
    {
        std::lock_guard hold(exchangeLock_);
        exchanges_.push_back(std::move(exchange));
        if (!exchangeThread_.joinable()) exchangeThread_ = std::thread([this] { serveExchanges(); });
    }
    exchangesWaiting_.notify_one();
}

void USBlink::serveExchanges() {
    for (;;) {
        std::function<void()> exchange;
        {
            std::unique_lock hold(exchangeLock_);
            exchangesWaiting_.wait(hold, [this] { return exchangesEnd_ || !exchanges_.empty(); });
            if (exchangesEnd_) return;
            exchange = std::move(exchanges_.front());
            exchanges_.pop_front();
        }
        exchange();
    }
}

// The request and the wait for its reply (exchange thread).
bool USBlink::exchangeInfo(ReplyData& destination) {
    queues_.clearReceived();
    queues_.queueFrame(kInfoRequestPayload);
    if (queues_.awaitReply(kInfoReplySec) != kReplyOk) return false;
    const int32_t length = std::clamp<int32_t>(queues_.replyLength(), 0, kMaxReplyPayload);
    std::copy_n(queues_.replyData().begin(), length, destination.begin());
    return true;
}

void USBlink::queueBandAndControls(int32_t nibble) {
    hardware_.controlNibble = nibble;
    const int16_t bandValue = hardware_.bandTable[band_];
    queues_.queueFrame(bandAndControlsPayload(nibble, controls_.ifGain, bandValue));
    hardware_.bandValue = bandValue;
}

void USBlink::tuneReceiver(int32_t frequency, bool force) {
    if (frequency == lastFrequencySent_ && !force) return;
    CriticalSection::Hold hold(mainLock_);
    band_ = bandOf(frequency);
    queueBandAndControls(tuningControlNibble(controls_.attenuator,
                                             hardware_.extraControlBits, band_));
    queues_.queueSyn();
    lastFrequencySent_ = frequency;
    queues_.queueFrame(frequencyPayload(tuningWord(frequency)));
    queues_.queueSyn();
    if (postTuningReset_) postTuningReset_();
}

void USBlink::sendControls() {
    CriticalSection::Hold hold(mainLock_);
    queueBandAndControls(controlsOnlyNibble(controls_.attenuator,
                                            hardware_.extraControlBits, band_));
}

void USBlink::setHardware(const LinkHardware& hardware) {
    CriticalSection::Hold hold(mainLock_);
    hardware_ = hardware;
}

void USBlink::setControls(const LinkControls& controls) {
    controls_ = controls;
    antenna_.store(controls.antenna, std::memory_order_relaxed);
}

Outcome USBlink::restartLink(int32_t rate, SoundDeviceChoice& devices) {
    CriticalSection::Hold hold(mainLock_);
    queues_.setSampleRate(rate);
    const bool wasOpen = isOpen();
    if (player_) player_->Close();
    Outcome outcome;
    Notice failed;
    try {
        replacePlayer(player_, kFramesPerBuffer, rate);
    } catch (const WinException& e) {
        failed = exceptionNotice(&e);
    } catch (...) {
        failed = exceptionNotice(nullptr);
    }
    if (!failed.text.empty()) {
        failed.ownerless = false;  // the link's box belongs to the main window
        outcome.fail(failed);
    }
    if (wasOpen && player_) outcome.merge(player_->Open(wake_, true, devices));
    return outcome;
}

} // namespace kv
