#pragma once
// What the stream tests share: a recording stand-in for the camera session, a real renderer
// whose display side counts the pictures drawn, and a speech player whose output is recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "audio/sound_output.h"
#include "audio/speech_player.h"
#include "null_links.h"
#include "stream/camera_stream.h"
#include "video/renderer.h"

namespace lv::test {

// Takes every picture as soon as it is drawn, so each DrawFrame counts once.
class CountingTarget : public RenderTarget {
public:
    explicit CountingTarget(CVideoRender& renderer) : m_renderer(renderer) {}
    void pictureReady() override
    {
        const ShownPicture p = m_renderer.TakePicture();
        if (p.picture) {
            firstY = p.picture.plane(0)[0];
            firstU = p.picture.plane(0)[1];
            width = p.picture.width();
            height = p.picture.height();
        }
        ++pictures;
    }
    void surfacesReleased() override {}
    std::atomic<int> pictures{0};
    std::atomic<int> firstY{-1};
    std::atomic<int> firstU{-1};
    std::atomic<int> width{-1};    // of the last picture
    std::atomic<int> height{-1};

private:
    CVideoRender& m_renderer;
};

// A sound output that keeps every block it is given, open or not.
class RecordingOutput : public SoundOutput {
public:
    void OpenPlay() override {}
    void ClosePlay() override {}
    void PlayBlock(const uint8_t* block) override
    {
        std::lock_guard lock(m_mutex);
        m_blocks.emplace_back(block, block + 2048);
    }
    std::vector<std::vector<uint8_t>> blocks() const
    {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_blocks;
};

class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override { renderer.Init(&target); }
    void TearDown() override { renderer.Detach(&target); }

    CIPCameraStream::Sinks sinks() { return {&renderer, &speech}; }

    RecordingStreamLink link;
    CVideoRender renderer;
    CountingTarget target{renderer};
    RecordingOutput output;
    SpeechPlayer speech{&output};
};

inline int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace lv::test
