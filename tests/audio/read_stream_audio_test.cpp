// readStreamAudio against mocked IAudioData / IAudioMediaStream / IAudioStreamSample.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "importer/audio/audio.h"
#include "importer/host/results.h"
#include "importer/instance/local_rec.h"
#include "tests/support/platform_mocks.h"

namespace halvorn {
namespace {

using platform_mocks::HandOut;
using platform_mocks::MockAudioData;
using platform_mocks::MockAudioMediaStream;
using platform_mocks::MockAudioStreamSample;
using testing::_;
using testing::NiceMock;
using testing::Return;

// Drives readStreamAudio against mocked interfaces. It hands the handler's raw buffer to
// IAudioData, creates a stream sample on first use, lets Update fill the buffer and turns the byte
// count from GetInfo into whole frames. The fixture plays the stream: SetBuffer's mock remembers
// the buffer, Update's writes up to yield_ bytes into it, and GetInfo's reports how many there
// were. Tests steer it with yield_ and updateWhenDry_. The starting format is 16-bit stereo with
// 10000 frames, so a frame takes 4 bytes and the 32768-byte buffer holds 8192.
class ReadStreamAudio : public testing::Test {
protected:
    ReadStreamAudio()
    {
        handler_.setChannels(2, 2);
        handler_.bytesPerSample = 2;
        handler_.sampleType = sampleS16;
        handler_.totalSamples = 10000;
        handler_.setBufferSize(32768);
        record_.tag = kLocalRecTag;
        record_.audioHandler = &handler_;
        record_.audioData = &data_;
        record_.audioStream = &stream_;
        ON_CALL(stream_, CreateSample).WillByDefault(HandOut<2>(&sample_));
        ON_CALL(data_, SetBuffer).WillByDefault([this](DWORD size, BYTE* buffer, DWORD) {
            bufferSize_ = size;
            buffer_ = buffer;
            return S_OK;
        });
        // Update "decodes" the next `yield_` bytes of 0x11 into the buffer, as the stream would.
        ON_CALL(sample_, Update).WillByDefault([this](DWORD, HANDLE, PAPCFUNC, DWORD_PTR) {
            // Never more than the size given to SetBuffer, so a smaller request near the end also
            // limits what is delivered.
            actual_ = std::min<DWORD>(yield_, bufferSize_);
            std::memset(buffer_, 0x11, actual_);
            return actual_ == 0 ? updateWhenDry_ : S_OK;
        });
        ON_CALL(data_, GetInfo).WillByDefault([this](DWORD*, BYTE**, DWORD* actual) {
            *actual = actual_;
            return S_OK;
        });
    }
    ~ReadStreamAudio() override
    {
        if (record_.audioSample != nullptr) {
            record_.audioSample->Release();  // the reference teardown would release
        }
    }

    std::int32_t read(std::int64_t position, std::uint32_t wanted = 8192)
    {
        // -5 is no valid frame count and 0xEE is neither the stream's 0x11 nor a silence byte, so
        // each test can tell what the read really wrote.
        delivered_ = -5;
        std::fill(handler_.rawBuffer.begin(), handler_.rawBuffer.end(), std::uint8_t{0xEE});
        return readStreamAudio(&record_, &handler_, position, wanted, handler_.rawBuffer.data(), &delivered_);
    }

    AudioHandler handler_{6};
    NiceMock<MockAudioData> data_;
    NiceMock<MockAudioMediaStream> stream_;
    NiceMock<MockAudioStreamSample> sample_;
    LocalRec record_{};
    DWORD yield_ = 0xFFFFFFFF;  // bytes the next Update delivers (at most the buffer)
    DWORD bufferSize_ = 0;
    BYTE* buffer_ = nullptr;
    DWORD actual_ = 0;
    HRESULT updateWhenDry_ = S_OK;  // what Update answers when it delivers nothing
    std::int32_t delivered_ = -5;
};

TEST_F(ReadStreamAudio, ReadsAFullWindowStraightIntoTheBuffer)
{
    // The stream gets the caller's own buffer, so the samples need no copy in between.
    EXPECT_CALL(data_, SetBuffer(32768, handler_.rawBuffer.data(), 0));
    EXPECT_CALL(stream_, CreateSample(&data_, 0, _));
    EXPECT_CALL(sample_, Update(0, nullptr, nullptr, 0));
    ASSERT_EQ(read(0), resNoError);
    EXPECT_EQ(delivered_, 8192);
    EXPECT_EQ(record_.audioSample, &sample_);
}

TEST_F(ReadStreamAudio, CreatesTheSampleOnceAndKeepsIt)
{
    EXPECT_CALL(stream_, CreateSample).Times(1);
    EXPECT_CALL(sample_, Update).Times(3);
    for (std::int64_t position : {0, 100, 200}) {
        EXPECT_EQ(read(position), resNoError);
    }
    // The one reference belongs to record_.audioSample, which keeps the sample between reads;
    // further reads must not add to it.
    EXPECT_EQ(sample_.refs(), 1);
}

struct CountCase {
    const char* name;
    std::uint32_t channels, bytesPerSample;
    std::int64_t position;
    DWORD yield;                 // bytes the stream delivers
    HRESULT updateWhenDry;       // Update's status when it delivers nothing
    std::int32_t result;
    DWORD expectedBufferSize;
    std::int32_t expectedFrames;
};

TEST_F(ReadStreamAudio, ReportsWholeFramesOfWhatTheStreamDelivered)
{
    // The buffer offered is the smaller of the frames wanted and the frames left, times 4 bytes:
    // at 9900 that is 100 * 4 = 400. Delivered bytes are divided by 4 and rounded down, so 1001
    // bytes give 250 frames, and 3 bytes give 0 frames without an error. With no bytes at all the
    // status decides: S_OK in the middle is a failure, while MS_S_ENDOFSTREAM gives silence for
    // every frame asked for. Exactly at the end 0 frames is a success, beyond it a failure.
    for (const CountCase& c : {
             CountCase{"full", 2, 2, 0, 0xFFFFFFFF, S_OK, resNoError, 32768, 8192},
             CountCase{"near the end: asks only for the rest", 2, 2, 9900, 0xFFFFFFFF, S_OK, resNoError, 400, 100},
             CountCase{"near the end, yields 60 frames", 2, 2, 9900, 240, S_OK, resNoError, 400, 60},
             CountCase{"partial frame dropped", 2, 2, 0, 1001, S_OK, resNoError, 32768, 250},
             CountCase{"less than a frame", 2, 2, 0, 3, S_OK, resNoError, 32768, 0},
             CountCase{"dry in the middle", 2, 2, 1000, 0, S_OK, resReadFailed, 32768, 0},
             CountCase{"ended in the middle: silence", 2, 2, 1000, 0, MS_S_ENDOFSTREAM, resNoError, 32768, 8192},
             CountCase{"ended near the end: silence to the end", 2, 2, 9000, 0, MS_S_ENDOFSTREAM, resNoError, 4000, 1000},
             CountCase{"at the end asks for nothing", 2, 2, 10000, 0, S_OK, resNoError, 0, 0},
             CountCase{"beyond the end asks for nothing", 2, 2, 12000, 0, S_OK, resReadFailed, 0, 0},
         }) {
        SCOPED_TRACE(c.name);
        handler_.setChannels(c.channels, c.channels);
        handler_.bytesPerSample = c.bytesPerSample;
        yield_ = c.yield;
        updateWhenDry_ = c.updateWhenDry;
        EXPECT_EQ(read(c.position), c.result);
        // The case before "at the end" leaves 4000 in bufferSize_, so the 0 expected there shows
        // that SetBuffer was called with size 0.
        EXPECT_EQ(bufferSize_, c.expectedBufferSize);
        EXPECT_EQ(delivered_, c.expectedFrames);
    }
}

struct PaddingCase {
    std::uint32_t sampleType, bytesPerSample;
    std::uint8_t silence;
};

// Dry at the very end, or ended (MS_S_ENDOFSTREAM) before it: the same silence.
TEST_F(ReadStreamAudio, AStreamDryAtTheEndIsPaddedWithTheTypesSilence)
{
    struct Dry {
        HRESULT update;
        std::int64_t position;
        std::int32_t frames;
    };
    // 1000 frames are wanted in both. From 9900 only 100 remain, so 100 are padded; from 1000 all
    // 1000 are. The S_OK row needs a position near the end, since a dry S_OK read in the middle
    // counts as failed.
    for (const Dry dry : {Dry{S_OK, 9900, 100}, Dry{MS_S_ENDOFSTREAM, 1000, 1000}}) {
        // Unsigned 8-bit audio has its zero level at 128, so its silence is 0x80; for the signed
        // and float types silence is all zero bits.
        for (const PaddingCase& c : {PaddingCase{sampleU8, 1, 0x80}, PaddingCase{sampleS16, 2, 0x00},
                                     PaddingCase{sampleS24, 3, 0x00}, PaddingCase{sampleF32, 4, 0x00}}) {
            SCOPED_TRACE(testing::Message() << c.sampleType << " at " << dry.position);
            handler_.sampleType = c.sampleType;
            handler_.bytesPerSample = c.bytesPerSample;
            yield_ = 0;
            updateWhenDry_ = dry.update;
            ASSERT_EQ(read(dry.position, 1000), resNoError);
            ASSERT_EQ(delivered_, dry.frames);
            // Frames times 2 channels times the sample width: 100 frames of S24 take 600 bytes,
            // and byte 600 must still be 0xEE.
            const std::size_t size = static_cast<std::size_t>(dry.frames) * 2 * c.bytesPerSample;
            EXPECT_TRUE(std::all_of(handler_.rawBuffer.begin(), handler_.rawBuffer.begin() + static_cast<std::ptrdiff_t>(size),
                                    [&](std::uint8_t b) { return b == c.silence; }));
            EXPECT_EQ(handler_.rawBuffer[size], 0xEE) << "padded beyond the frames asked for";
        }
    }
}

TEST_F(ReadStreamAudio, UnsignedEightBitPaddingConvertsToSilence)
{
    handler_.setChannels(1, 1);
    handler_.bytesPerSample = 1;
    handler_.sampleType = sampleU8;
    // Uses the real read function as the callback, so the padding byte and the U8 conversion are
    // tested together: 0x00 would come out as -1.0, not as silence.
    handler_.readCallback = readStreamAudio;
    handler_.setBufferSize(32768);
    yield_ = 0;
    ASSERT_EQ(handler_.fillBuffer(9990, &record_), resNoError);
    // 10000 - 9990 = 10 frames are left, and the padding counts as delivered frames.
    ASSERT_EQ(handler_.samplesPerBuffer, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(handler_.floatBuffer[i], 0.0f) << i;
    }
}

struct FailingCallCase {
    const char* name;
    HRESULT setBuffer, createSample, update;
    bool createsNull;
};

TEST_F(ReadStreamAudio, EveryFailingCallAnswersReadFailedWithNothingDelivered)
{
    for (const FailingCallCase& c : {FailingCallCase{"SetBuffer", E_FAIL, S_OK, S_OK, false},
                                     FailingCallCase{"CreateSample", S_OK, E_OUTOFMEMORY, S_OK, false},
                                     FailingCallCase{"CreateSample gives no sample", S_OK, S_OK, S_OK, true},
                                     FailingCallCase{"Update", S_OK, S_OK, E_FAIL, false}}) {
        SCOPED_TRACE(c.name);
        // Checks and drops the previous case's expectation, so the Update calls are counted for
        // each case alone. The ON_CALL defaults stay in place.
        testing::Mock::VerifyAndClearExpectations(&sample_);
        if (record_.audioSample != nullptr) {
            record_.audioSample->Release();
            // A sample kept from an earlier case would be used again, and CreateSample, the call
            // meant to fail, would never run.
            record_.audioSample = nullptr;
        }
        ON_CALL(data_, SetBuffer).WillByDefault(Return(c.setBuffer));
        // The third case reports success but hands out a null sample; the read has to check the
        // pointer as well as the status.
        ON_CALL(stream_, CreateSample).WillByDefault(HandOut<2>(c.createsNull ? nullptr : &sample_, c.createSample));
        ON_CALL(sample_, Update).WillByDefault(Return(c.update));
        // Without a sample no Update may be tried.
        EXPECT_CALL(sample_, Update).Times(FAILED(c.setBuffer) || FAILED(c.createSample) || c.createsNull ? 0 : 1);
        EXPECT_EQ(read(0), resReadFailed);
        // The count must be written as 0 on failure too, not left at the -5 that read() put there.
        EXPECT_EQ(delivered_, 0);
    }
}

}  // namespace
}  // namespace halvorn
