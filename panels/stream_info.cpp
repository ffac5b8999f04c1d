#include "panels/stream_info.h"

#include <utility>

namespace lv {

namespace {
// UI thread only: installed at start-up or by a test, read when a panel is created.
std::function<StreamInfo()>& Source()
{
    static std::function<StreamInfo()> source;
    return source;
}
}  // namespace

StreamInfo CurrentStreamInfo()
{
    if (Source())
        return Source()();
    // The stream connection object does not exist yet in this build, so no camera can be
    // connected on the stream side.
    return StreamInfo{};
}

void SetStreamInfoSource(std::function<StreamInfo()> source) { Source() = std::move(source); }

}  // namespace lv
